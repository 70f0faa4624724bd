// The page: picks one of the programs, runs it as a WebAssembly module, shows
// its screen on the canvas, keeps its pace at the display's refresh and hands
// it the keys. The program decides what is shown and which key is which; the
// page draws what it is given and forwards the browser's events.

const kShapes = { crt: [4, 3], square: [16, 10] };
const kCursorBlinkMs = 267;  // as in the window
// The longest the program computes before the browser gets its turn.
const kSliceMs = 12;
// Key events less than this apart are one burst: a program waiting for a key
// is woken once they have stopped coming, so that it finds them all at its
// next poll, as a keyboard's buffer holds the keys typed together.
const kBurstMs = 16;
// The canvas is too narrow to read its 80 columns below this many CSS pixels
// (6 to a column): the page shows the text of the screen in letters too.
const kReadableWidth = 480;
// How long a key of the page's own (a screen reader's click on a touch key)
// is held: long enough for a program that reads the port at each frame.
const kClickHoldMs = 120;
const kWidth = 320, kHeight = 200, kPixels = kWidth * kHeight;
// The speeds the speed keys step through, in frames a second, slowest first;
// 0 (unpaced) is the top rung.
const kSpeedLadder = [1, 2, 5, 10, 17, 35, 70, 140, 280, 0];
// How long a notice stays over the screen.
const kNoticeMs = 1200;

function rank(fps) { return fps === 0 ? Infinity : fps; }
function slowerSpeed(fps) {
  let slower = kSpeedLadder[0];
  for (const rung of kSpeedLadder) if (rank(rung) < rank(fps)) slower = rung;
  return slower;
}
function fasterSpeed(fps) {
  for (const rung of kSpeedLadder) if (rank(rung) > rank(fps)) return rung;
  return 0;
}
function speedText(fps) {
  if (fps === 0) return 'unpaced';
  return fps === 1 ? '1 frame a second' : `${fps} frames a second`;
}

// "<program>-<YYYYmmdd-HHMMSS><extension>", as the native host names its captures.
function stampedName(program, extension) {
  const d = new Date(), two = (n) => String(n).padStart(2, '0');
  const stamp = `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
                `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  return `${program}-${stamp}${extension}`;
}

function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function toBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

// The canvas: the picture letterboxed at the screen's shape, each source
// pixel repeated a whole number of times, then smoothed over the remainder
// only (as the window draws it), so the picture stays crisp at any size.
class Screen {
  constructor(canvas) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.shape = kShapes.crt;
    this.source = document.createElement('canvas');
    this.sourceCtx = this.source.getContext('2d');
    this.prescaled = document.createElement('canvas');
    this.prescaledCtx = this.prescaled.getContext('2d');
    this.graphicsImage = new ImageData(kWidth, kHeight);
    this.graphicsWords = new Uint32Array(this.graphicsImage.data.buffer);
    this.picture = null;  // the ImageData on show
    new ResizeObserver(() => this.fit()).observe(canvas);
  }

  fit() {
    const r = this.canvas.getBoundingClientRect(), dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(r.width * dpr)), h = Math.max(1, Math.round(r.height * dpr));
    if (w !== this.canvas.width || h !== this.canvas.height) {
      this.canvas.width = w;
      this.canvas.height = h;
    }
    this.redraw();
  }

  setShape(name) { this.shape = kShapes[name] || kShapes.crt; this.redraw(); }

  // The 64000 palette indices through the colours (canvas byte order).
  showGraphics(pixels, colours) {
    const out = this.graphicsWords;
    for (let i = 0; i < kPixels; ++i) out[i] = colours[pixels[i]];
    this.show(this.graphicsImage);
  }

  show(image) {
    this.picture = image;
    this.redraw();
  }

  clear() {
    this.picture = null;
    this.redraw();
  }

  redraw() {
    const { canvas, ctx } = this;
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    if (!this.picture) return;
    const [sw, sh] = this.shape;
    const scale = Math.min(canvas.width / sw, canvas.height / sh);
    const w = Math.floor(sw * scale), h = Math.floor(sh * scale);
    if (w <= 0 || h <= 0) return;
    const x = Math.floor((canvas.width - w) / 2), y = Math.floor((canvas.height - h) / 2);
    const img = this.picture;
    if (this.source.width !== img.width || this.source.height !== img.height) {
      this.source.width = img.width;
      this.source.height = img.height;
    }
    this.sourceCtx.putImageData(img, 0, 0);
    const fx = Math.ceil(w / img.width), fy = Math.ceil(h / img.height);
    const pw = img.width * fx, ph = img.height * fy;
    if (pw === w && ph === h) {
      ctx.imageSmoothingEnabled = false;
      ctx.drawImage(this.source, x, y, w, h);
      return;
    }
    if (this.prescaled.width !== pw || this.prescaled.height !== ph) {
      this.prescaled.width = pw;
      this.prescaled.height = ph;
    }
    this.prescaledCtx.imageSmoothingEnabled = false;
    this.prescaledCtx.drawImage(this.source, 0, 0, pw, ph);
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(this.prescaled, x, y, w, h);
  }
}

// The frame rate: the program may compute frame n once the display refresh
// it waited for is n / fps seconds after the start of graphics. It then runs
// ahead by at most one frame, and after a stall (a hidden tab) it starts
// afresh rather than catch up.
class Pace {
  constructor(fps) {
    this.fps = fps;
    this.start(performance.now());
  }

  start(now) {
    this.t0 = now;
    this.refresh = now;
    this.computed = 0;
    this.sliceStart = now;
  }

  setFps(fps) {
    this.fps = fps;
    if (fps > 0) this.t0 = this.refresh - (this.computed * 1000) / fps;
  }

  allowed() { return Math.floor(((this.refresh - this.t0) * this.fps) / 1000); }

  // Whether the next frame may be computed now (unpaced: always).
  due() { return this.fps <= 0 || this.allowed() > this.computed; }

  // A frame is complete: true when the program is to wait for the display.
  frameDone(now) {
    this.computed += 1;
    if (now - this.sliceStart >= kSliceMs) return true;
    return !this.due();
  }

  refreshed(now) {
    this.refresh = now;
    this.sliceStart = performance.now();
    if (this.fps > 0 && this.allowed() - this.computed > Math.max(2, this.fps / 4)) {
      this.t0 = now - ((this.computed + 1) * 1000) / this.fps;
    }
  }
}

// One run of one program: its module, and the page's side of its calls.
class Run {
  constructor(page, name, options) {
    this.page = page;
    this.name = name;
    this.options = options;
    this.dead = false;      // abandoned for another run: never resumed again
    this.ended = false;     // the host was restored
    this.exitCode = null;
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
      printErr: (line) => this.page.setStatus(line.replace(/^[\w-]+: /, '')),
    });
    if (this.dead) return;
    const m = this.module;
    const args = [this.name, `--aspect=${this.options.aspect}`, `--fps=${this.options.fps}`];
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
        this.rate = { since: now, frames: 0, shown: this.rate.shown };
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

class Page {
  constructor() {
    this.screen = new Screen(document.getElementById('screen'));
    this.box = document.getElementById('screen-box');
    this.canvas = document.getElementById('screen');
    this.text = document.getElementById('screen-text');
    this.run = null;
    this.waiting = null;        // the program of a link, held back for reduced motion
    this.recorder = null;
    this.keyboardLocked = false;
    this.touchKeysDown = new Map();  // code -> how many touches hold it
    this.textPending = false;
    this.wanted = new Set();    // frame numbers to keep (for tests)
    this.captured = new Map();  // frame number -> 64000 bytes
    this.controls();
    this.keys();
    this.touch();
    new ResizeObserver(() => {
      const small = this.canvas.getBoundingClientRect().width < kReadableWidth;
      document.documentElement.classList.toggle('small-screen', small);
    }).observe(this.canvas);
    const q = new URLSearchParams(location.search);
    if (q.get('aspect') === 'square') this.el('aspect').value = 'square';
    if (q.has('fps')) {
      const fps = Number(q.get('fps'));
      if (fps === 0) this.el('unpaced').checked = true;
      else if (fps > 0) this.el('fps').value = String(Math.min(10000, Math.round(fps)));
    }
    this.applyShape();
    if (q.has('program')) {
      // Not a whole screen of moving colour unasked for, where the visitor
      // asked for less motion: the link picks the program, a click starts it.
      const name = q.get('program');
      if (matchMedia('(prefers-reduced-motion: reduce)').matches && this.button(name)) this.hold(name);
      else this.start(name);
    }
  }

  button(name) { return document.querySelector(`#programs button[data-program="${name}"]`); }

  hold(name) {
    this.waiting = name;
    this.markPicked(name);
    this.setStatus(`${name} has not started by itself: this browser asks for reduced motion, and it fills the screen` +
                   ' with moving colour. Click or tap the screen to start it.');
  }

  markPicked(name) {
    for (const b of document.querySelectorAll('#programs button')) {
      b.setAttribute('aria-pressed', String(b.dataset.program === name));
    }
  }

  // The held-back program starts on a click or a tap on the screen.
  startWaiting() {
    if (!this.waiting) return false;
    const name = this.waiting;
    this.waiting = null;
    this.start(name);
    return true;
  }

  el(id) { return document.getElementById(id); }

  fps() {
    if (this.el('unpaced').checked) return 0;
    const v = Math.round(Number(this.el('fps').value));
    return v >= 1 && v <= 10000 ? v : 70;
  }

  controls() {
    for (const b of document.querySelectorAll('#programs button')) {
      b.addEventListener('click', () => this.start(b.dataset.program));
    }
    this.el('aspect').addEventListener('change', () => {
      this.applyShape();
      if (this.run) this.run.setAspect(this.el('aspect').value === 'square');
    });
    const pace = () => { if (this.run) this.run.pace.setFps(this.fps()); };
    this.el('fps').addEventListener('change', pace);
    this.el('unpaced').addEventListener('change', pace);
    this.el('fullscreen').addEventListener('click', () => this.toggleFullscreen());
    this.el('screenshot').addEventListener('click', () => this.saveScreenshot());
    const speed = () => this.showRunState();
    this.el('fps').addEventListener('change', speed);
    this.el('unpaced').addEventListener('change', speed);
    this.el('record').addEventListener('click', () => this.toggleRecording());
    this.el('stop').addEventListener('click', () => { if (this.run) this.run.close(); this.canvas.focus({ preventScroll: true }); });
    const refocus = (act) => () => { act(); this.canvas.focus({ preventScroll: true }); };
    this.el('pause').addEventListener('click', refocus(() => this.togglePause()));
    this.el('step').addEventListener('click', refocus(() => this.step()));
    this.el('slower').addEventListener('click', refocus(() => this.setSpeed(slowerSpeed(this.fps()))));
    this.el('faster').addEventListener('click', refocus(() => this.setSpeed(fasterSpeed(this.fps()))));
    this.el('restart').addEventListener('click', refocus(() => this.restart()));
    // A tab out of sight computes no frames; shown again, it goes on, unless
    // it was paused before it was hidden.
    document.addEventListener('visibilitychange', () => {
      if (!this.run) return;
      if (document.visibilityState === 'hidden') {
        if (!this.run.paused) {
          this.hiddenPause = true;
          this.setPaused(true, false);
        }
      } else if (this.hiddenPause) {
        this.hiddenPause = false;
        this.setPaused(false, false);
      }
    });
    document.addEventListener('fullscreenchange', () => {
      // In full screen every key is the program's, Esc and Ctrl+W too
      // (holding Esc leaves full screen).
      this.keyboardLocked = false;
      if (document.fullscreenElement) {
        if (navigator.keyboard && navigator.keyboard.lock) {
          navigator.keyboard.lock().then(() => { this.keyboardLocked = !!document.fullscreenElement; }, () => {});
        }
      } else if (navigator.keyboard && navigator.keyboard.unlock) {
        navigator.keyboard.unlock();
      }
      this.canvas.focus({ preventScroll: true });
    });
  }

  keys() {
    const handle = (e, pressed) => {
      // A key on the screen starts a program held back, as a click does.
      if (pressed && !e.repeat && (e.code === 'Enter' || e.code === 'Space') && this.startWaiting()) {
        e.preventDefault();
        return;
      }
      if (!this.run) return;
      // Outside full screen with the keyboard lock, the browser keeps its shortcuts.
      const result = this.run.key(e, pressed, !this.keyboardLocked);
      if (result & 1) e.preventDefault();
      if (result & 2) this.toggleFullscreen();
      if (result & 4) this.saveScreenshot();
      if (result & 8) this.toggleRecording();
      if (result & 16) this.togglePause();
      if (result & 32) this.step();
      if (result & 64) this.setSpeed(slowerSpeed(this.fps()));
      if (result & 128) this.setSpeed(fasterSpeed(this.fps()));
      if (result & 256) this.setSpeed(this.run.options.fps);
      if (result & 512) this.restart();
    };
    this.canvas.addEventListener('keydown', (e) => handle(e, true));
    this.canvas.addEventListener('keyup', (e) => handle(e, false));
    this.canvas.addEventListener('blur', () => {
      this.touchKeysDown.clear();
      for (const b of document.querySelectorAll('#touch-keys button')) b.classList.remove('down');
      if (this.run) this.run.releaseAll();
    });
    this.canvas.addEventListener('click', () => this.startWaiting());
  }

  // On a touch screen a tap on the screen is the Space bar, held while the
  // finger is down; the touch keys give Enter, Space and Esc the same way.
  touch() {
    const root = document.documentElement;
    const touchScreen = () => root.classList.add('touch');
    if (matchMedia('(any-pointer: coarse)').matches || navigator.maxTouchPoints > 0) touchScreen();
    const press = (target, code, e) => {
      e.preventDefault();
      touchScreen();
      if (this.startWaiting()) return;
      target.setPointerCapture(e.pointerId);
      this.canvas.focus({ preventScroll: true });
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
    this.canvas.addEventListener('pointerdown', (e) => {
      if (e.pointerType !== 'mouse') press(this.canvas, 'Space', e);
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
    if ((count === 0) === pressed && this.run) this.run.pageKey(code, pressed);
  }

  applyShape() {
    const square = this.el('aspect').value === 'square';
    document.documentElement.classList.toggle('square', square);
    this.screen.setShape(square ? 'square' : 'crt');
  }

  start(name) {
    if (!this.button(name)) {
      this.setStatus(`no program called '${name}'`);
      return null;
    }
    this.waiting = null;
    if (this.recorder) this.toggleRecording();
    if (this.run) this.run.abandon();
    this.captured.clear();
    this.markPicked(name);
    const run = new Run(this, name, { aspect: this.el('aspect').value, fps: this.fps() });
    this.run = run;
    this.hiddenPause = false;
    this.showRunState();
    this.screen.clear();
    this.text.hidden = true;
    this.el('stop').disabled = false;
    this.setStatus(`${name}: loading…`);
    this.canvas.focus({ preventScroll: true });
    run.start().catch((e) => { if (!run.dead) this.setStatus(`${name} failed: ${e}`); });
    return run;
  }

  programStarted(run, name) {
    if (run !== this.run) return;
    if (document.documentElement.classList.contains('touch')) {
      this.setStatus(`${name} is running. A tap on the screen is the Space bar; the keys by it give Enter, Space and Esc.`);
    } else {
      this.setStatus(`${name} is running. The screen has the keyboard while it is outlined.`);
    }
  }

  runEnded(run) {
    if (run !== this.run) return;
    if (this.recorder) this.toggleRecording();
    this.el('stop').disabled = true;
    this.showRate(run);
    this.setStatus(`${run.name} ended with exit code ${run.exitCode}. Pick a program to run it again.`);
  }

  frameCompleted(number, pixels) {
    if (this.wanted.has(number)) this.captured.set(number, pixels.slice());
  }

  showRate(run) {
    if (run !== this.run) return;
    const shown = run.graphics && !run.ended && run.rate.shown !== null ? `${run.rate.shown} fps` : '–';
    this.el('rate').value = shown;
  }

  setStatus(text) { this.el('status').textContent = text; }

  // For about a second over the screen: what the controls just did. It is
  // no part of the canvas, so no screenshot or recording has it.
  notice(text) {
    const el = this.el('notice');
    el.textContent = text;
    el.hidden = false;
    clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => { el.hidden = true; }, kNoticeMs);
  }

  // Paused and the speed, beside the measured rate.
  showRunState() {
    const paused = !!(this.run && this.run.paused);
    this.el('run-state').value = (paused ? 'paused, ' : '') + speedText(this.fps());
    this.el('pause').textContent = paused ? 'Resume' : 'Pause';
    this.el('pause').setAttribute('aria-pressed', String(paused));
  }

  setPaused(paused, say = true) {
    if (!this.run || this.run.ended) return;
    this.run.setPaused(paused);
    this.showRunState();
    if (say) this.notice(paused ? 'paused' : `running, ${speedText(this.fps())}`);
    if (paused) this.setStatus(`${this.run.name} is paused: Pause or Ctrl+F7 goes on, Ctrl+F8 shows the next frame.`);
    else this.programStarted(this.run, this.run.name);
  }

  togglePause() {
    if (this.run) this.setPaused(!this.run.paused);
  }

  step() {
    if (!this.run || this.run.ended) return;
    const was = this.run.paused;
    this.run.step();
    if (!was) this.setPaused(true, false);
    this.notice('paused: one frame');
  }

  setSpeed(fps) {
    this.el('unpaced').checked = fps === 0;
    if (fps > 0) this.el('fps').value = String(fps);
    if (this.run) this.run.pace.setFps(this.fps());
    this.showRunState();
    this.notice(speedText(this.fps()));
  }

  // The program from its start, on a new emulated PC.
  restart() {
    if (!this.run) return;
    const name = this.run.name;
    this.start(name);
    this.notice('restarted');
  }

  // The text of the screen as text, once the program has given its turn back.
  screenTextChanged() {
    if (this.textPending) return;
    this.textPending = true;
    queueMicrotask(() => {
      this.textPending = false;
      const current = this.run;
      if (!current || current.dead) return;
      if (current.graphics) {
        this.text.hidden = true;
        return;
      }
      const rows = current.textRows().map((r) => r.trimEnd());
      while (rows.length && rows[rows.length - 1] === '') rows.pop();
      this.text.textContent = rows.join('\n');
      this.text.hidden = rows.length === 0;
    });
  }

  toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else this.box.requestFullscreen().catch((e) => this.setStatus(`no full screen: ${e.message}`));
  }

  saveScreenshot() {
    const run = this.run;
    const png = run && run.screenshot();
    if (!png) {
      this.setStatus('no screenshot: the screen is in text mode');
      return;
    }
    const name = stampedName(run.name, '.png');
    download(new Blob([png], { type: 'image/png' }), name);
    this.setStatus(`screenshot saved to '${name}'`);
    this.notice(`screenshot saved: ${name}`);
  }

  // A recording of the screen as it is shown, by the browser's own
  // MediaRecorder (WebM).
  toggleRecording() {
    const button = this.el('record');
    if (this.recorder) {
      const rec = this.recorder;
      this.recorder = null;
      rec.stop();
      button.textContent = 'Record (WebM)';
      return;
    }
    if (!this.run || typeof MediaRecorder === 'undefined') {
      this.setStatus('cannot record: ' + (this.run ? 'this browser has no MediaRecorder' : 'no program is running'));
      return;
    }
    const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm']
      .find((t) => MediaRecorder.isTypeSupported(t));
    const rec = new MediaRecorder(this.canvas.captureStream(), type ? { mimeType: type } : {});
    const chunks = [], name = stampedName(this.run.name, '.webm');
    rec.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data); };
    rec.onstop = () => {
      download(new Blob(chunks, { type: rec.mimeType || 'video/webm' }), name);
      this.setStatus(`recorded to '${name}'`);
      this.notice(`recording saved: ${name}`);
    };
    rec.start(1000);
    this.recorder = rec;
    button.textContent = 'Stop recording';
    this.setStatus(`recording to '${name}'`);
    this.notice(`recording: ${name}`);
  }

  // --- For tests and the console ---

  keepFrames(numbers) {
    this.wanted = new Set(numbers);
    this.captured.clear();
  }

  frameBase64(number) {
    const f = this.captured.get(number);
    return f ? toBase64(f) : null;
  }

  state() {
    const run = this.run;
    if (!run) return null;
    return {
      program: run.name,
      graphics: run.graphics,
      frames: run.frames,
      ended: run.ended,
      exitCode: run.exitCode,
      rate: this.el('rate').value,
      status: this.el('status').textContent,
      paused: run.paused,
      runState: this.el('run-state').value,
      notice: this.el('notice').hidden ? '' : this.el('notice').textContent,
      captured: [...this.captured.keys()],
    };
  }

  textRows() { return this.run ? this.run.textRows() : []; }
}

window.plasmaPage = new Page();
