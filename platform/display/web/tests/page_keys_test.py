"""The keys on the page: for the program while the screen has the focus, the
browser's own outside full screen, the port's view of Esc, the stop button.
"""

import time

import cdp
from page_harness import CLOSING, CTRL, PROGRAMS, PageTest

class Keys(PageTest):
    def test_a_function_key_at_the_prompt_ends_the_program_without_a_frame(self):
        # As on the PC: the key has no character code, so the program's key
        # test sees its held-back scan code at once.
        self.open()
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.browser.tap("F2")
        end = self.wait_for_end()
        self.assertEqual(end["exitCode"], 0)
        self.assertEqual(end["frames"], 0)
        self.wait_for_text(CLOSING)

    def test_keys_go_to_the_program_only_while_the_screen_has_the_focus(self):
        self.open()
        self.js("window.seen = []; window.addEventListener('keydown', e => seen.push([e.code, e.defaultPrevented]))")
        self.start("plasma-fixed")
        self.wait_for_text(PROGRAMS["plasma-fixed"][0])
        self.js("document.getElementById('fullscreen').focus()")
        self.browser.tap("KeyA")
        time.sleep(0.5)
        self.assertFalse(self.state()["graphics"])
        self.assertEqual(self.js("seen"), [["KeyA", False]])
        # On the screen the key is the program's, and the browser does not act on it.
        self.focus_screen()
        self.browser.tap("F2")
        end = self.wait_for_end()
        self.assertEqual(self.js("seen"), [["KeyA", False], ["F2", True]])
        self.assertEqual(end["frames"], 0)  # a function key: no frame

    def test_two_keys_at_once_at_the_prompt_end_the_program_without_a_frame(self):
        # The second key is in the keyboard's queue when the program looks
        # at it after the first: it ends before its first frame.
        for program in ("plasma-array", "plasma-fixed", "plasma-tricks"):
            with self.subTest(program=program):
                self.open()
                self.start(program)
                self.wait_for_text(PROGRAMS[program][0])
                self.focus_screen()
                self.browser.burst(["KeyA", "KeyB"])
                end = self.wait_for_end()
                self.assertEqual(end["exitCode"], 0)
                self.assertEqual(end["frames"], 0)
                self.wait_for_text(PROGRAMS[program][2])

    def wait_for_reload(self):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                if self.js("document.readyState === 'complete' && !!window.plasmaPage && window.marker === undefined"):
                    return
            except cdp.ProtocolError:
                pass  # between the two pages
            time.sleep(0.05)
        self.fail("the page was not loaded again")

    def test_outside_full_screen_the_browser_keeps_its_reload_keys(self):
        for code, modifiers in (("F5", 0), ("KeyR", CTRL)):
            with self.subTest(key=("Ctrl+" if modifiers else "") + code):
                self.open()
                self.js("sessionStorage.clear(); window.addEventListener('keydown', e => sessionStorage.seen ="
                        " JSON.stringify(JSON.parse(sessionStorage.seen || '[]').concat([[e.code, e.defaultPrevented]])))")
                self.start("plasma-tricks")
                self.wait_for_text(PROGRAMS["plasma-tricks"][0])
                self.focus_screen()
                self.js("window.marker = 'still here'")
                if modifiers:
                    self.browser.key("ControlLeft", True, CTRL)
                self.browser.tap(code, modifiers)
                self.wait_for_reload()
                seen = self.js("JSON.parse(sessionStorage.seen || '[]')")
                self.assertEqual([s for s in seen if s[0] == code], [[code, False]])
                if modifiers:
                    self.browser.key("ControlLeft", False)

    def test_in_full_screen_with_the_keyboard_lock_the_browsers_keys_are_the_programs(self):
        # Outside full screen Chromium closes the tab on Ctrl+W whatever the
        # page does; in full screen the page holds the keyboard (its lock).
        for code, modifiers in (("KeyW", CTRL), ("KeyR", CTRL), ("F5", 0)):
            with self.subTest(key=("Ctrl+" if modifiers else "") + code):
                self.open("?fps=0")
                self.js("window.marker = 'still here'")
                self.start("plasma-tricks")
                self.wait_for_text(PROGRAMS["plasma-tricks"][0])
                self.browser.tap("Space")
                self.wait("plasmaPage.state().frames > 5")
                self.browser.tap("F11")
                self.wait("document.fullscreenElement !== null", what="full screen")
                self.wait("window.plasmaPage.keyboardLocked", what="the keyboard lock")
                if modifiers:
                    self.browser.key("ControlLeft", True, CTRL)
                self.browser.tap(code, modifiers)
                if modifiers:
                    self.browser.key("ControlLeft", False)
                end = self.wait_for_end()
                self.assertEqual(end["exitCode"], 0)
                self.wait_for_text(CLOSING)
                self.assertEqual(self.js("window.marker"), "still here")

    def test_esc_held_stops_plasma_palette_on_the_port_and_other_keys_do_not(self):
        self.open("?fps=0")
        self.start("plasma-palette")
        self.wait("plasmaPage.state().frames > 10")
        for code in ("Space", "KeyA", "Enter", "F2"):
            self.browser.tap(code)
        time.sleep(0.3)
        self.assertFalse(self.state()["ended"])
        # Still drawing after the other keys. (How many frames come after the
        # Esc press is a race: the poll right after it may already see it.)
        frames = self.state()["frames"]
        self.wait("plasmaPage.state().frames > %d" % (frames + 10), what="frames after the other keys")
        self.assertFalse(self.state()["ended"])
        self.browser.key("Escape", True)  # and held
        end = self.wait_for_end()
        self.assertEqual(end["exitCode"], 0)
        self.browser.key("Escape", False)
        self.wait_for_text([])

    def test_an_instant_tap_of_esc_between_two_polls_is_missed_as_on_the_pc(self):
        # Down and up between two looks at the port: the port shows the last
        # byte (81h, Esc released), so the program draws on; held, Esc stops it.
        self.open("?fps=0")
        self.start("plasma-palette")
        self.wait("plasmaPage.state().frames > 10")
        # Both events in one turn of the page, so no poll comes between them.
        self.js("const c = document.getElementById('screen'); for (const type of ['keydown', 'keyup'])"
                " c.dispatchEvent(new KeyboardEvent(type, {code: 'Escape', key: 'Escape', bubbles: true}))")
        frames = self.state()["frames"]
        self.wait("plasmaPage.state().frames > %d + 20" % frames, what="frames after the instant tap")
        self.assertFalse(self.state()["ended"])
        self.browser.key("Escape", True)  # and held
        end = self.wait_for_end()
        self.assertEqual(end["exitCode"], 0)
        self.browser.key("Escape", False)

    def test_the_stop_button_ends_the_program_as_a_closed_window(self):
        self.open("?fps=0")
        self.start("plasma-array")
        self.wait_for_text(PROGRAMS["plasma-array"][0])
        self.js("document.getElementById('stop').click()")
        end = self.wait_for_end()
        self.assertEqual(end["exitCode"], 0)
        self.wait_for_text(CLOSING)
