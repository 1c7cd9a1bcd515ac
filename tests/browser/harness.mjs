// The browser tests' harness: the site served on 127.0.0.1 by the same server as
// tools/serve-web, a real browser (Debian's Chromium or Firefox ESR) driven headless by
// puppeteer-core, and the page read as a person sees it: the canvas's pixels, and what
// the screen shows as text.
//
// Environment (set by CTest): DAMEN_SITE the site's folder, DAMEN_BROWSER chromium or
// firefox, DAMEN_BINARY the native program, DAMEN_RENDER the native renderer's tool,
// DAMEN_FONT the font file.

import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const require = createRequire(import.meta.url);
const { serve } = require('../../tools/serve-web');

export const kBrowsers = {
  chromium: { browser: 'chrome', executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] },
  firefox: { browser: 'firefox', executablePath: '/usr/bin/firefox-esr', args: [] },
};
export const which = process.env.DAMEN_BROWSER || 'chromium';
export const site = process.env.DAMEN_SITE;

// Code page 437 as the screen shows it.
const kCp437 =
  ' ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !"#$%&\'()*+,-./0123456789:;<=>?' +
  '@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ';

/// The "Screen" text (video memory as hex, cursor, blink) as rows of text.
export function rowsOf(screenText) {
  const rows = [];
  for (let r = 0; r < 25; r++) {
    let row = '';
    for (let c = 0; c < 80; c++) {
      const at = (r * 80 + c) * 4;
      row += kCp437[parseInt(screenText.slice(at, at + 2), 16)];
    }
    rows.push(row);
  }
  return rows;
}

/// The server and the browser for one test file; `close` stops both.
export async function startSuite({ isolation = true } = {}) {
  const server = await serve(site, 0, '127.0.0.1', { isolation });
  const options = kBrowsers[which];
  const browser = await puppeteer.launch({
    browser: options.browser,
    executablePath: options.executablePath,
    headless: true,
    args: options.args,
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    browser,
    url,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

/// A new page on the site with this query, once its screen is up (or it ended first).
export async function open(suite, query = '', { width = 800, height = 520 } = {}) {
  const context = await suite.browser.createBrowserContext();
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.setViewport({ width, height });
  await page.goto(suite.url + query);
  await page.waitForFunction(() => window.damen && (window.damen.ready || window.damen.ended),
                             { timeout: 15_000 });
  page.closeAll = () => context.close();
  return page;
}

/// What the screen shows now: its rows, the "Screen" text, and the canvas's pixels as
/// RGBA, all taken at one moment.
export async function screenOf(page) {
  const shot = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return { text: window.damen.machine.shownScreen(), rgba: btoa(binary) };
  });
  return { text: shot.text, rows: rowsOf(shot.text), rgba: Buffer.from(shot.rgba, 'base64') };
}

/// What the screen shows now as rows of text (light: no pixels).
export async function rowsNow(page) {
  return rowsOf(await page.evaluate(() => window.damen.machine.shownScreen()));
}

/// Waits until `predicate(rows)` holds for the screen shown; returns that screen. The
/// page is asked for text only, so that asking often does not keep it busy.
export async function waitForScreen(page, predicate, timeout = 10_000) {
  const until = Date.now() + timeout;
  let screen;
  for (;;) {
    const rows = await rowsNow(page);
    if (predicate(rows)) {
      screen = await screenOf(page);
      if (predicate(screen.rows)) return screen;
      continue;
    }
    screen = { rows };
    if (Date.now() > until) {
      throw new Error(`the screen did not come:\n${screen.rows.join('\n')}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/// The native renderer's RGB pixels for the same video memory, cursor and blink.
export function nativePixels(screenText) {
  const font = zlib.gunzipSync(fs.readFileSync(process.env.DAMEN_FONT));
  const fontFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'damen-')), 'font.psf');
  fs.writeFileSync(fontFile, font);
  const run = spawnSync(process.env.DAMEN_RENDER, [fontFile], { input: screenText });
  fs.rmSync(path.dirname(fontFile), { recursive: true });
  if (run.status !== 0) throw new Error(`render: ${run.stderr}`);
  return run.stdout;
}

/// The first pixel where RGBA `rgba` and RGB `rgb` differ, or null.
export function firstDifference(rgba, rgb) {
  for (let i = 0, j = 0; j < rgb.length; i += 4, j += 3) {
    if (rgba[i] !== rgb[j] || rgba[i + 1] !== rgb[j + 1] || rgba[i + 2] !== rgb[j + 2]) {
      const pixel = j / 3;
      return { x: pixel % 720, y: Math.floor(pixel / 720) };
    }
  }
  return null;
}

/// The client point at the centre of screen cell (row, column).
export async function cellPoint(page, row, column) {
  const box = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };
  });
  return {
    x: box.left + (column * 9 + 4.5) * box.width / 720,
    y: box.top + (row * 16 + 8) * box.height / 400,
  };
}

// The program's pass looks at the mouse every 21.7 ms; a hand moves slower than that, and
// so do these, one cell at a time, as the terminal tests do.
const kStepMs = 30;
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/// The cells on the way from one cell to another, one step at a time.
function* cellsBetween([row, column], [toRow, toColumn]) {
  while (row !== toRow || column !== toColumn) {
    if (row !== toRow) row += toRow > row ? 1 : -1;
    if (column !== toColumn) column += toColumn > column ? 1 : -1;
    yield [row, column];
  }
}

/// A drag with the mouse (left button unless told) from one cell to another.
export async function drag(page, from, to, button = 'left') {
  const a = await cellPoint(page, ...from);
  await page.mouse.move(a.x, a.y);
  await pause(kStepMs);
  await page.mouse.down({ button });
  await pause(kStepMs);
  for (const cell of cellsBetween(from, to)) {
    const p = await cellPoint(page, ...cell);
    await page.mouse.move(p.x, p.y);
    await pause(kStepMs);
  }
  await page.mouse.up({ button });
  await pause(kStepMs);
}

/// A click on a cell.
export async function click(page, cell, button = 'left') {
  const p = await cellPoint(page, ...cell);
  await page.mouse.move(p.x, p.y);
  await pause(kStepMs);
  await page.mouse.down({ button });
  await pause(kStepMs);
  await page.mouse.up({ button });
  await pause(kStepMs);
}

/// A drag with a finger from one cell to another.
export async function touchDrag(page, from, to) {
  const a = await cellPoint(page, ...from);
  await page.touchscreen.touchStart(a.x, a.y);
  await pause(kStepMs);
  for (const cell of cellsBetween(from, to)) {
    const p = await cellPoint(page, ...cell);
    await page.touchscreen.touchMove(p.x, p.y);
    await pause(kStepMs);
  }
  await page.touchscreen.touchEnd();
  await pause(kStepMs);
}

/// The window's frame on the screen: top, left, bottom, right (from its corners and the
/// resize mark), or null.
export function frameOf(rows) {
  for (let r = 1; r < 25; r++) {
    const left = [...rows[r]].findIndex((ch) => ch === '╔' || ch === '┌');
    if (left < 0) continue;
    const top = [...rows[r]];
    const right = top.lastIndexOf(top[left] === '╔' ? '╗' : '┐');
    let bottom = -1;
    for (let y = r + 1; y < 25; y++) if ([...rows[y]][right] === '/') bottom = y;
    return { top: r, left, bottom, right };
  }
  return null;
}

/// The pane's position indicator "[line:column]" on the bottom frame row, or null.
export function indicatorOf(rows) {
  for (const row of rows) {
    const m = /\[(\d+):(\d+)\]/.exec(row);
    if (m) return [Number(m[1]), Number(m[2])];
  }
  return null;
}

/// The native program's run: its standard output (bytes) and error (text), exit code.
export function runNative(args, env = {}) {
  const run = spawnSync(process.env.DAMEN_BINARY, args,
                        { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  return { stdout: run.stdout, stderr: run.stderr.toString(), code: run.status };
}

/// The pixels of a PNG file (8-bit RGB or RGBA, not interlaced) as RGB.
export function decodePng(bytes) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('PNG: not 8-bit, or interlaced');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`PNG: colour type ${body[9]}`);
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 3);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const left = x >= channels ? line[x - channels] : 0;
      const up = previous[x];
      const upLeft = x >= channels ? previous[x - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      line[x] = (line[x] + predictor) & 0xFF;
    }
    for (let x = 0; x < width; x++) {
      line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
    }
    previous = line;
  }
  return { width, height, rgb: out };
}

/// The bytes of the page's download with this name pattern, once it is there.
export async function downloadBytes(page, pattern, timeout = 20_000) {
  await page.waitForFunction((source) => window.damen.downloads.some(
    (d) => new RegExp(source).test(d.name)), { timeout }, pattern.source);
  const got = await page.evaluate(async (source) => {
    const d = window.damen.downloads.find((x) => new RegExp(source).test(x.name));
    const bytes = new Uint8Array(await d.blob.arrayBuffer());
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return { name: d.name, bytes: btoa(binary) };
  }, pattern.source);
  return { name: got.name, bytes: Buffer.from(got.bytes, 'base64') };
}
