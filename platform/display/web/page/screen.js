// The canvas: the picture letterboxed at the screen's shape, each source
// pixel repeated a whole number of times, then smoothed over the remainder
// only (as the window draws it), so the picture stays crisp at any size.

const kShapes = { crt: [4, 3], square: [16, 10] };
const kWidth = 320, kHeight = 200, kPixels = kWidth * kHeight;

export class Screen {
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
