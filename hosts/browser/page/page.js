// The page and its controls: starts the machine with the query's command line, shows its
// screen, takes the keys, the mouse and touches, offers full screen, the screenshot and
// the report, and shows the end.

import { Machine, argumentsOf, reportBytes } from './machine.js';
import { Display } from './display.js';
import { kTouchKeys, kUsage, buttonsOf, screenPixel, typedCharacter } from './input.js';

const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const notice = document.getElementById('notice');
const keyLine = document.getElementById('keyline');
const fullScreenButton = document.getElementById('fullscreen');
const screenshotButton = document.getElementById('screenshot');
const reportButton = document.getElementById('report');
const touchKeys = document.getElementById('touchkeys');

// What the keys do besides reaching the PC (the machine's key mapper says).
const kActionFullScreen = 1;
const kActionScreenshot = 2;

// For the tests and the benchmark: what the page did, where a person would look.
const hooks = { downloads: [], drawn: [], keys: [] };
window.damen = hooks;

// A static host that cannot send the isolation headers: the service worker adds them,
// after one reload.
async function ensureIsolation() {
  if (globalThis.crossOriginIsolated) return true;
  if (!('serviceWorker' in navigator)) return false;
  const tried = sessionStorage.getItem('damen-isolation');
  if (tried) return false;
  sessionStorage.setItem('damen-isolation', '1');
  await navigator.serviceWorker.register(new URL('sw.js', import.meta.url));
  await navigator.serviceWorker.ready;
  location.reload();
  return new Promise(() => {});
}

async function fontBytes() {
  const response = await fetch(new URL('font.psf.gz', import.meta.url));
  if (!response.ok) throw new Error(`Schrift: ${response.status}`);
  const plain = response.body.pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(plain).arrayBuffer());
}

function stamp(date) {
  const two = (n) => String(n).padStart(2, '0');
  return `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}-` +
         `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`;
}

function download(name, blob, screen) {
  hooks.downloads.push({ name, blob, screen });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

function titleFor(leds) {
  let title = 'damen';
  if (leds & 0x02) title += ' · Num';
  if (leds & 0x04) title += ' · Feststell';
  if (leds & 0x01) title += ' · Rollen';
  return title;
}

async function main() {
  if (!await ensureIsolation()) {
    notice.textContent = 'Diese Seite braucht einen Browser mit SharedArrayBuffer ' +
                         '(cross-origin isolation).';
    return;
  }
  const args = argumentsOf(location.search);
  let machine = null;
  let display = null;
  let ended = false;
  const [started, font] = await Promise.all([
    Machine.start(args, () => changed()),
    fontBytes(),
  ]);
  machine = started;
  if (!machine.setFont(font)) throw new Error('Schrift: keine PSF-Schrift');
  display = new Display(canvas, machine);
  display.onDrawn = (at) => {
    if (hooks.drawn.length < 100_000) hooks.drawn.push(at);
  };
  hooks.machine = machine;
  hooks.display = display;
  const characterKeys = machine.characterKeys(args);

  // In Chromium the keyboard lock lets Escape reach the program in full screen.
  const lockable = 'keyboard' in navigator && 'lock' in navigator.keyboard;
  hooks.keyboardLock = lockable;
  keyLine.textContent = [
    characterKeys ? 'Tasten: die Zeichen Ihrer Belegung'
                  : 'Tasten: die des PC mit deutscher Belegung (Z und Y getauscht, Ö Ä Ü)',
    'Strg+C: Pause', 'Alt+Eingabe: Vollbild', 'Strg+F12: Bildschirmfoto',
    'Strg+W, Strg+T, Strg+N nimmt der Browser selbst',
    lockable ? 'im Vollbild erreicht Escape das Programm (lange gedrückt verlässt es das Vollbild)'
             : 'im Vollbild verlässt Escape hier das Vollbild und erreicht das Programm nicht',
  ].join(' · ');

  const fit = () => display.fit(stage.clientWidth, stage.clientHeight);
  new ResizeObserver(fit).observe(stage);
  fit();

  function changed() {
    if (!display) return;
    // The frame first: it tells the machine that the page has looked, so that what
    // changes from then on (the end among it) wakes the page again.
    display.update();
    const end = machine.ended();
    if (end) {
      machine.freeze();
      display.update();
    }
    if (canvas.hidden && !end) {
      canvas.hidden = false;
      notice.textContent = '';
      hooks.ready = performance.now();
    }
    const title = titleFor(machine.leds());
    if (document.title !== title) document.title = title;
    if (reportButton.hidden && machine.finished()) {
      reportButton.hidden = false;
      hooks.finished = performance.now();
    }
    if (end && !ended) showEnd(end);
  }

  function showEnd(end) {
    ended = true;
    hooks.ended = end;
    if (canvas.hidden) {
      // Ended before its screen came up (a bad query, no mouse): what it said instead.
      notice.textContent = end.text;
      return;
    }
    stage.classList.add('ended');
    notice.textContent = end.text ? `${end.text}\n\nProgramm beendet\n` : 'Programm beendet\n';
    const again = document.createElement('button');
    again.type = 'button';
    again.textContent = 'Neu starten';
    again.onclick = () => location.reload();
    notice.append(again);
  }

  // ---- full screen
  async function toggleFullScreen() {
    if (document.fullscreenElement) {
      await document.exitFullscreen();
      return;
    }
    await document.documentElement.requestFullscreen();
    if (lockable) {
      try {
        await navigator.keyboard.lock(['Escape']);
        hooks.keyboardLocked = true;
      } catch {
        hooks.keyboardLocked = false;
      }
    }
  }
  document.addEventListener('fullscreenchange', () => {
    fullScreenButton.textContent = document.fullscreenElement ? 'Vollbild verlassen'
                                                              : 'Vollbild';
    if (!document.fullscreenElement && lockable) navigator.keyboard.unlock();
    fit();
  });
  fullScreenButton.onclick = () => toggleFullScreen().catch(() => {});

  // ---- screenshot and report
  function screenshot() {
    const name = `damen-${stamp(new Date())}.png`;
    const screen = machine.shownScreen();
    canvas.toBlob((blob) => download(name, blob, screen), 'image/png');
  }
  screenshotButton.onclick = screenshot;
  reportButton.onclick = async () => {
    reportButton.disabled = true;
    try {
      const bytes = await reportBytes();
      download('damen-bericht.txt', new Blob([bytes], { type: 'text/plain;charset=utf-8' }));
    } finally {
      reportButton.disabled = false;
    }
  };

  function act(action) {
    if (action === kActionFullScreen) toggleFullScreen().catch(() => {});
    if (action === kActionScreenshot) screenshot();
  }

  // ---- keys
  function onKey(event) {
    if (ended) return;
    const pressed = event.type === 'keydown';
    if (pressed) hooks.keys.push({ code: event.code, at: event.timeStamp });
    if (characterKeys && pressed) {
      const ch = typedCharacter(event);
      if (ch !== null) {
        event.preventDefault();
        machine.text(ch);
        return;
      }
    }
    const usage = kUsage.get(event.code);
    if (usage === undefined) return;
    event.preventDefault();
    act(characterKeys ? machine.characterModeKey(usage, pressed, event.repeat)
                      : machine.key(usage, pressed, event.repeat));
  }
  document.addEventListener('keydown', onKey);
  document.addEventListener('keyup', onKey);
  // Keys held when the page loses the keyboard are let go on the PC too.
  window.addEventListener('blur', () => machine.releaseAll());
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) machine.releaseAll();
  });

  // ---- mouse and touch
  // A touch is the left button: a tap a quick click, which the machine's gate keeps
  // (machine.mouse), a drag a drag.
  function onPointer(event) {
    if (ended) return;
    event.preventDefault();
    if (event.type === 'pointerdown') canvas.setPointerCapture(event.pointerId);
    const at = screenPixel(event.clientX, event.clientY, canvas.getBoundingClientRect());
    const buttons = event.type === 'pointercancel' ? 0 : buttonsOf(event);
    if (event.pointerType === 'touch') touchKeys.classList.add('shown');
    machine.mouse(at.x, at.y, buttons);
  }
  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
    canvas.addEventListener(type, onPointer);
  }
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  for (const [label, usage] of kTouchKeys) {
    const key = document.createElement('button');
    key.type = 'button';
    key.textContent = label;
    key.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      machine.key(usage, true, false);
      machine.key(usage, false, false);
    });
    touchKeys.append(key);
  }
  if (matchMedia('(pointer: coarse)').matches) touchKeys.classList.add('shown');

  changed();
}

main().catch((error) => {
  notice.textContent = `Fehler: ${error.message}`;
  console.error(error);
});
