// The page: picks one of the programs, runs it as a WebAssembly module, shows
// its screen on the canvas, keeps its pace at the display's refresh and hands
// it the keys. The program decides what is shown and which key is which; the
// page draws what it is given and forwards the browser's events.

const kShapes = { crt: [4, 3], square: [16, 10] };
const kCursorBlinkMs = 267;  // as in the window
// The longest the program computes before the browser gets its turn.
const kSliceMs = 12;
const kWidth = 320, kHeight = 200, kPixels = kWidth * kHeight;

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
    this.held = new Set();  // codes of keys down that went to the program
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
  }

  text(on, off, width, height) {
    this.textImages = {
      on: new ImageData(new Uint8ClampedArray(on.buffer), width, height),
      off: new ImageData(new Uint8ClampedArray(off.buffer), width, height),
    };
    this.cursorOn = true;
    this.page.screen.show(this.textImages.on);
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
    return this.pace.frameDone(performance.now());
  }

  // Until the display refresh at which the next frame is due; the newest
  // frame is shown at each one.
  waitDisplay(wakeUp) {
    const refresh = (now) => {
      if (this.dead) return;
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
    this.timer = setTimeout(done, milliseconds);
  }

  end() { this.ended = true; }

  // --- The page's calls into the program ---

  // A key event on the canvas: what the program's key router made of it.
  key(event, pressed) {
    if (!this.module || this.ended || this.dead) return 0;
    const mods = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) | (event.metaKey ? 8 : 0);
    // A direct call: ccall would take the program's suspension for this call's.
    const m = this.module, n = m.lengthBytesUTF8(event.code) + 1, code = m._malloc(n);
    m.stringToUTF8(event.code, code, n);
    const result = m._plasma_web_key(code, pressed ? 1 : 0, event.repeat ? 1 : 0, mods);
    m._free(code);
    if (result & 1) {
      if (pressed) this.held.add(event.code);
      else this.held.delete(event.code);
    }
    if (this.wake) this.wake();
    return result;
  }

  // The keys still down when the screen loses the keyboard go up.
  releaseAll() {
    for (const code of this.held) this.key({ code, shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, repeat: false }, false);
    this.held.clear();
  }

  close() {
    if (!this.module || this.ended) return;
    this.module._plasma_web_close();
    if (this.wake) this.wake();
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
    this.run = null;
    this.recorder = null;
    this.keyboardLocked = false;
    this.wanted = new Set();    // frame numbers to keep (for tests)
    this.captured = new Map();  // frame number -> 64000 bytes
    this.controls();
    this.keys();
    const q = new URLSearchParams(location.search);
    if (q.get('aspect') === 'square') this.el('aspect').value = 'square';
    if (q.has('fps')) {
      const fps = Number(q.get('fps'));
      if (fps === 0) this.el('unpaced').checked = true;
      else if (fps > 0) this.el('fps').value = String(Math.min(10000, Math.round(fps)));
    }
    this.applyShape();
    if (q.has('program')) this.start(q.get('program'));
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
    this.el('record').addEventListener('click', () => this.toggleRecording());
    this.el('stop').addEventListener('click', () => { if (this.run) this.run.close(); this.canvas.focus({ preventScroll: true }); });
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
      if (!this.run) return;
      const result = this.run.key(e, pressed);
      if (result & 1) e.preventDefault();
      if (result & 2) this.toggleFullscreen();
      if (result & 4) this.saveScreenshot();
      if (result & 8) this.toggleRecording();
    };
    this.canvas.addEventListener('keydown', (e) => handle(e, true));
    this.canvas.addEventListener('keyup', (e) => handle(e, false));
    this.canvas.addEventListener('blur', () => { if (this.run) this.run.releaseAll(); });
  }

  applyShape() {
    const square = this.el('aspect').value === 'square';
    this.box.classList.toggle('square', square);
    this.screen.setShape(square ? 'square' : 'crt');
  }

  start(name) {
    if (!document.querySelector(`#programs button[data-program="${name}"]`)) {
      this.setStatus(`no program called '${name}'`);
      return null;
    }
    if (this.recorder) this.toggleRecording();
    if (this.run) this.run.abandon();
    this.captured.clear();
    for (const b of document.querySelectorAll('#programs button')) {
      b.setAttribute('aria-pressed', String(b.dataset.program === name));
    }
    const run = new Run(this, name, { aspect: this.el('aspect').value, fps: this.fps() });
    this.run = run;
    this.screen.clear();
    this.el('stop').disabled = false;
    this.setStatus(`${name}: loading…`);
    this.canvas.focus({ preventScroll: true });
    run.start().catch((e) => { if (!run.dead) this.setStatus(`${name} failed: ${e}`); });
    return run;
  }

  programStarted(run, name) {
    if (run === this.run) this.setStatus(`${name} is running. The screen has the keyboard while it is outlined.`);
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
    };
    rec.start(1000);
    this.recorder = rec;
    button.textContent = 'Stop recording';
    this.setStatus(`recording to '${name}'`);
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
      captured: [...this.captured.keys()],
    };
  }

  textRows() { return this.run ? this.run.textRows() : []; }
}

window.plasmaPage = new Page();
