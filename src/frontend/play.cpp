// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/play.h"

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <iostream>

#include "adsdk/game_link.h"
#include "engine/asset_paths.h"
#include "engine/file_read.h"
#include "engine/game.h"
#include "engine/output_file.h"
#include "engine/pack_loader.h"
#include "engine/runner.h"
#include "engine/scene_file.h"
#include "engine/store_sqlite.h"
#include "frontend/i18n.h"
#include "frontend/log_filter.h"
#include "frontend/main_loop.h"
#include "frontend/preferences.h"
#include "frontend/session.h"

namespace bc::frontend {
namespace {

namespace fs = std::filesystem;

// A window smaller than this has no room for the interface.
bool parseWindowSize(const std::string& s, int& w, int& h) {
  return parseSize(s, w, h) && w >= 90 && h >= 160;
}

int playIn(const Registry& registry, const PlayOptions& o, const SessionOptions& so) {
  // Both outlive the game, which writes to them.
  OutputFile trace;
  RepeatedLines terminal([](const std::string& line) { std::cerr << line << '\n'; });
  GameOptions go;
  go.assetsDir = o.assetsDir;
  Game game(registry, go);
  adsdk::attach(game, o.ads);
  if (o.trace == "-") {
    game.setTraceSink([](const std::string& line) { std::cout << line << std::endl; });
  } else if (!o.trace.empty()) {
    if (!trace.open(o.trace)) {
      std::cerr << "ballchain play: trace not written: " << trace.error() << "\n";
      return 2;
    }
    // Flushed line by line: whoever follows the file sees each event as it happens.
    game.setTraceSink([&trace](const std::string& line) {
      trace.write(line);
      trace.write("\n");
      trace.flush();
    });
  }
  game.setLogSink([&terminal](const std::string& line) { terminal.line(line); });
  auto store = openStore(o.dataDir, [&game](const std::string& m) { game.log(m); });
  game.setStore(store.get());

  // The window's preferences, in a database of their own apart from the game's.
  auto log = [&game](const std::string& m) { game.log(m); };
  fs::path prefsDir = o.prefsDir.empty() ? o.dataDir : o.prefsDir;
  if (!o.oldPrefsDir.empty()) prefsDir = movePreferences(o.oldPrefsDir, prefsDir, log);
  auto prefsStore = openStore(prefsDir, log, kPreferencesFile);
  SessionOptions withPrefs = so;
  if (o.stats)
    withPrefs.statsLine = [](const std::string& line) { std::cerr << "stats: " << line << '\n'; };
  withPrefs.prefs = loadPreferences(*prefsStore);
  withPrefs.prefsStore = prefsStore.get();
  if (!o.dataDir.empty()) withPrefs.replaysDir = o.dataDir / "replays";

  Session session(game);
  std::string error;
  if (!session.open(withPrefs, error)) {
    std::cerr << "ballchain play: " << error << "\n";
    return 1;
  }
  fs::path prefabs = assets::prefabs(o.assetsDir);
  std::vector<std::shared_ptr<const LevelPack>> packs;
  if (!o.pack.empty())
    packs.push_back(std::make_shared<LevelPack>(readPack(registry, o.pack, prefabs)));
  if (!o.packsDir.empty())
    for (auto& p : findPacks(registry, o.packsDir, prefabs))
      packs.push_back(std::make_shared<LevelPack>(std::move(p)));
  // A pack that does not check is listed in the menu with its error; the terminal says it too.
  for (auto& p : packs)
    if (!p->ok()) game.log("level pack " + p->dir.string() + " does not load: " + p->error());
  session.setPacks(packs);
  bool loaded = game.loadSceneTable();
  if (!o.sceneFile.empty()) {
    SceneLoad load = loadSceneFile(registry, o.sceneFile, prefabs);
    for (auto& d : load.diagnostics)
      if (!d.warning) std::cerr << d.str() << "\n";
    if (!load.ok() || !game.loadSceneDesc(*load.scene, o.sceneGiven ? o.scene : -1)) {
      std::cerr << "ballchain play: cannot play " << o.sceneFile.string() << "\n";
      return 1;
    }
  } else if (o.startInPack) {
    if (!packs.front()->ok()) {
      std::cerr << "ballchain play: the pack in " << o.pack.string()
                << " does not load: " << packs.front()->error() << "\n";
      return 1;
    }
    game.playPack(packs.front());
    if (!loaded || !game.loadScene(o.scene)) {
      std::cerr << "ballchain play: the pack has no level " << o.scene << " to play\n";
      return 1;
    }
  } else if (!loaded || !game.loadScene(o.scene)) {
    std::cerr << "ballchain play: no scene " << o.scene << " to play\n";
    return 1;
  }
  if (o.watch) session.watchScenes();
  bool wantShot = !o.screenshot.empty();
  std::uint64_t n = 0;
  runFrames([&] {
    bool last = o.frames > 0 && ++n >= o.frames;
    if (last && wantShot) session.keepNextFrame();
    return session.step() && !last;
  });
  int code = game.quitRequested() ? game.exitCode() : 0;
  // Each output that could not be written is named once (the stores have logged theirs).
  if (!trace.close()) {
    std::cerr << "ballchain play: trace not written: " << trace.error() << "\n";
    code = 2;
  }
  if (store->unsaved() || prefsStore->unsaved()) code = 2;
  if (o.stats)
    std::cerr << "stats, whole run: " << formatSummary(session.frameStats().summary()) << '\n';
  if (wantShot) {
    if (session.lastPicture().rgb.empty()) {
      std::cerr << "ballchain play: no frame was drawn for the screenshot\n";
      return code ? code : 1;
    }
    if (!writePng(o.screenshot, session.lastPicture(), error)) {
      std::cerr << "ballchain play: " << error << "\n";
      return 2;
    }
  }
  return code;
}

}  // namespace

int play(const Registry& registry, const PlayOptions& o) {
  SessionOptions so;
  if (!o.size.empty() && !parseWindowSize(o.size, so.window.width, so.window.height)) {
    std::cerr << "ballchain play: --size wants WxH of at least 90x160, e.g. 540x960\n";
    return 2;
  }
  so.window.fullscreen = o.fullscreen.value_or(false);
  so.windowGiven = o.fullscreen.has_value() || !o.size.empty();
  so.mute = o.mute;
  so.probe = o.probe;
  so.intro = o.intro;
  so.target = o.target;
  so.picturesDir = o.picturesDir;
  so.window.quality = o.quality;
  so.aimGuide = o.aimGuide;
  so.fixedFrames = o.frames > 0;
  // An interactive run may end at any frame; keep each one for the screenshot.
  so.keepEveryFrame = o.frames == 0 && !o.screenshot.empty();

  // Mesa's software renderer keeps its extra rasteriser threads spinning between frames, each
  // costing a core even in an idle menu; one is enough for a phone-sized view. Only llvmpipe
  // reads this, and a value the player set wins.
  setenv("LP_NUM_THREADS", "1", 0);
  if (!o.localeDir.empty()) startTranslations(o.localeDir);
  // The first finger is the pointer; the mouse events SDL makes up from it are dropped later.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Without a display SDL would fall back to its offscreen driver and play in no window at all;
  // only drivers that show something are tried, unless the player names one.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  bool named = asked && *asked;
  if (!named) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM");
  if (!named && !std::getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,KMSDRM");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (named)
      std::cerr << "ballchain play: cannot start the video system: " << SDL_GetError() << "\n";
    else if (const char* d = std::getenv("DISPLAY"); d && *d)
      std::cerr << "ballchain play: no display to open a window on (cannot reach " << d
                << "); play headless with `ballchain run`\n";
    else
      std::cerr << "ballchain play: no display to open a window on (DISPLAY is not set); play "
                   "headless with `ballchain run`\n";
    return 1;
  }
  int code = playIn(registry, o, so);
  SDL_Quit();
  return code;
}

}  // namespace bc::frontend
