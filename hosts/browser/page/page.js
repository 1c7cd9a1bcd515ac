// The page and its controls: starts the machine with the query's command line, draws
// its screen, takes the keys, the mouse and touches, and shows the end.

import { Machine, argumentsOf } from './machine.js';
import { Display } from './display.js';

const stage = document.getElementById('stage');
const canvas = document.getElementById('screen');
const notice = document.getElementById('notice');

async function fontBytes() {
  const response = await fetch(new URL('font.psf.gz', import.meta.url));
  if (!response.ok) throw new Error(`Schrift: ${response.status}`);
  const plain = response.body.pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(plain).arrayBuffer());
}

async function main() {
  let display = null;
  let shown = false;
  const changed = () => {
    if (!display) return;
    const end = machine.ended();
    if (end) {
      showEnd(end);
      return;
    }
    display.update();
    if (!shown) {
      shown = true;
      canvas.hidden = false;
      notice.textContent = '';
    }
  };
  const [machine, font] = await Promise.all([
    Machine.start(argumentsOf(location.search), () => changed()),
    fontBytes(),
  ]);
  if (!machine.setFont(font)) throw new Error('Schrift: keine PSF-Schrift');
  display = new Display(canvas, machine);
  const fit = () => display.fit(stage.clientWidth, stage.clientHeight);
  new ResizeObserver(fit).observe(stage);
  fit();
  window.damen = { machine, display };
  changed();

  function showEnd(end) {
    display.update();
    if (!shown) {
      // Ended before the screen came up (a bad query, no mouse): its text instead.
      notice.textContent = end.text;
      return;
    }
    stage.classList.add('ended');
    notice.textContent = end.text ? `${end.text}\n\nProgramm beendet` : 'Programm beendet';
    const again = document.createElement('button');
    again.textContent = 'Neu starten';
    again.onclick = () => location.reload();
    notice.append('\n', again);
  }
}

main().catch((error) => {
  notice.textContent = `Fehler: ${error.message}`;
  console.error(error);
});
