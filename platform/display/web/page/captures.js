// The screenshot and the recording of the screen, saved as downloads.

import { stampedName, download } from './files.js';

export class Captures {
  constructor(page) {
    this.page = page;
    this.recorder = null;
    this.recorded = 0;     // the program's frames since the recording began
    this.counter = null;   // the timer that shows their count
  }

  // While a recording runs, the count of the frames since it began shows
  // every second, when it grew (not while paused).
  frameCompleted() {
    if (this.recorder) this.recorded += 1;
  }

  startCount() {
    this.recorded = 0;
    let shown = 0;
    this.counter = setInterval(() => {
      if (this.recorded === shown) return;
      shown = this.recorded;
      this.page.notice(`recording: ${shown} ${shown === 1 ? 'frame' : 'frames'}`);
    }, 1000);
  }

  saveScreenshot() {
    const page = this.page, run = page.run;
    const png = run && run.screenshot();
    if (!png) {
      page.setStatus('no screenshot: the screen is in text mode');
      return;
    }
    const name = stampedName(run.name, '.png');
    download(new Blob([png], { type: 'image/png' }), name);
    page.setStatus(`screenshot saved to '${name}'`);
    page.notice(`screenshot saved: ${name}`);
  }

  // A recording under way ends (and is saved).
  stopRecording() {
    if (this.recorder) this.toggleRecording();
  }

  // A recording of the screen as it is shown, by the browser's own
  // MediaRecorder (WebM).
  toggleRecording() {
    const page = this.page, button = page.el('record');
    if (this.recorder) {
      const rec = this.recorder;
      this.recorder = null;
      clearInterval(this.counter);
      rec.stop();
      button.textContent = 'Record (WebM)';
      return;
    }
    if (!page.run || typeof MediaRecorder === 'undefined') {
      page.setStatus('cannot record: ' + (page.run ? 'this browser has no MediaRecorder' : 'no program is running'));
      return;
    }
    const type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm']
      .find((t) => MediaRecorder.isTypeSupported(t));
    const rec = new MediaRecorder(page.canvas.captureStream(), type ? { mimeType: type } : {});
    const chunks = [], name = stampedName(page.run.name, '.webm');
    rec.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data); };
    rec.onstop = () => {
      download(new Blob(chunks, { type: rec.mimeType || 'video/webm' }), name);
      page.setStatus(`recorded to '${name}'`);
      page.notice(`recording saved: ${name}`);
    };
    rec.start(1000);
    this.recorder = rec;
    this.startCount();
    button.textContent = 'Stop recording';
    page.setStatus(`recording to '${name}'`);
    page.notice(`recording: ${name}`);
  }
}
