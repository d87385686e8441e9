// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the game: checks for WebGL 2, shows the loading progress, keeps the player's
// progress and preferences in IndexedDB, unlocks sound on the first touch and starts the game at
// the size of the screen.
'use strict';
(function () {
  const loading = document.getElementById('loading');
  const status = document.getElementById('status');
  const bar = document.querySelector('#bar div');
  const canvas = document.getElementById('canvas');
  const params = new URLSearchParams(location.search);
  const home = '/home/web_user'; // the program's HOME: its data and preferences live under it

  function fail(message) {
    loading.classList.add('failed');
    loading.style.display = 'flex';
    status.textContent = message;
  }

  if (!document.createElement('canvas').getContext('webgl2')) {
    fail('ballchain needs WebGL 2, which this browser does not offer (or has turned off). ' +
         'Try a current Chrome, Firefox, Safari or Edge, with hardware acceleration on.');
    return;
  }

  // What the game has saved goes to IndexedDB a moment later, and when the page is hidden.
  let syncing = null, again = false;
  function sync() {
    if (!window.Module || !Module.FS) return Promise.resolve();
    if (syncing) { again = true; return syncing; }
    syncing = new Promise((resolve) => {
      Module.FS.syncfs(false, (err) => {
        if (err) console.warn('progress not saved to the browser: ' + err);
        syncing = null;
        resolve();
        if (again) { again = false; sync(); }
      });
    });
    return syncing;
  }
  document.addEventListener('visibilitychange', () => { if (document.hidden) sync(); });
  window.addEventListener('pagehide', sync);

  // Browsers start sound only after a touch or a click.
  function unlockSound() {
    const ctx = window.Module && Module.SDL2 && Module.SDL2.audioContext;
    if (ctx && ctx.state !== 'running') ctx.resume();
  }
  for (const ev of ['touchend', 'mouseup', 'keydown'])
    window.addEventListener(ev, unlockSound, { capture: true });

  const traced = params.has('trace');
  const trace = [];
  window.ballchain = { sync, trace, stats: [], started: null, frames: 0, sceneFrame: 0, scenes: 0,
                      firstScene: null };

  window.Module = {
    canvas,
    print(line) {
      if (traced && line.startsWith('{')) {
        trace.push(line);
        // The page's frame at each scene's start: scripts count their frames from there.
        if (line.includes('"event":"scene"')) {
          window.ballchain.sceneFrame = window.ballchain.frames;
          window.ballchain.scenes++;
          if (window.ballchain.firstScene === null) window.ballchain.firstScene = performance.now();
        }
      }
      else console.log(line);
    },
    printErr(line) {
      if (line.startsWith('stats')) window.ballchain.stats.push(line);
      console.warn(line);
    },
    setStatus(text) {
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
      if (m) {
        bar.style.width = (100 * Number(m[1]) / Number(m[2])).toFixed(1) + '%';
        status.textContent = 'Loading… ' + (Number(m[2]) / 1048576).toFixed(1) + ' MB';
      }
    },
    preRun: [() => {
      Module.ENV.SDL_VIDEODRIVER = 'emscripten'; // the page's canvas, the only display there is
      Module.FS.mkdirTree(home);
      Module.FS.mount(Module.IDBFS, {}, home);
      Module.addRunDependency('idbfs');
      Module.FS.syncfs(true, (err) => {
        if (err) console.warn('saved progress not read from the browser: ' + err);
        Module.removeRunDependency('idbfs');
      });
    }],
    onRuntimeInitialized() {
      status.textContent = 'Starting…';
      bar.style.width = '100%';
      // The window is the page: its size in CSS pixels, the drawing at devicePixelRatio.
      const size = Math.max(90, innerWidth) + 'x' + Math.max(160, innerHeight);
      const args = ['play', '--assets', '/assets', '--size', size];
      if (traced) args.push('--trace', '-');
      // For tests and for measuring: a level to start in, frame statistics on the console.
      if (/^\d+$/.test(params.get('scene') || '')) args.push('--scene', params.get('scene'));
      if (params.has('stats')) args.push('--stats');
      // Every frame a 60th of a second of game time, however long it took: a script's frames.
      if (params.has('fixed')) args.push('--frames', '1000000000');
      // Scripts count from a level's first frame of play: no card or fly-over before it.
      if (params.has('nointro')) args.push('--no-intro');
      if (/^(low|high|auto)$/.test(params.get('quality') || '')) args.push('--quality', params.get('quality'));
      window.ballchain.started = performance.now();
      setTimeout(() => {
        loading.style.display = 'none';
        canvas.focus();
        try {
          Module.callMain(args);
        } catch (e) {
          if (e !== 'unwind' && !(e && e.name === 'ExitStatus')) throw e;
        }
        setInterval(sync, 1000);

      }, 0);
    },
    onQuit() { fail('ballchain has ended. Reload the page to play again.'); },
    onFrame() { window.ballchain.frames++; }, // after each of the game's frames
    onAbort(what) { fail('ballchain stopped: ' + what); },
  };
  window.addEventListener('error', (e) => fail('ballchain stopped: ' + e.message));

  const script = document.createElement('script');
  script.src = 'ballchain.js';
  script.onerror = () => fail('ballchain could not be loaded; reload the page to try again.');
  document.body.appendChild(script);
})();
