// The page measured as a user feels it, in Debian's Chromium (and the pace in Firefox
// too), for the goals of the web build: page ready after navigation, what the site
// transfers, key to changed canvas, the paced search, and the renderer's CPU after
// completion and during the paced search; and Escape to the paused screen during the
// search. Anchors in the same run: an empty page from the same server (the floor of
// "ready"), the renderer's CPU with that empty page, and the native program in a terminal
// (program_bench, when built beside: its idle CPU, CPU during the paced search and key
// latencies). A plain script: each figure is one careful measurement.
//
//   build/test/bench/browser/page_bench     (or: node page_bench.mjs SITE)

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import puppeteer from '../../tests/browser/node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js';

const require = createRequire(import.meta.url);
const { serve } = require('../../tools/serve-web');

const site = process.argv[2] || process.env.DAMEN_SITE;
const kBrowsers = {
  chromium: { browser: 'chrome', executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] },
  firefox: { browser: 'firefox', executablePath: '/usr/bin/firefox-esr', args: [] },
};
const kTicks = 100;  // clock ticks a second in /proc/PID/stat (USER_HZ)
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

let allMet = true;
function report(what, value, unit, goal, below = true) {
  const met = goal === undefined || (below ? value < goal : value > goal);
  allMet &&= met;
  const goalText = goal === undefined ? '' : `(goal ${below ? '<' : '>'} ${goal} ${unit})`;
  console.log(`${what.padEnd(52)} ${value.toFixed(2).padStart(10)} ${unit.padEnd(6)} ${goalText}` +
              `${met ? '' : '  MISSED'}`);
}
const percentile = (values, p) => {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.round(p * (v.length - 1))];
};
const median = (values) => percentile(values, 0.5);

// ---- CPU of a browser's content processes, by thread, from /proc

function descendants(pid) {
  const children = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (parent === pid) children.push(Number(entry), ...descendants(Number(entry)));
    } catch { /* gone */ }
  }
  return children;
}

// Clock ticks of user and system time per thread of the page's renderer processes.
function threadTicks(browserPid) {
  const ticks = new Map();
  for (const pid of descendants(browserPid)) {
    let cmdline = '';
    try { cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch { continue; }
    if (!cmdline.includes('--type=renderer') && !cmdline.includes('-isForBrowser')) continue;
    let tasks = [];
    try { tasks = fs.readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        ticks.set(`${pid}/${tid}`, { pid, main: String(pid) === tid, name,
                                     ticks: Number(fields[11]) + Number(fields[12]) });
      } catch { /* gone */ }
    }
  }
  return ticks;
}

// Shares of a core over `seconds`: of the page's renderer (the content process whose
// threads include workers; any renderer when none has) its main thread, its workers and
// all its threads; and every content process together.
async function cpuOver(browserPid, seconds) {
  const before = threadTicks(browserPid);
  const from = performance.now();
  await pause(seconds * 1000);
  return shares(before, threadTicks(browserPid), (performance.now() - from) / 1000);
}

function shares(before, after, elapsed) {
  const withWorkers = new Set([...after.values()].filter((t) => /DedicatedWorker|DOM Worker/
    .test(t.name)).map((t) => t.pid));
  const share = { main: 0, workers: 0, renderer: 0, all: 0 };
  for (const [key, t] of after) {
    const used = (t.ticks - (before.get(key)?.ticks ?? 0)) / kTicks / elapsed * 100;
    share.all += used;
    if (withWorkers.size > 0 && !withWorkers.has(t.pid)) continue;
    share.renderer += used;
    if (t.main) share.main += used;
    if (/DedicatedWorker|DOM Worker/.test(t.name)) share.workers += used;
  }
  return share;
}

// ---- the page

// From now on the page notes when a frame first shows another position indicator than
// the one before the last key.
async function watchIndicator(page) {
  await page.evaluate(() => {
    const hooks = window.damen;
    const indicator = () => {
      const text = hooks.machine.shownScreen();
      let row = '';
      for (let c = 0; c < 80; c++) {
        row += String.fromCharCode(parseInt(text.slice((24 * 80 + c) * 4, (24 * 80 + c) * 4 + 2), 16));
      }
      return (/\[\d+:\d+\]/.exec(row) || [''])[0];
    };
    hooks.indicator = indicator;
    const drawn = hooks.display.onDrawn;
    hooks.display.onDrawn = (at) => {
      drawn(at);
      if (hooks.watch && !hooks.watch.at && indicator() !== hooks.watch.before) hooks.watch.at = at;
    };
  });
}

// Milliseconds from a key's event to the first frame that shows the indicator moved.
async function keyToIndicator(page, key) {
  await page.evaluate(() => {
    window.damen.keys.length = 0;
    window.damen.watch = { before: window.damen.indicator(), at: 0 };
  });
  await page.keyboard.press(key);
  await page.waitForFunction(() => window.damen.watch.at > 0, { timeout: 2000, polling: 20 });
  return page.evaluate(() => window.damen.watch.at - window.damen.keys[0].at);
}

async function launch(which) {
  const o = kBrowsers[which];
  return puppeteer.launch({ browser: o.browser, executablePath: o.executablePath,
                            headless: true, args: o.args });
}

async function ready(page) {
  await page.waitForFunction(() => window.damen && window.damen.ready, { timeout: 20_000 });
}

async function main() {
  const server = await serve(site, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  fs.writeFileSync(path.join(site, 'bench-empty.html'), '<!doctype html><title>leer</title>');
  try {
    // ---- transfer
    let gzipped = 0;
    let plain = 0;
    for (const file of fs.readdirSync(site)) {
      if (file === 'font.psf.gz' || file === 'bench-empty.html' || file === 'sw.js') continue;
      const bytes = fs.readFileSync(path.join(site, file));
      plain += bytes.length;
      gzipped += zlib.gzipSync(bytes, { level: 9 }).length;
    }
    report('transfer without the font, plain', plain / 1024, 'KiB');
    report('transfer without the font, gzipped', gzipped / 1024, 'KiB', 120);

    const browser = await launch('chromium');
    const pid = browser.process().pid;
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 520 });

    // ---- page ready after navigation (warm cache, as the second visit to a link is)
    const readies = [];
    const empties = [];
    await page.goto(url + '?speed=max');
    await ready(page);
    for (let i = 0; i < 15; i++) {
      await page.goto(url + 'bench-empty.html');
      empties.push(await page.evaluate(() => performance.now()));
      await page.goto(url + '?speed=max');
      await ready(page);
      readies.push(await page.evaluate(() => window.damen.ready));
    }
    report('empty page from the same server, median (anchor)', median(empties), 'ms');
    report('page ready after navigation, median', median(readies), 'ms', 150);
    report('page ready after navigation, slowest of 15', Math.max(...readies), 'ms');

    // ---- renderer CPU after completion
    await page.goto(url + 'bench-empty.html');
    const emptyCpu = await cpuOver(pid, 5);
    report('renderer CPU, empty page, every content process (anchor)', emptyCpu.all, '%');
    await page.goto(url + '?speed=max');
    await page.waitForFunction(() => window.damen.finished, { timeout: 20_000 });
    await pause(1000);
    const idle = await cpuOver(pid, 10);
    report('renderer CPU after completion, page thread', idle.main, '%');
    report('renderer CPU after completion, workers (the processor)', idle.workers, '%');
    report('renderer CPU after completion, the page\'s renderer', idle.renderer, '%', 1);
    report('renderer CPU after completion, every content process', idle.all, '%');

    // ---- key to changed canvas, at rest: Down and Up in turn, one at a time
    await watchIndicator(page);
    const latencies = [];
    for (let i = 0; i < 200; i++) {
      latencies.push(await keyToIndicator(page, i % 2 === 0 ? 'ArrowDown' : 'ArrowUp'));
      await pause(30 + (i * 7) % 23);
    }
    report('key to changed canvas, median', median(latencies), 'ms', 16);
    report('key to changed canvas, 99th percentile', percentile(latencies, 0.99), 'ms', 50);

    // ---- the paced search, with keys during it and the renderer's CPU meanwhile
    await page.goto(url);
    await ready(page);
    // The renderer's CPU with nobody at the page (the keys below are the harness's calls
    // into it too), then keys once the first solutions are in the window.
    const duringCpu = await cpuOver(pid, 6);
    await watchIndicator(page);
    const searchKeys = [];
    for (let i = 0; i < 40; i++) {
      searchKeys.push(await keyToIndicator(page, i % 2 === 0 ? 'ArrowDown' : 'ArrowUp'));
      await pause(60 + (i * 37) % 90);
    }
    await page.waitForFunction(() => window.damen.finished, { timeout: 40_000, polling: 50 });
    const search = await page.evaluate(() => window.damen.finished - window.damen.ready);
    report('key to changed canvas during the paced search, median', median(searchKeys), 'ms');
    report('renderer CPU during the paced search, page thread', duringCpu.main, '%');
    report('renderer CPU during the paced search, workers', duringCpu.workers, '%');
    report('renderer CPU during the paced search, the page\'s renderer', duringCpu.renderer,
           '%', 5);
    report('renderer CPU during the paced search, every content process', duringCpu.all, '%');
    report('the paced search, Chromium', search / 1000, 's');
    allMet &&= search >= 15000 && search <= 20000;

    // ---- Escape to the paused screen during the paced search: the first frame drawn
    // after the key whose progress line shows the pause
    const pauses = [];
    for (let i = 0; i < 10; i++) {
      await page.goto(url);
      await ready(page);
      await pause(300 + i * 37);
      await page.evaluate(() => {
        const hooks = window.damen;
        hooks.keys.length = 0;
        hooks.paused = 0;
        const drawn = hooks.display.onDrawn;
        hooks.display.onDrawn = (at) => {
          drawn(at);
          const text = hooks.machine.shownScreen();
          let row = '';
          for (let c = 0; c < 80; c++) row += String.fromCharCode(parseInt(text.slice(c * 4, c * 4 + 2), 16));
          if (!hooks.paused && row.includes('fortsetzen')) hooks.paused = at;
        };
      });
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.damen.paused > 0, { timeout: 2000 });
      pauses.push(await page.evaluate(() => window.damen.paused - window.damen.keys[0].at));
    }
    report('Escape to the paused screen, median', median(pauses), 'ms');
    report('Escape to the paused screen, slowest of 10', Math.max(...pauses), 'ms');
    await browser.close();

    // ---- the paced search in Firefox
    const firefox = await launch('firefox');
    const fpage = await firefox.newPage();
    await fpage.goto(url);
    await ready(fpage);
    await fpage.waitForFunction(() => window.damen.finished, { timeout: 40_000, polling: 50 });
    const fsearch = await fpage.evaluate(() => window.damen.finished - window.damen.ready);
    report('the paced search, Firefox', fsearch / 1000, 's');
    allMet &&= fsearch >= 15000 && fsearch <= 20000;
    await firefox.close();
  } finally {
    fs.rmSync(path.join(site, 'bench-empty.html'), { force: true });
    server.close();
  }
  // ---- the anchor: the native program under a pseudo-terminal
  const programBench = process.env.DAMEN_PROGRAM_BENCH;
  if (programBench && fs.existsSync(programBench)) {
    const run = spawnSync(programBench, [], { encoding: 'utf8' });
    for (const line of run.stdout.split('\n')) {
      if (/CPU share|latency|search done/.test(line)) console.log(`anchor, terminal: ${line}`);
    }
  }
  console.log(allMet ? 'all goals met' : 'some goals MISSED');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
