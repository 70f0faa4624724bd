// The program's calls out to its page (plasma.js), linked into every
// program of the web build. Each hands the page views into the program's
// memory; the two waits suspend the program until the page resumes it.
mergeInto(LibraryManager.library, {
  plasma_page_start: function (name) {
    Module.page.started(UTF8ToString(name));
  },
  plasma_page_mode: function (graphics) {
    Module.page.mode(graphics !== 0);
  },
  plasma_page_text: function (on, off, width, height) {
    const count = width * height * 4;
    Module.page.text(HEAPU8.slice(on, on + count), HEAPU8.slice(off, off + count), width, height);
  },
  plasma_page_frame: function (number, pixels, colours) {
    return Module.page.frame(number >>> 0, HEAPU8.subarray(pixels, pixels + 64000),
                             HEAPU32.subarray(colours >> 2, (colours >> 2) + 256)) ? 1 : 0;
  },
  plasma_page_wait_display: function () {
    return Asyncify.handleSleep(function (wakeUp) { Module.page.waitDisplay(wakeUp); });
  },
  plasma_page_wait_input: function (milliseconds) {
    return Asyncify.handleSleep(function (wakeUp) { Module.page.waitInput(milliseconds, wakeUp); });
  },
  plasma_page_end: function () {
    Module.page.end();
  },
  plasma_page_status: function (text) {
    Module.page.hostStatus(UTF8ToString(text));
  },
});
