// The worker glue: loads the module, whose main starts on the processor (a worker of its
// own), and gives the page the calls it makes on the devices from its own thread.

let script = null;

// The module's script defines createDamen; it is loaded once for every instance.
function loadScript() {
  if (!script) {
    script = new Promise((resolve, reject) => {
      const tag = document.createElement('script');
      tag.src = new URL('damen.js', import.meta.url).href;
      tag.onload = () => resolve(globalThis.createDamen);
      tag.onerror = () => reject(new Error('damen.js fehlt'));
      document.head.append(tag);
    });
  }
  return script;
}

/// The page's query as the program's command line: `?speed=max&no-mouse` is
/// `--speed max --no-mouse`.
export function argumentsOf(search) {
  const args = [];
  for (const [name, value] of new URLSearchParams(search)) {
    args.push(`--${name}`);
    if (value !== '') args.push(value);
  }
  return args;
}

export class Machine {
  /// Starts the program with `args`; `onChange` is called on the page's thread whenever
  /// the screen, the LEDs or the program's state may have changed.
  static async start(args, onChange) {
    const createDamen = await loadScript();
    const machine = new Machine();
    machine.module = await createDamen({
      arguments: args,
      onDamenChange: onChange,
      // `?report`: the report instead of the screen.
      onDamenReport: (bytes) => { machine.report = new TextDecoder().decode(bytes); },
      printErr: (text) => console.warn(text),
    });
    return machine;
  }

  /// The PSF font file (plain bytes); false when it is none.
  setFont(bytes) {
    const m = this.module;
    const at = m._damen_buffer(bytes.length);
    m.HEAPU8.set(bytes, at);
    return m._damen_font(at, bytes.length) === 0;
  }

  /// Brings the screen up to date at `now` (ms); the changed part as
  /// {left, top, width, height, rgba}, or null when nothing looks different.
  frame(now) {
    const m = this.module;
    const pixels = this.ending ? m._damen_end_frame(now) : m._damen_frame(now);
    if (pixels === 0) return null;
    const d = new Int32Array(m.HEAPU8.buffer, m._damen_changed(), 4);
    const at = m._damen_rgba();
    return {
      left: d[0], top: d[1], width: d[2] - d[0], height: d[3] - d[1],
      // Copied out: ImageData takes no shared memory.
      rgba: new Uint8ClampedArray(m.HEAPU8.subarray(at, at + pixels * 4)),
    };
  }

  /// Milliseconds until blinking alone changes the screen; -1 for never.
  blinkTimeout(now) { return this.module._damen_blink_timeout(now); }

  /// Whether the command line asks for typed characters instead of physical keys.
  characterKeys(args) {
    const m = this.module;
    const bytes = new TextEncoder().encode(args.join('\n'));
    const at = m._damen_buffer(bytes.length + 1);
    m.HEAPU8.set(bytes, at);
    m.HEAPU8[at + bytes.length] = 0;
    return m._damen_character_keys(at) !== 0;
  }

  /// A physical key (its USB usage number) went down, again by auto-repeat, or up; what
  /// the page does besides (0 nothing, 1 full screen, 2 screenshot).
  key(usage, pressed, repeat) {
    return this.module._damen_key(usage, pressed ? 1 : 0, repeat ? 1 : 0);
  }
  /// Characters mode: a key that types no character.
  characterModeKey(usage, pressed, repeat) {
    return this.module._damen_character_mode_key(usage, pressed ? 1 : 0, repeat ? 1 : 0);
  }
  /// Characters mode: one typed character (a Unicode code point).
  text(codePoint) { this.module._damen_text(codePoint); }
  /// Lets go of every key still held.
  releaseAll() { this.module._damen_release_all(); }

  /// The mouse over pixel (x, y) of the 720×400 screen. A click's reports wait until the
  /// program has seen the one before (a press and release between two of its looks
  /// would be lost); while any wait they are passed on every millisecond.
  mouse(x, y, buttons) {
    if (this.module._damen_mouse(x, y, buttons)) this.passMouseSoon();
  }
  passMouseSoon() {
    if (this.mouseTimer) return;
    this.mouseTimer = setTimeout(() => {
      this.mouseTimer = 0;
      if (this.module._damen_mouse_pass()) this.passMouseSoon();
    }, 1);
  }

  /// From now on the screen stays as the program last showed it before it ended.
  freeze() { this.ending = true; }

  /// null while the program runs; then {code, text}: its exit code, and what it wrote or
  /// the line that ended it.
  ended() {
    const m = this.module;
    const code = m._damen_exit_code();
    if (code < 0) return null;
    const output = this.report ??
                   m.UTF8ToString(m._damen_output(), m._damen_output_length());
    const message = m.UTF8ToString(m._damen_message());
    return { code, text: [output.trimEnd(), message].filter((t) => t).join('\n') };
  }

  leds() { return this.module._damen_leds(); }

  /// Whether the screen shown says the search is complete.
  finished() { return this.module._damen_finished() !== 0; }

  /// What the canvas shows, in the form of the native screenshot's "Screen" text: video
  /// memory as hex, then " cursor V OFFSET START END blink B C".
  shownScreen() {
    const m = this.module;
    return m.UTF8ToString(m._damen_shown_screen());
  }
}

let report = null;

/// The report file, the bytes `damen --report` writes: a second instance of the module
/// runs the search into it, then its workers go. Made once.
export function reportBytes() {
  if (!report) {
    report = (async () => {
      const createDamen = await loadScript();
      let done;
      const bytes = new Promise((resolve) => { done = resolve; });
      const module = await createDamen({
        arguments: ['--report'],
        onDamenReport: (b) => done(b),
        onDamenChange: () => {},
      });
      const result = await bytes;
      module.PThread.terminateAllThreads();
      return result;
    })();
  }
  return report;
}
