// tools/serve-web: the site on 127.0.0.1 with the headers that isolate the page, the
// types the browser needs, gzip where it is asked for, nothing outside the folder, and
// one line and code 2 for a bad port.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const tool = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../tools/serve-web');
const { serve } = require(tool);

let root;
let server;
let port;
before(async () => {
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'damen-site-'));
  fs.writeFileSync(path.join(root, 'index.html'), '<!doctype html><p>Seite</p>');
  fs.writeFileSync(path.join(root, 'damen.wasm'), Buffer.from([0, 0x61, 0x73, 0x6D, 1, 0, 0, 0]));
  fs.writeFileSync(path.join(root, 'font.psf.gz'), zlib.gzipSync(Buffer.from('psf')));
  fs.mkdirSync(path.join(root, 'sub'));
  server = await serve(root, 0);
  port = server.address().port;
});
after(() => {
  server.close();
  fs.rmSync(root, { recursive: true });
});

function get(target, headers = {}) {
  return new Promise((resolve, reject) => {
    // A raw path, as a client may send one: no normalising on the way.
    const request = http.request({ host: '127.0.0.1', port, path: target, headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    });
    request.on('error', reject);
    request.end();
  });
}

test('it listens on 127.0.0.1 only', () => {
  assert.equal(server.address().address, '127.0.0.1');
});

test('every answer has the isolation headers and the right type', async () => {
  for (const [target, type] of [['/', 'text/html; charset=utf-8'],
                                ['/damen.wasm', 'application/wasm'],
                                ['/font.psf.gz', 'application/octet-stream']]) {
    const r = await get(target);
    assert.equal(r.status, 200, target);
    assert.equal(r.headers['content-type'], type, target);
    assert.equal(r.headers['cross-origin-opener-policy'], 'same-origin', target);
    assert.equal(r.headers['cross-origin-embedder-policy'], 'require-corp', target);
  }
});

test('gzip where asked for, and never for the gzipped font', async () => {
  const html = await get('/', { 'Accept-Encoding': 'gzip' });
  assert.equal(html.headers['content-encoding'], 'gzip');
  assert.equal(zlib.gunzipSync(html.body).toString(), '<!doctype html><p>Seite</p>');
  const font = await get('/font.psf.gz', { 'Accept-Encoding': 'gzip' });
  assert.equal(font.headers['content-encoding'], undefined);
  assert.equal(zlib.gunzipSync(font.body).toString(), 'psf');
  assert.equal((await get('/')).headers['content-encoding'], undefined);
});

test('nothing outside the folder, nothing that is not there', async () => {
  for (const target of ['/../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd', '/sub/../../x',
                        '/..%2F..%2F..%2F..%2F..%2F..%2Fetc%2Fpasswd',
                        '/nope.js', '/sub/']) {
    const r = await get(target);
    assert.ok(r.status === 403 || r.status === 404, `${target}: ${r.status}`);
    assert.ok(!r.body.toString().includes('root:'), target);
  }
});

test('a bad port is one line on standard error and code 2', () => {
  for (const args of [['x'], ['70000'], ['-1'], ['80', '81']]) {
    const run = spawnSync(tool, args, { encoding: 'utf8' });
    assert.equal(run.status, 2, args.join(' '));
    assert.equal(run.stdout, '');
    assert.equal(run.stderr.trimEnd().split('\n').length, 1, run.stderr);
  }
});
