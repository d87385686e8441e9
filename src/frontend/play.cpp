#include "frontend/play.h"

#include <SDL.h>

#include <cstdlib>
#include <iostream>

#include "adsdk/game_link.h"
#include "engine/game.h"
#include "engine/runner.h"
#include "engine/store_sqlite.h"
#include "frontend/session.h"

namespace bc::frontend {
namespace {

// A window smaller than this has no room for the interface.
bool parseWindowSize(const std::string& s, int& w, int& h) {
  return parseSize(s, w, h) && w >= 90 && h >= 160;
}

int playIn(const Registry& registry, const PlayOptions& o, const SessionOptions& so) {
  GameOptions go;
  go.assetsDir = o.assetsDir;
  Game game(registry, go);
  adsdk::attach(game, o.ads);
  game.setLogSink([](const std::string& line) { std::cerr << line << '\n'; });
  auto store = openStore(o.dataDir, [&game](const std::string& m) { game.log(m); });
  game.setStore(store.get());

  Session session(game);
  std::string error;
  if (!session.open(so, error)) {
    std::cerr << "ballchain play: " << error << "\n";
    return 1;
  }
  if (!game.loadSceneTable() || !game.loadScene(o.scene)) {
    std::cerr << "ballchain play: no scene " << o.scene << " to play\n";
    return 1;
  }
  bool wantShot = !o.screenshot.empty();
  for (std::uint64_t n = 1;; ++n) {
    bool last = o.frames > 0 && n >= o.frames;
    if (last && wantShot) session.keepNextFrame();
    if (!session.step() || last) break;
  }
  int code = game.quitRequested() ? game.exitCode() : 0;
  if (wantShot) {
    if (session.lastPicture().rgb.empty()) {
      std::cerr << "ballchain play: no frame was drawn for the screenshot\n";
      return code ? code : 1;
    }
    if (!writePng(o.screenshot, session.lastPicture(), error)) {
      std::cerr << "ballchain play: " << error << "\n";
      return code ? code : 1;
    }
  }
  return code;
}

}  // namespace

int play(const Registry& registry, const PlayOptions& o) {
  SessionOptions so;
  if (!parseWindowSize(o.size, so.window.width, so.window.height)) {
    std::cerr << "ballchain play: --size wants WxH of at least 90x160, e.g. 540x960\n";
    return 2;
  }
  so.window.fullscreen = o.fullscreen;
  so.mute = o.mute;
  so.fixedFrames = o.frames > 0;
  // An interactive run may end at any frame; keep each one for the screenshot.
  so.keepEveryFrame = o.frames == 0 && !o.screenshot.empty();

  // Mesa's software renderer keeps its extra rasteriser threads spinning between frames, each
  // costing a core even in an idle menu; one is enough for a phone-sized view. Only llvmpipe
  // reads this, and a value the player set wins.
  setenv("LP_NUM_THREADS", "1", 0);
  // The first finger is the pointer; the mouse events SDL makes up from it are dropped later.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "ballchain play: cannot start the video system: " << SDL_GetError() << "\n";
    return 1;
  }
  int code = playIn(registry, o, so);
  SDL_Quit();
  return code;
}

}  // namespace bc::frontend
