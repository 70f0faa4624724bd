// The controls beside the screen: the programs, the shape, the speed, pause,
// step, restart and full screen, and what a hidden tab or full screen does.

import { slowerSpeed, fasterSpeed, speedText } from './speed.js';

export class Controls {
  constructor(page) {
    this.page = page;
    this.hiddenPause = false;  // paused by the tab going out of sight
    this.focusPause = false;   // paused by the page losing the focus
    const el = (id) => page.el(id);
    for (const b of document.querySelectorAll('#programs button')) {
      b.addEventListener('click', () => page.start(b.dataset.program));
    }
    el('aspect').addEventListener('change', () => {
      this.applyShape();
      if (page.run) page.run.setAspect(el('aspect').value === 'square');
    });
    const pace = () => { if (page.run) page.run.pace.setFps(this.fps()); };
    el('fps').addEventListener('change', pace);
    el('unpaced').addEventListener('change', pace);
    el('fullscreen').addEventListener('click', () => this.toggleFullscreen());
    el('screenshot').addEventListener('click', () => page.captures.saveScreenshot());
    const speed = () => this.showRunState();
    el('fps').addEventListener('change', speed);
    el('unpaced').addEventListener('change', speed);
    el('record').addEventListener('click', () => page.captures.toggleRecording());
    el('stop').addEventListener('click', () => { if (page.run) page.run.close(); page.canvas.focus({ preventScroll: true }); });
    const refocus = (act) => () => { act(); page.canvas.focus({ preventScroll: true }); };
    el('pause').addEventListener('click', refocus(() => this.togglePause()));
    el('step').addEventListener('click', refocus(() => this.step()));
    el('slower').addEventListener('click', refocus(() => this.slower()));
    el('faster').addEventListener('click', refocus(() => this.faster()));
    el('restart').addEventListener('click', refocus(() => this.restart()));
    // A tab out of sight computes no frames; shown again, it goes on, unless
    // it was paused before it was hidden.
    document.addEventListener('visibilitychange', () => {
      if (!page.run) return;
      if (document.visibilityState === 'hidden') {
        if (!page.run.paused) {
          this.hiddenPause = true;
          this.setPaused(true, false);
        }
      } else if (this.hiddenPause) {
        this.hiddenPause = false;
        this.setPaused(false, false);
      }
    });
    // With 'pause out of focus': the page losing the focus pauses a running
    // program, and getting it back lets go of that pause (not of one asked
    // for with a key or a button).
    window.addEventListener('blur', () => {
      if (!page.run || page.run.paused || !el('focus-pause').checked) return;
      this.focusPause = true;
      this.setPaused(true, false);
      page.notice('paused: focus lost');
    });
    window.addEventListener('focus', () => {
      if (!this.focusPause) return;
      this.focusPause = false;
      if (page.run) this.setPaused(false);
    });
    document.addEventListener('fullscreenchange', () => {
      // In full screen every key is the program's, Esc and Ctrl+W too
      // (holding Esc leaves full screen).
      page.keyboardLocked = false;
      if (document.fullscreenElement) {
        if (navigator.keyboard && navigator.keyboard.lock) {
          navigator.keyboard.lock().then(() => { page.keyboardLocked = !!document.fullscreenElement; }, () => {});
        }
      } else if (navigator.keyboard && navigator.keyboard.unlock) {
        navigator.keyboard.unlock();
      }
      page.canvas.focus({ preventScroll: true });
    });
  }

  // The shape and the speed a link asks for.
  fromQuery(q) {
    const el = (id) => this.page.el(id);
    if (q.get('aspect') === 'square') el('aspect').value = 'square';
    if (q.get('pause-on-focus-loss') === '1') el('focus-pause').checked = true;
    if (q.has('fps')) {
      const fps = Number(q.get('fps'));
      if (fps === 0) el('unpaced').checked = true;
      else if (fps > 0) el('fps').value = String(Math.min(10000, Math.round(fps)));
    }
    this.applyShape();
  }

  aspect() { return this.page.el('aspect').value; }

  fps() {
    if (this.page.el('unpaced').checked) return 0;
    const v = Math.round(Number(this.page.el('fps').value));
    return v >= 1 && v <= 10000 ? v : 70;
  }

  applyShape() {
    const square = this.aspect() === 'square';
    document.documentElement.classList.toggle('square', square);
    this.page.screen.setShape(square ? 'square' : 'crt');
  }

  // A new run starts unpaused.
  runStarted() {
    this.hiddenPause = false;
    this.focusPause = false;
    this.showRunState();
  }

  // Paused and the speed, beside the measured rate.
  showRunState() {
    const run = this.page.run, el = (id) => this.page.el(id);
    const paused = !!(run && run.paused);
    el('run-state').value = (paused ? 'paused, ' : '') + speedText(this.fps());
    el('pause').textContent = paused ? 'Resume' : 'Pause';
    el('pause').setAttribute('aria-pressed', String(paused));
  }

  setPaused(paused, say = true) {
    const page = this.page, run = page.run;
    if (!run || run.ended) return;
    run.setPaused(paused);
    this.showRunState();
    if (say) page.notice(paused ? 'paused' : `running, ${speedText(this.fps())}`);
    // A touch screen has the buttons and none of the keys.
    const how = document.documentElement.classList.contains('touch')
      ? 'Resume goes on, Step shows the next frame'
      : 'Pause or Ctrl+F7 goes on, Ctrl+F8 shows the next frame';
    if (paused) page.setStatus(`${run.name} is paused: ${how}.`);
    else page.programStarted(run, run.name);
  }

  togglePause() {
    this.focusPause = false;
    if (this.page.run) this.setPaused(!this.page.run.paused);
  }

  step() {
    const run = this.page.run;
    if (!run || run.ended) return;
    this.focusPause = false;
    const was = run.paused;
    run.step();
    if (!was) this.setPaused(true, false);
    this.page.notice('paused: one frame');
  }

  setSpeed(fps) {
    const el = (id) => this.page.el(id);
    el('unpaced').checked = fps === 0;
    if (fps > 0) el('fps').value = String(fps);
    if (this.page.run) this.page.run.pace.setFps(this.fps());
    this.showRunState();
    this.page.notice(speedText(this.fps()));
  }

  slower() { this.setSpeed(slowerSpeed(this.fps())); }
  faster() { this.setSpeed(fasterSpeed(this.fps())); }

  // The program from its start, on a new emulated PC.
  restart() {
    if (!this.page.run) return;
    const name = this.page.run.name;
    this.page.start(name);
    this.page.notice('restarted');
  }

  toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else this.page.box.requestFullscreen().catch((e) => this.page.setStatus(`no full screen: ${e.message}`));
  }
}
