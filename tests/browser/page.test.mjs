// The page in a real browser, as a user meets it: the screen's pixels against the
// native renderer's, keys, the mouse and touches, the pace, the end, the downloads, the
// query's errors. Runs in Chromium or Firefox (DAMEN_BROWSER); see harness.mjs.

import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import * as h from './harness.mjs';

const kDone = '100% Prozent berechnet...(Programm mit [ESC] beenden !)';
const kPaused = 'Program mit [ESC] beenden/[RETURN] fortsetzen';
const kRunning = 'mit [ESC] abbrechen';

const percentOf = (rows) => Number((/(\d+)% Prozent/.exec(rows[0]) || [])[1]);
const reportLines = () => h.runNative(['--report']).stdout.toString().trimEnd().split('\n');

let suite;
before(async () => { suite = await h.startSuite(); });
after(async () => { await suite.close(); });

async function finished(query = '') {
  const page = await h.open(suite, `?speed=max${query}`);
  await h.waitForScreen(page, (rows) => rows[0].includes(kDone));
  return page;
}

function assertNativePixels(screen) {
  const native = h.nativePixels(screen.text);
  assert.equal(screen.rgba.length, 720 * 400 * 4);
  assert.equal(h.firstDifference(screen.rgba, native), null,
               `the canvas differs from the native renderer:\n${screen.rows.join('\n')}`);
}

describe(`the screen (${h.which})`, () => {
  test('the first screen is the native renderer\'s pixels for the same video memory',
       async () => {
    const page = await h.open(suite, '');
    const screen = await h.waitForScreen(page, (rows) => rows[0].includes('Prozent'));
    assertNativePixels(screen);
    assert.deepEqual(page.errors, []);
    await page.closeAll();
  });

  test('the finished screen is the native renderer\'s pixels', async () => {
    const page = await finished();
    assertNativePixels(await h.screenOf(page));
    await page.closeAll();
  });

  test('the canvas is scaled by whole device pixels, unsmoothed, centred on black',
       async () => {
    for (const [width, height, scale] of [[800, 520, 1], [1600, 900, 2], [2300, 1300, 3]]) {
      const page = await h.open(suite, '?speed=max', { width, height });
      const got = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const r = canvas.getBoundingClientRect();
        const stage = document.getElementById('stage').getBoundingClientRect();
        return {
          width: r.width * devicePixelRatio, height: r.height * devicePixelRatio,
          centre: [r.left + r.width / 2 - (stage.left + stage.width / 2),
                   r.top + r.height / 2 - (stage.top + stage.height / 2)],
          rendering: getComputedStyle(canvas).imageRendering,
          background: getComputedStyle(document.body).backgroundColor,
        };
      });
      assert.deepEqual([got.width, got.height], [720 * scale, 400 * scale], `${width}×${height}`);
      assert.ok(Math.abs(got.centre[0]) <= 1 && Math.abs(got.centre[1]) <= 1, `${got.centre}`);
      assert.match(got.rendering, /pixelated|crisp-edges/);
      assert.equal(got.background, 'rgb(0, 0, 0)');
      await page.closeAll();
    }
  });
});

describe(`keys (${h.which})`, () => {
  test('Page Down, End and the cursor keys move through the report', async () => {
    const lines = reportLines();
    const page = await finished();
    for (const [key, at] of [['PageDown', [22, 0]], ['End', [22, lines[22].length]],
                             ['ArrowLeft', [22, lines[22].length - 1]], ['Home', [22, 0]],
                             ['ArrowDown', [23, 0]], ['ArrowUp', [22, 0]],
                             ['PageUp', [0, 0]]]) {
      await page.keyboard.press(key);
      await h.waitForScreen(page, (rows) => String(h.indicatorOf(rows)) === String(at));
    }
    await page.closeAll();
  });

  test('the page takes every key it maps: F5, Tab and Backspace stay with the PC',
       async () => {
    const page = await finished();
    await page.evaluate(() => {
      window.taken = [];
      window.addEventListener('keydown', (e) => window.taken.push([e.code, e.defaultPrevented]));
      window.marker = 'still here';
    });
    for (const key of ['F5', 'Tab', 'Backspace']) await page.keyboard.press(key);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.evaluate(() => window.marker), 'still here');
    assert.deepEqual(await page.evaluate(() => window.taken),
                     [['F5', true], ['Tab', true], ['Backspace', true]]);
    await page.closeAll();
  });

  test('the lock keys light the LEDs, which the title shows', async () => {
    const page = await finished();
    assert.equal(await page.title(), 'damen');
    // Firefox's driver knows no lock keys: there their events, as the browser sends them.
    const press = (code) => h.which === 'chromium' ? page.keyboard.press(code) : page.evaluate(
      (c) => {
        for (const type of ['keydown', 'keyup']) {
          document.dispatchEvent(new KeyboardEvent(type, { code: c, key: c, bubbles: true }));
        }
      }, code);
    await press('CapsLock');
    await page.waitForFunction(() => document.title === 'damen · Feststell');
    await press('NumLock');
    await page.waitForFunction(() => document.title === 'damen · Num · Feststell');
    await press('CapsLock');
    await page.waitForFunction(() => document.title === 'damen · Num');
    await page.closeAll();
  });

  test('typed keys reach the program as physical keys and, with ?keys=characters, as the '
       + 'characters typed', async () => {
    // The report's pane moves its cursor a column for every character it is typed; the
    // characters themselves it does not keep.
    for (const [query, line] of [['', /^Tasten: die des PC mit deutscher Belegung/],
                                 ['&keys=characters', /^Tasten: die Zeichen Ihrer Belegung/]]) {
      const page = await finished(query);
      assert.match(await page.$eval('#keyline', (e) => e.textContent), line);
      await page.keyboard.press('PageDown');
      await h.waitForScreen(page, (rows) => String(h.indicatorOf(rows)) === '22,0');
      await page.keyboard.type('zy#');
      await h.waitForScreen(page, (rows) => String(h.indicatorOf(rows)) === '22,3');
      await page.closeAll();
    }
  });

  test('Escape pauses and Return resumes the search at the default pace', async () => {
    const page = await h.open(suite, '');
    await h.waitForScreen(page, (rows) => percentOf(rows) >= 3);
    await page.keyboard.press('Escape');
    const paused = await h.waitForScreen(page, (rows) => rows[0].includes(kPaused));
    await new Promise((resolve) => setTimeout(resolve, 600));
    assert.equal(percentOf((await h.screenOf(page)).rows), percentOf(paused.rows));
    await page.keyboard.press('Enter');
    await h.waitForScreen(page, (rows) => rows[0].includes(kRunning) &&
                                          percentOf(rows) > percentOf(paused.rows));
    await page.closeAll();
  });

  test('Escape after completion ends: the last screen stays, dimmed, with a new start',
       async () => {
    const page = await finished();
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.damen.ended);
    const end = await page.evaluate(() => ({
      ended: window.damen.ended,
      notice: document.getElementById('notice').textContent,
      dimmed: getComputedStyle(document.getElementById('screen')).filter,
    }));
    assert.equal(end.ended.code, 0);
    assert.match(end.notice, /Programm beendet/);
    assert.notEqual(end.dimmed, 'none');
    const screen = await h.screenOf(page);
    assert.ok(screen.rows[0].includes(kDone), screen.rows.join('\n'));
    await Promise.all([page.waitForNavigation(), page.click('#notice button')]);
    await page.waitForFunction(() => window.damen && window.damen.ready, { timeout: 15_000 });
    await page.closeAll();
  });

  test('the end always shows, however it falls between the page\'s frames', async () => {
    // The end comes right after the screen's last change: the page must not take the
    // wake-up of the one for the other.
    for (let i = 0; i < 10; i++) {
      const page = await finished();
      await new Promise((resolve) => setTimeout(resolve, (i * 37) % 150));
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => window.damen.ended, { timeout: 5000 });
      await page.closeAll();
    }
  });

  test('Ctrl+C plays the Pause key: the search ends at once', async () => {
    const page = await h.open(suite, '');
    await h.waitForScreen(page, (rows) => percentOf(rows) >= 2);
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.damen.ended, { timeout: 5000 });
    const screen = await h.screenOf(page);
    assert.ok(percentOf(screen.rows) < 100, screen.rows[0]);
    await page.closeAll();
  });
});

describe(`the mouse and touches (${h.which})`, () => {
  test('dragging the title moves the window', async () => {
    const page = await finished();
    await h.drag(page, [1, 30], [5, 40]);
    await h.waitForScreen(page, (rows) => {
      const f = h.frameOf(rows);
      return f && f.top === 5 && f.left === 10;
    });
    await page.closeAll();
  });

  test('the corner resizes, a right click on the title zooms and restores', async () => {
    const page = await finished();
    const frameIs = (want) => (rows) => JSON.stringify(h.frameOf(rows)) === JSON.stringify(want);
    await h.drag(page, [24, 79], [15, 50]);
    await h.waitForScreen(page, frameIs({ top: 1, left: 0, bottom: 15, right: 50 }));
    await h.click(page, [1, 20], 'right');
    await h.waitForScreen(page, frameIs({ top: 1, left: 0, bottom: 24, right: 79 }));
    await h.click(page, [1, 20], 'right');
    await h.waitForScreen(page, frameIs({ top: 1, left: 0, bottom: 15, right: 50 }));
    // No context menu over the canvas: the page takes the right button.
    const taken = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      return !document.getElementById('screen').dispatchEvent(event);
    });
    assert.ok(taken);
    await page.closeAll();
  });

  test('dragging the thumb scrolls to the end', async () => {
    const last = reportLines().length - 1;
    const page = await finished();
    await h.drag(page, [3, 79], [22, 79]);
    await h.waitForScreen(page, (rows) => String(h.indicatorOf(rows)) === `${last},0`);
    await page.closeAll();
  });

  test('quick clicks, press and release at once, are never lost', async () => {
    const page = await finished();
    const arrow = await h.cellPoint(page, 23, 79);
    await page.mouse.move(arrow.x, arrow.y);
    await new Promise((resolve) => setTimeout(resolve, 50));
    // Each click a line at least; a press the program holds across its repeat pulse
    // scrolls one more, as a held arrow does.
    for (let i = 0; i < 3; i++) await page.mouse.click(arrow.x, arrow.y);
    await h.waitForScreen(page, (rows) => h.indicatorOf(rows)[0] >= 3);
    await page.closeAll();
  });

  test('a tap is a left click, a touch drag a left drag, and the touch row has keys',
       async () => {
    const page = await finished();
    // A quick tap: touch and lift at once.
    const arrow = await h.cellPoint(page, 23, 79);
    await page.touchscreen.tap(arrow.x, arrow.y);
    await h.waitForScreen(page, (rows) => h.indicatorOf(rows)[0] > 0);
    assert.ok(await page.evaluate(() =>
      document.getElementById('touchkeys').classList.contains('shown')));
    const [pageDown] = await page.$$('xpath/.//div[@id="touchkeys"]/button[text()="Bild↓"]');
    const box = await pageDown.boundingBox();
    const line = h.indicatorOf((await h.screenOf(page)).rows)[0];
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await h.waitForScreen(page, (rows) => h.indicatorOf(rows)[0] === line + 22);
    await h.touchDrag(page, [1, 30], [5, 40]);
    await h.waitForScreen(page, (rows) => {
      const f = h.frameOf(rows);
      return f && f.top === 5 && f.left === 10;
    });
    await page.closeAll();
  });
});

describe(`downloads (${h.which})`, () => {
  test('the report is the bytes of damen --report', async () => {
    const page = await finished();
    await page.waitForFunction(() => !document.getElementById('report').hidden);
    await page.click('#report');
    const got = await h.downloadBytes(page, /^damen-bericht\.txt$/, 30_000);
    const native = h.runNative(['--report']);
    assert.equal(native.code, 0);
    assert.ok(got.bytes.equals(native.stdout), 'the report differs from damen --report');
    await page.closeAll();
  });

  test('Ctrl+F12 saves the screen as damen-DATE-TIME.png with the native pixels',
       async () => {
    const page = await finished();
    await page.keyboard.down('Control');
    await page.keyboard.press('F12');
    await page.keyboard.up('Control');
    const got = await h.downloadBytes(page, /^damen-\d{8}-\d{6}\.png$/);
    const screen = await page.evaluate(() => window.damen.downloads[0].screen);
    const png = h.decodePng(got.bytes);
    assert.deepEqual([png.width, png.height], [720, 400]);
    assert.ok(png.rgb.equals(h.nativePixels(screen)), 'the PNG differs from the native pixels');
    await page.closeAll();
  });
});

describe(`the command line (${h.which})`, () => {
  test('a bad query shows the parser\'s line instead of the screen', async () => {
    // The page is a graphical host as the window is, and the terminal's options do not
    // fit either: as when the program, without a terminal, chooses the window itself.
    const noTerminal = { DISPLAY: ':0', WAYLAND_DISPLAY: '' };
    for (const query of ['?speed=abc', '?colour=16', '?speed', '?no-mouse=1', '?colors=16']) {
      const args = [...new URLSearchParams(query)].flatMap(([n, v]) => v ? [`--${n}`, v]
                                                                       : [`--${n}`]);
      const native = h.runNative(args, noTerminal);
      assert.equal(native.code, 2, `damen ${args.join(' ')}`);
      const page = await h.open(suite, query);
      const got = await page.evaluate(() => ({
        ended: window.damen.ended,
        notice: document.getElementById('notice').textContent,
        canvas: document.getElementById('screen').hidden,
      }));
      assert.equal(got.ended.code, 2);
      assert.equal(got.notice, native.stderr.trimEnd(), query);
      assert.ok(got.canvas);
      await page.closeAll();
    }
  });

  test('no mouse: the program\'s own line, as damen --no-mouse writes it', async () => {
    const page = await h.open(suite, '?no-mouse');
    await page.waitForFunction(() => window.damen.ended);
    const notice = await page.evaluate(() => document.getElementById('notice').textContent);
    assert.match(notice, /^Es ist keine Maus installiert !!!/);
    await page.closeAll();
  });
});

describe(`the pace (${h.which})`, () => {
  test('a hidden tab keeps the pace', async () => {
    // About 4.2 s for the whole search at 4M placements a second.
    const page = await h.open(suite, '?speed=4M');
    const front = await page.browserContext().newPage();
    await front.bringToFront();
    await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 5000 });
    const since = await page.evaluate(() => window.damen.ready);
    await new Promise((resolve) => setTimeout(resolve, 2100));
    const at = await page.evaluate(() => performance.now());
    const screen = await h.screenOf(page);
    const percent = percentOf(screen.rows);
    const expected = 100 * (at - since) / 4200;
    assert.ok(Math.abs(percent - expected) < 15, `${percent}% after ${at - since} ms`);
    await page.closeAll();
  });
});

describe(`full screen (${h.which})`, () => {
  test('Alt+Return and the button; Escape reaches the program only where the page says so',
       async () => {
    const page = await h.open(suite, '');
    await h.waitForScreen(page, (rows) => percentOf(rows) >= 2);
    // Headless Chromium lets Escape through in full screen even without the keyboard
    // lock that a desktop Chromium needs: what the page asks for is watched.
    await page.evaluate(() => {
      window.lockedKeys = [];
      if (!navigator.keyboard) return;
      const lock = navigator.keyboard.lock.bind(navigator.keyboard);
      navigator.keyboard.lock = (keys) => {
        window.lockedKeys.push(...keys);
        return lock(keys);
      };
    });
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    const said = await page.evaluate(() => ({
      line: document.getElementById('keyline').textContent,
      lock: window.damen.keyboardLock,
    }));
    // Chromium has the keyboard lock; Firefox has none, and the page says what that means.
    assert.equal(said.lock, h.which === 'chromium');
    assert.match(said.line, said.lock ? /im Vollbild erreicht Escape das Programm/
                                      : /im Vollbild verlässt Escape hier das Vollbild/);
    if (said.lock) {
      await page.waitForFunction(() => window.lockedKeys.includes('Escape'));
    }
    await page.keyboard.press('Escape');
    if (said.lock) {
      await h.waitForScreen(page, (rows) => rows[0].includes(kPaused));
      assert.ok(await page.evaluate(() => document.fullscreenElement !== null));
      await page.click('#fullscreen');
    } else {
      await page.waitForFunction(() => document.fullscreenElement === null);
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.ok((await h.screenOf(page)).rows[0].includes(kRunning));
      await page.click('#fullscreen');
      await page.waitForFunction(() => document.fullscreenElement !== null);
      await page.click('#fullscreen');
    }
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.closeAll();
  });
});

describe(`a static host without the isolation headers (${h.which})`, () => {
  let plain;
  before(async () => { plain = await h.startSuite({ isolation: false }); });
  after(async () => { await plain.close(); });

  test('the service worker isolates the page after one reload, and it runs', async () => {
    const context = await plain.browser.createBrowserContext();
    const page = await context.newPage();
    await page.goto(`${plain.url}?speed=max`);
    // The first load registers the worker and reloads; the second is isolated.
    for (let i = 0; ; i++) {
      try {
        if (await page.evaluate(() => window.damen && window.damen.ready)) break;
      } catch {
        // The reload replaced the page while it was asked.
      }
      assert.ok(i < 300, 'the page did not come up');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.ok(await page.evaluate(() => crossOriginIsolated));
    await h.waitForScreen(page, (rows) => rows[0].includes(kDone));
    await context.close();
  });
});
