// The keys: the keyboard on the screen, and on a touch screen a tap on the
// screen and the touch keys beside it.

// How long a key of the page's own (a screen reader's click on a touch key)
// is held: long enough for a program that reads the port at each frame.
const kClickHoldMs = 120;

export class Keys {
  constructor(page) {
    this.page = page;
    this.touchKeysDown = new Map();  // code -> how many touches hold it
    this.keyboard();
    this.touch();
  }

  keyboard() {
    const page = this.page, controls = page.controls, captures = page.captures;
    const handle = (e, pressed) => {
      // A key on the screen starts a program held back, as a click does.
      if (pressed && !e.repeat && (e.code === 'Enter' || e.code === 'Space') && page.startWaiting()) {
        e.preventDefault();
        return;
      }
      if (!page.run) return;
      // Outside full screen with the keyboard lock, the browser keeps its shortcuts.
      const result = page.run.key(e, pressed, !page.keyboardLocked);
      if (result & 1) e.preventDefault();
      if (result & 2) controls.toggleFullscreen();
      if (result & 4) captures.saveScreenshot();
      if (result & 8) captures.toggleRecording();
      if (result & 16) controls.togglePause();
      if (result & 32) controls.step();
      if (result & 64) controls.slower();
      if (result & 128) controls.faster();
      if (result & 256) controls.setSpeed(page.run.options.fps);
      if (result & 512) controls.restart();
      if (result & 1024) page.numbers.hotKeyDone();
    };
    page.canvas.addEventListener('keydown', (e) => handle(e, true));
    page.canvas.addEventListener('keyup', (e) => handle(e, false));
    page.canvas.addEventListener('blur', () => {
      this.touchKeysDown.clear();
      for (const b of document.querySelectorAll('#touch-keys button')) b.classList.remove('down');
      if (page.run) page.run.releaseAll();
    });
    page.canvas.addEventListener('click', () => page.startWaiting());
  }

  // On a touch screen a tap on the screen is the Space bar, held while the
  // finger is down; the touch keys give Enter, Space and Esc the same way.
  touch() {
    const page = this.page, root = document.documentElement;
    const touchScreen = () => root.classList.add('touch');
    if (matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0) touchScreen();
    const press = (target, code, e) => {
      e.preventDefault();
      touchScreen();
      if (page.startWaiting()) return;
      target.setPointerCapture(e.pointerId);
      page.canvas.focus({ preventScroll: true });
      this.touchKey(code, true);
      const release = (u) => {
        if (u.pointerId !== e.pointerId) return;
        target.removeEventListener('pointerup', release);
        target.removeEventListener('pointercancel', release);
        this.touchKey(code, false);
      };
      target.addEventListener('pointerup', release);
      target.addEventListener('pointercancel', release);
    };
    page.canvas.addEventListener('pointerdown', (e) => {
      if (e.pointerType !== 'mouse') press(page.canvas, 'Space', e);
    });
    for (const b of document.querySelectorAll('#touch-keys button')) {
      b.addEventListener('pointerdown', (e) => press(b, b.dataset.code, e));
      // A click with no press before it (a screen reader, a switch): the key
      // goes down and up again a moment later.
      b.addEventListener('click', (e) => {
        if (e.detail !== 0) return;
        this.touchKey(b.dataset.code, true);
        setTimeout(() => this.touchKey(b.dataset.code, false), kClickHoldMs);
      });
    }
  }

  touchKey(code, pressed) {
    const count = this.touchKeysDown.get(code) || 0, now = pressed ? count + 1 : Math.max(0, count - 1);
    this.touchKeysDown.set(code, now);
    for (const b of document.querySelectorAll(`#touch-keys button[data-code="${code}"]`)) b.classList.toggle('down', now > 0);
    if ((count === 0) === pressed && this.page.run) this.page.run.pageKey(code, pressed);
  }
}
