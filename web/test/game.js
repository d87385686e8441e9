// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for driving the web page: a static server on loopback, Chromium found on PATH, the
// game's trace read from the page, and scripted touches.
'use strict';
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');

// The game's script pixels are those of a 720 x 1280 portrait screen.
const SCRIPT_W = 720, SCRIPT_H = 1280;

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
                '.png': 'image/png' };

// Serves `dir` on 127.0.0.1 at a free port.
function serve(dir) {
  return new Promise((resolve) => {
    const server = http.createServer((req, res) => {
      const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      const file = path.join(dir, name.endsWith('/') ? name + 'index.html' : name);
      if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      fs.createReadStream(file).pipe(res);
    });
    server.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
}

// Chromium from CHROMIUM, else the one on PATH; WebGL 2 on its software renderer.
function launch() {
  let exe = process.env.CHROMIUM;
  if (!exe) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      try {
        exe = execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
        if (exe) break;
      } catch (e) { /* not this one */ }
    }
  }
  if (!exe) throw new Error('no chromium on PATH (set CHROMIUM to one)');
  return chromium.launch({
    executablePath: exe,
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic', '--autoplay-policy=no-user-gesture-required'],
  });
}

function matches(line, want) {
  let ev;
  try { ev = JSON.parse(line); } catch (e) { return false; }
  return Object.entries(want).every(([k, v]) => ev[k] === v);
}

// Waits for a trace event with the given fields; rejects after `ms`.
async function waitForTrace(page, want, ms = 30000) {
  const end = Date.now() + ms;
  let seen = 0;
  for (;;) {
    const lines = await page.evaluate((from) => window.ballchain.trace.slice(from), seen);
    for (const l of lines) if (matches(l, want)) return JSON.parse(l);
    seen += lines.length;
    if (Date.now() > end) throw new Error(`no trace event ${JSON.stringify(want)} in ${ms} ms`);
    await page.waitForTimeout(25);
  }
}

// Loads `url` (or waits on the page already loading) until a scene is up; returns the time
// from navigation to the first scene's first frame, in ms.
async function openGame(page, url) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (url) await page.goto(url);
  await page.waitForFunction(() => window.ballchain && window.ballchain.trace.length > 0,
                             null, { timeout: 60000 })
    .catch((e) => { throw new Error(`${e.message}; page errors: ${errors.join('; ')}`); });
  await waitForTrace(page, { event: 'scene' });
  // A frame or two for the menu to be drawn and its buttons laid out.
  await page.waitForTimeout(300);
  return page.evaluate(() => window.ballchain.firstScene);
}

function toPage(page, x, y) {
  const vp = page.viewportSize();
  return { x: x * vp.width / SCRIPT_W, y: y * vp.height / SCRIPT_H };
}

async function touch(page, type, x, y) {
  const cdp = page._ballchainCdp || (page._ballchainCdp = await page.context().newCDPSession(page));
  await cdp.send('Input.dispatchTouchEvent',
                 { type, touchPoints: type === 'touchEnd' ? [] : [{ ...toPage(page, x, y), id: 1 }] });
}

// A quick tap at script pixel [x, y].
async function tap(page, [x, y]) {
  await touch(page, 'touchStart', x, y);
  await page.waitForTimeout(60);
  await touch(page, 'touchEnd', x, y);
}

// Plays a script (`FRAME press X Y`, `FRAME move X Y`, `FRAME release`), each command as a touch
// on the canvas between the game's frames, so that the game reads it in its frame FRAME counted
// from the start of the next scene to load (called before what loads it). The page is opened
// with ?fixed: each frame is a 60th of a second of game time, as in the scripts.
async function playScript(page, text) {
  const cmds = [];
  let frames = 0;
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    const m = /^# frames: (\d+)/.exec(line);
    if (m) frames = Number(m[1]);
    if (!line || line.startsWith('#')) continue;
    const [f, cmd, sx, sy] = line.split(/\s+/);
    const at = sx === undefined ? null : toPage(page, Number(sx), Number(sy));
    cmds.push({ frame: Number(f), cmd, at });
  }
  await page.evaluate(({ cmds, frames }) => new Promise((resolve) => {
    const canvas = document.getElementById('canvas');
    const b = window.ballchain;
    const scenes = b.scenes;
    let start = null;
    let i = 0, at = { x: 0, y: 0 };
    const send = (type, p) => {
      const r = canvas.getBoundingClientRect();
      const touch = new Touch({ identifier: 1, target: canvas, clientX: r.left + p.x,
                                clientY: r.top + p.y, pageX: r.left + p.x, pageY: r.top + p.y });
      const down = type === 'touchend' ? [] : [touch];
      canvas.dispatchEvent(new TouchEvent(type, { touches: down, targetTouches: down,
                                                  changedTouches: [touch], bubbles: true,
                                                  cancelable: true }));
    };
    const before = Module.onFrame;
    Module.onFrame = () => {
      before();
      if (start === null) {
        if (b.scenes === scenes) return;  // not loaded yet
        start = b.sceneFrame;
      }
      const next = b.frames - start;  // the frame the game plays next
      for (; i < cmds.length && cmds[i].frame <= next; ++i) {
        const c = cmds[i];
        if (c.at) at = c.at;
        send(c.cmd === 'press' ? 'touchstart' : c.cmd === 'move' ? 'touchmove' : 'touchend', at);
      }
      if (i >= cmds.length && next >= frames) {
        Module.onFrame = before;
        resolve();
      }
    };
  }), { cmds, frames });
}

// Intervals between the game's frames, as the page sees them end.
function frameTimes(page) {
  return {
    start: () => page.evaluate(() => {
      const t = (window.ballchainFrames = { gaps: [], last: 0, on: true });
      const before = Module.onFrame;
      Module.onFrame = () => {
        before();
        const now = performance.now();
        if (t.on && t.last) t.gaps.push(now - t.last);
        t.last = now;
      };
    }),
    stop: () => page.evaluate(() => {
      const t = window.ballchainFrames;
      t.on = false;
      const g = t.gaps.slice().sort((a, b) => a - b);
      const at = (q) => g[Math.min(g.length - 1, Math.floor(q * g.length))];
      return { frames: g.length, p50: at(0.5), p99: at(0.99), max: g[g.length - 1] };
    }),
  };
}

module.exports = { serve, launch, openGame, playScript, tap, touch, waitForTrace, frameTimes };
