// One run of one program: its module, and the page's side of its calls.

import { Pace } from './pace.js';

const kCursorBlinkMs = 267;  // as in the window
// Key events less than this apart are one burst: a program waiting for a key
// is woken once they have stopped coming, so that it finds them all at its
// next poll, as a keyboard's buffer holds the keys typed together.
const kBurstMs = 16;

export class Run {
  constructor(page, name, options) {
    this.page = page;
    this.name = name;
    this.options = options;
    this.dead = false;      // abandoned for another run: never resumed again
    this.ended = false;     // the host was restored
    this.exitCode = null;
    this.lastMessage = null;  // the last line on standard error: why a run that failed did
    this.graphics = false;
    this.frames = 0;
    this.textImages = null;
    this.cursorOn = true;
    this.blink = null;
    this.wake = null;
    this.timer = null;
    this.burstTimer = null;
    this.held = new Set();  // codes of keys down that went to the program
    this.paused = false;
    this.steps = 0;         // frames a step let through, still to come
    this.resume = null;     // goes on from the held frame
    this.closing = false;
    this.pace = new Pace(options.fps);
    this.rate = { since: performance.now(), frames: 0, shown: null };
  }

  async start() {
    const factory = (await import(`./${this.name}.js`)).default;
    if (this.dead) return;
    this.module = await factory({
      page: this,
      print: (line) => console.log(line),
      printErr: (line) => {
        this.lastMessage = line.replace(/^[\w-]+: /, '');
        this.page.setStatus(this.lastMessage);
      },
    });
    if (this.dead) return;
    const m = this.module;
    const args = [this.name, `--aspect=${this.options.aspect}`, `--fps=${this.options.fps}`, ...this.options.sets];
    const argv = m._malloc(4 * (args.length + 1));
    args.forEach((a, i) => {
      const n = m.lengthBytesUTF8(a) + 1, p = m._malloc(n);
      m.stringToUTF8(a, p, n);
      m.HEAPU32[(argv >> 2) + i] = p;
    });
    m.HEAPU32[(argv >> 2) + args.length] = 0;
    const code = await m.ccall('main', 'number', ['number', 'number'], [args.length, argv], { async: true });
    if (this.dead) return;
    this.exitCode = code;
    this.page.runEnded(this);
  }

  abandon() {
    this.dead = true;
    clearInterval(this.blink);
    clearTimeout(this.timer);
    clearTimeout(this.burstTimer);
  }

  // --- The program's calls (library_plasma.js) ---

  started(name) { this.page.programStarted(this, name); }

  hostStatus(text) { if (!this.dead && this === this.page.run) this.page.numbers.hostStatus(text); }

  mode(graphics) {
    this.graphics = graphics;
    if (graphics) this.frames = 0;  // in text mode, the count of the last animation
    clearInterval(this.blink);
    this.blink = null;
    this.pace.start(performance.now());
    this.rate = { since: performance.now(), frames: 0, shown: null };
    this.page.showRate(this);
    if (graphics) this.page.screen.clear();
    this.page.screenTextChanged();
  }

  text(on, off, width, height) {
    this.textImages = {
      on: new ImageData(new Uint8ClampedArray(on.buffer), width, height),
      off: new ImageData(new Uint8ClampedArray(off.buffer), width, height),
    };
    this.cursorOn = true;
    this.page.screen.show(this.textImages.on);
    this.page.screenTextChanged();
    clearInterval(this.blink);
    this.blink = setInterval(() => {
      if (this.dead || this.graphics || !this.textImages) return;
      this.cursorOn = !this.cursorOn;
      this.page.screen.show(this.cursorOn ? this.textImages.on : this.textImages.off);
    }, kCursorBlinkMs);
  }

  frame(number, pixels, colours) {
    this.frames = number;
    this.latest = { pixels, colours };
    this.rate.frames += 1;
    this.page.frameCompleted(number, pixels);
    // Paused, every frame waits for the display, where it is held.
    return this.pace.frameDone(performance.now()) || this.paused;
  }

  // Until the display refresh at which the next frame is due; the newest
  // frame is shown at each one. Paused, the program is held here, in the
  // poll that completed its frame, until a step lets one more frame through
  // or the run goes on.
  waitDisplay(wakeUp) {
    const refresh = (now) => {
      if (this.dead) return;
      if (this.paused) {
        if (this.latest) this.page.screen.showGraphics(this.latest.pixels, this.latest.colours);
        this.latest = null;
        // Held, it computes no frames: no rate, and a new one measured from
        // when it goes on.
        const shown = this.rate.shown;
        this.rate = { since: now, frames: 0, shown: null };
        if (shown !== null) this.page.showRate(this);
        if (this.steps > 0 || this.closing) {
          this.steps = Math.max(0, this.steps - 1);
          wakeUp();
        } else {
          this.resume = () => { this.resume = null; requestAnimationFrame(refresh); };
        }
        return;
      }
      if (this.latest) this.page.screen.showGraphics(this.latest.pixels, this.latest.colours);
      this.latest = null;
      this.pace.refreshed(now);
      const elapsed = now - this.rate.since;
      if (elapsed >= 1000) {
        this.rate.shown = Math.round((this.rate.frames * 1000) / elapsed);
        this.rate = { since: now, frames: 0, shown: this.rate.shown };
        this.page.showRate(this);
      }
      if (this.pace.due()) wakeUp();
      else requestAnimationFrame(refresh);
    };
    requestAnimationFrame(refresh);
  }

  waitInput(milliseconds, wakeUp) {
    const done = () => {
      if (this.wake !== done) return;
      clearTimeout(this.timer);
      this.wake = null;
      if (!this.dead) wakeUp();
    };
    this.wake = done;
    // Time up in the middle of a burst: the burst's end wakes the program.
    this.timer = setTimeout(() => { if (this.burstTimer === null) done(); }, milliseconds);
  }

  end() { this.ended = true; }

  // --- The page's calls into the program ---

  // A key event on the canvas: what the program's key router made of it.
  // Where the browser keeps its shortcuts, they are left to it.
  key(event, pressed, browserKeepsShortcuts) {
    if (!this.module || this.ended || this.dead) return 0;
    const mods = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
    // A direct call: ccall would take the program's suspension for this call's.
    const m = this.module, n = m.lengthBytesUTF8(event.code) + 1, code = m._malloc(n);
    m.stringToUTF8(event.code, code, n);
    const result = m._plasma_web_key(code, pressed ? 1 : 0, event.repeat ? 1 : 0, mods, browserKeepsShortcuts ? 1 : 0);
    m._free(code);
    if (result & 1) {
      if (pressed) this.held.add(event.code);
      else this.held.delete(event.code);
    }
    clearTimeout(this.burstTimer);
    this.burstTimer = setTimeout(() => {
      this.burstTimer = null;
      if (this.wake) this.wake();
    }, kBurstMs);
    return result;
  }

  // A key of the page's own (the touch keys, a tap on the screen).
  pageKey(code, pressed) {
    return this.key({ code, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, repeat: false }, pressed, false);
  }

  // The keys still down when the screen loses the keyboard go up.
  releaseAll() {
    for (const code of this.held) this.pageKey(code, false);
    this.held.clear();
  }

  close() {
    if (!this.module || this.ended) return;
    this.module._plasma_web_close();
    // A paused program runs on to its end.
    this.closing = true;
    if (this.resume) this.resume();
    if (this.wake) this.wake();
  }

  // Pause, steps and the speed: only the frames wait, the keys at a prompt
  // still go to the program.
  setPaused(paused) {
    this.paused = paused;
    this.steps = 0;
    if (!paused) this.pace.setFps(this.pace.fps);
    if (this.resume) this.resume();
  }

  step() {
    if (!this.paused) {
      this.setPaused(true);
      return;
    }
    this.steps += 1;
    if (this.resume) this.resume();
  }

  setAspect(square) {
    if (this.module && !this.ended) this.module._plasma_web_set_aspect(square ? 1 : 0);
  }

  screenshot() {
    if (!this.module) return null;
    const m = this.module, sizePtr = m._malloc(4);
    const ptr = m._plasma_web_screenshot(sizePtr), size = m.HEAP32[sizePtr >> 2];
    m._free(sizePtr);
    return size > 0 ? m.HEAPU8.slice(ptr, ptr + size) : null;
  }

  textRows() {
    if (!this.module) return [];
    const all = this.module.UTF8ToString(this.module._plasma_web_text());
    const rows = [];
    for (let r = 0; r < 25; ++r) rows.push(all.slice(r * 80, r * 80 + 80));
    return rows;
  }
}
