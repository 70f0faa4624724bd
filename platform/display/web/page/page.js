// The page: which program runs, what the status line says, the screen's text
// in letters, and what tests and the console ask of it.

import { Screen } from './screen.js';
import { Run } from './run.js';
import { Controls } from './controls.js';
import { Captures } from './captures.js';
import { Keys } from './keys.js';
import { NumbersPanel } from './numbers.js';
import { toBase64 } from './files.js';

// The canvas is too narrow to read its 80 columns below this many CSS pixels
// (6 to a column): the page shows the text of the screen in letters too.
const kReadableWidth = 480;
// How long a notice stays over the screen.
const kNoticeMs = 1200;

export class Page {
  constructor() {
    this.screen = new Screen(document.getElementById('screen'));
    this.box = document.getElementById('screen-box');
    this.canvas = document.getElementById('screen');
    this.text = document.getElementById('screen-text');
    this.run = null;
    this.waiting = null;        // the program of a link, held back for reduced motion
    this.keyboardLocked = false;
    this.textPending = false;
    this.wanted = new Set();    // frame numbers to keep (for tests)
    this.captured = new Map();  // frame number -> 64000 bytes
    this.captures = new Captures(this);
    this.controls = new Controls(this);
    this.keys = new Keys(this);
    this.numbers = new NumbersPanel(this);
    new ResizeObserver(() => {
      const small = this.canvas.getBoundingClientRect().width < kReadableWidth;
      document.documentElement.classList.toggle('small-screen', small);
    }).observe(this.canvas);
    const q = new URLSearchParams(location.search);
    this.controls.fromQuery(q);
    this.numbers.fromQuery(q);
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

  start(name) {
    if (!this.button(name)) {
      this.setStatus(`no program called '${name}'`);
      return null;
    }
    this.waiting = null;
    this.captures.stopRecording();
    if (this.run) this.run.abandon();
    this.captured.clear();
    this.markPicked(name);
    const run = new Run(this, name,
                        { aspect: this.controls.aspect(), fps: this.controls.fps(), sets: this.numbers.args(name) });
    this.run = run;
    this.controls.runStarted();
    this.screen.clear();
    this.text.hidden = true;
    this.el('stop').disabled = false;
    this.setStatus(`${name}: loading…`);
    this.canvas.focus({ preventScroll: true });
    run.start().catch((e) => { if (!run.dead) this.setStatus(`${name} failed: ${e}`); });
    return run;
  }

  // --- What the run tells the page ---

  programStarted(run, name) {
    if (run !== this.run) return;
    this.numbers.runStarted(run);
    if (document.documentElement.classList.contains('touch')) {
      this.setStatus(`${name} is running. A tap on the screen is the Space bar; the keys by it give Enter, Space and Esc.`);
    } else {
      this.setStatus(`${name} is running. The screen has the keyboard while it is outlined.`);
    }
  }

  runEnded(run) {
    if (run !== this.run) return;
    this.captures.stopRecording();
    this.el('stop').disabled = true;
    this.showRate(run);
    // A run that failed (a setting of the address it refused) keeps saying why.
    const why = run.exitCode !== 0 && run.lastMessage ? `: ${run.lastMessage}` : '';
    this.setStatus(`${run.name} ended with exit code ${run.exitCode}${why}. Pick a program to run it again.`);
  }

  frameCompleted(number, pixels) {
    this.captures.frameCompleted();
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
      numbers: this.numbers.state(),
    };
  }

  textRows() { return this.run ? this.run.textRows() : []; }
}
