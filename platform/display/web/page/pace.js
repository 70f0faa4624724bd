// The frame rate: the program may compute frame n once the display refresh
// it waited for is n / fps seconds after the start of graphics. It then runs
// ahead by at most one frame, and after a stall (a hidden tab) it starts
// afresh rather than catch up.

// The longest the program computes before the browser gets its turn.
const kSliceMs = 12;

export class Pace {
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
