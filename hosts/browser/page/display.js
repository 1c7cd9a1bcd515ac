// The monitor: the machine's 720×400 pixels on a canvas, at the largest whole multiple
// of device pixels that fits, never smoothed. Only the part that changed is drawn, and
// only when the snapshot or a blink phase that shows has changed.

export const kWidth = 720;
export const kHeight = 400;

export class Display {
  constructor(canvas, machine) {
    this.canvas = canvas;
    // Drawn straight to the screen: a frame changes a few cells, and the compositor's
    // pass for each cost more than the drawing (about a core's percent at rest).
    this.context = canvas.getContext('2d', { alpha: false, desynchronized: true });
    this.machine = machine;
    this.blinkTimer = 0;
    this.frames = 0;
    this.lastDrawn = 0;  // performance.now() of the last frame that changed the canvas
    this.onDrawn = null;
  }

  /// The canvas's size on the page for a stage of this size (CSS pixels).
  fit(stageWidth, stageHeight) {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(stageWidth * ratio / kWidth,
                                                  stageHeight * ratio / kHeight)));
    this.canvas.style.width = `${kWidth * scale / ratio}px`;
    this.canvas.style.height = `${kHeight * scale / ratio}px`;
  }

  /// Draws what changed; called when the machine says so and when a blink phase is due.
  update() {
    clearTimeout(this.blinkTimer);
    const now = performance.now();
    const part = this.machine.frame(now);
    if (part) {
      this.context.putImageData(new ImageData(part.rgba, part.width, part.height),
                                part.left, part.top);
      this.frames += 1;
      this.lastDrawn = performance.now();
      if (this.onDrawn) this.onDrawn(this.lastDrawn);
    }
    const timeout = this.machine.blinkTimeout(now);
    if (timeout >= 0) this.blinkTimer = setTimeout(() => this.update(), timeout);
  }
}
