// SPDX-License-Identifier: GPL-3.0-or-later
// The web page as a phone player meets it: headless Chromium with touch on a phone-sized screen,
// the shipped solutions played as touches at their pixels scaled to the page.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { serve, launch, openGame, playScript, tap, waitForTrace, frameTimes } = require('./game.js');

const web = path.resolve(__dirname, '../../build/web');
const solutions = path.resolve(__dirname, '../../assets/solutions');
const goldens = path.resolve(__dirname, '../../tests/golden');
const shots = process.env.BALLCHAIN_WEB_SHOTS || path.resolve(__dirname, '../../build/web-test');

test('the browser game', async (t) => {
  const server = await serve(web);
  const browser = await launch();
  fs.mkdirSync(shots, { recursive: true });
  t.after(async () => {
    await browser.close();
    server.close();
  });

  await t.test('level 1 is won with touch and level 2 stays open after a reload', async () => {
    const context = await browser.newContext(phone());
    const page = await context.newPage();
    const menuAt = await openGame(page, server.url + '?trace&fixed&nointro');
    console.log(`menu after ${menuAt.toFixed(0)} ms`);
    await page.screenshot({ path: path.join(shots, 'menu.png') });
    // Locked on a new player's first visit: shown so, and a tap on it starts nothing.
    await waitForTrace(page, { event: 'interactable', object: 'level2', value: false }, 2000);
    await tap(page, LEVEL_BUTTON[2]);
    await assert.rejects(waitForTrace(page, { event: 'scene', index: 2 }, 1500));
    const playing =
      playScript(page, fs.readFileSync(path.join(solutions, '01.script'), 'utf8'));
    await tap(page, LEVEL_BUTTON[1]);
    await waitForTrace(page, { event: 'scene', index: 1 });
    await playing;
    await waitForTrace(page, { event: 'store', key: 'gelinenLevel', value: 2 }, 15000);
    // The banner, then its "next level" button.
    await waitForTrace(page, { event: 'active', object: 'win', value: true }, 15000);
    await waitForTrace(page, { event: 'active', object: 'next', value: true }, 15000);
    await page.waitForTimeout(300);
    await page.screenshot({ path: path.join(shots, 'level-1-won.png') });
    // The same game as the desktop's: the level's shots, sounds and changes come in the frames
    // of its golden trace, counted from the scene's start.
    const trace = (await page.evaluate(() => window.ballchain.trace)).map((l) => JSON.parse(l));
    const golden = fs.readFileSync(path.join(goldens, 'level-01.trace.jsonl'), 'utf8').trim()
      .split('\n').map((l) => JSON.parse(l));
    assert.deepStrictEqual(played(trace.slice(trace.findIndex((e) => e.event === 'scene' &&
                                                              e.index === 1))), played(golden));
    await page.evaluate(() => window.ballchain.sync());

    await page.reload();
    await openGame(page, null);
    await page.screenshot({ path: path.join(shots, 'menu-after-reload.png') });
    await assert.rejects(
      waitForTrace(page, { event: 'interactable', object: 'level2', value: false }, 500));
    await tap(page, LEVEL_BUTTON[2]);
    await waitForTrace(page, { event: 'scene', index: 2 }, 5000);
    await context.close();
  });

  await t.test('level 5 is won without a frame stalling', async () => {
    const context = await browser.newContext(phone());
    const page = await context.newPage();
    await openGame(page, server.url + '?trace&fixed&nointro&stats&scene=5');
    const times = frameTimes(page);
    await times.start();
    // From the level's first frame, which Restart brings back: its target moves.
    const playing =
      playScript(page, fs.readFileSync(path.join(solutions, '05.script'), 'utf8'));
    await tap(page, RESTART_BUTTON);
    await playing;
    await waitForTrace(page, { event: 'active', object: 'win', value: true }, 10000);
    const { frames, p50, p99, max } = await times.stop();
    console.log(`level 5: ${frames} frames, p50 ${p50.toFixed(1)} ms, p99 ${p99.toFixed(1)} ms, ` +
                `longest ${max.toFixed(1)} ms`);
    const stats = await page.evaluate(() => window.ballchain.stats.slice(-1)[0]);
    if (stats) console.log(`level 5, the game's own: ${stats}`);
    await page.screenshot({ path: path.join(shots, 'level-5.png') });
    assert.ok(frames > 60, `only ${frames} frames came`);
    assert.ok(max <= 100, `a frame took ${max.toFixed(1)} ms`);
    await context.close();
  });
});

// What the player does and hears in a level, each at its frame from the level's start: the
// interface's and the adverts' events left out (the menu before it shifts them by a frame).
function played(events) {
  const start = events[0].frame;
  return events.filter((e) => ['shot', 'sound', 'active'].includes(e.event) ||
                              (e.event === 'store' && e.key === 'gelinenLevel'))
    .map((e) => ({ ...e, frame: e.frame - start, time: undefined }));
}

// A phone in portrait: 360 x 640 CSS pixels at twice that in device pixels.
function phone() {
  return { viewport: { width: 360, height: 640 }, deviceScaleFactor: 2, hasTouch: true,
           isMobile: true };
}

// The menu's level buttons, in the game's 720 x 1280 screen pixels.
const LEVEL_BUTTON = { 1: [80, 280], 2: [173, 280] };
const RESTART_BUTTON = [580, 1200];
