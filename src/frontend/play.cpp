#include "frontend/play.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/store_sqlite.h"
#include "frontend/audio.h"
#include "frontend/pacing.h"
#include "frontend/pointer.h"
#include "frontend/renderer.h"
#include "frontend/ui.h"
#include "frontend/window.h"

namespace bc::frontend {
namespace {

constexpr double kFixedFrame = 1.0 / 60.0;
constexpr double kLongestFrame = 0.25;  // a stall (window drag, breakpoint) counts as this much

bool parseSize(const std::string& s, int& w, int& h) {
  auto x = s.find('x');
  if (x == std::string::npos) return false;
  try {
    std::size_t a = 0, b = 0;
    w = std::stoi(s.substr(0, x), &a);
    h = std::stoi(s.substr(x + 1), &b);
    return a == x && b == s.size() - x - 1 && w >= 90 && h >= 160 && w <= 16384 && h <= 16384;
  } catch (...) {
    return false;
  }
}

std::optional<PointerEvent> pointerEvent(const SDL_Event& e, int drawW, int drawH,
                                         const PointerMap& map) {
  PointerEvent p;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      p.kind = e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down : PointerEvent::Kind::Up;
      p.synthesizedFromTouch = e.button.which == SDL_TOUCH_MOUSEID;
      p.button = e.button.button;
      Vec3 d = map.toDrawable(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      p.x = d.x, p.y = d.y;
      return p;
    }
    case SDL_MOUSEMOTION: {
      p.kind = PointerEvent::Kind::Move;
      p.synthesizedFromTouch = e.motion.which == SDL_TOUCH_MOUSEID;
      Vec3 d = map.toDrawable(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      p.x = d.x, p.y = d.y;
      return p;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      p.source = PointerEvent::Source::Finger;
      p.kind = e.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
               : e.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                        : PointerEvent::Kind::Move;
      p.finger = e.tfinger.fingerId;
      Vec3 d = map.touchToDrawable(e.tfinger.x, e.tfinger.y, drawW, drawH);
      p.x = d.x, p.y = d.y;
      return p;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

int play(const Registry& registry, const PlayOptions& o) {
  int winW = 0, winH = 0;
  if (!parseSize(o.size, winW, winH)) {
    std::cerr << "ballchain play: --size wants WxH of at least 90x160, e.g. 540x960\n";
    return 2;
  }
  auto log = [](const std::string& line) { std::cerr << line << '\n'; };

  // The first finger is the pointer; the mouse events SDL makes up from it are dropped below.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "ballchain play: cannot start the video system: " << SDL_GetError() << "\n";
    return 1;
  }
  int code = 0;
  {
    Window window;
    std::string error;
    WindowOptions wo;
    wo.width = winW;
    wo.height = winH;
    wo.fullscreen = o.fullscreen;
    Renderer renderer;
    Ui ui;
    if (!window.open(wo, error) || !renderer.init(error) ||
        !ui.init(window.sdl(), window.context(), error)) {
      std::cerr << "ballchain play: " << error << "\n";
      SDL_Quit();
      return 1;
    }

    GameOptions go;
    go.assetsDir = o.assetsDir;
    Game game(registry, go);
    game.setLogSink(log);
    auto store = openStore(o.dataDir, [&game](const std::string& m) { game.log(m); });
    game.setStore(store.get());
    Audio audio(o.assetsDir / "sounds", o.mute, [&game](const std::string& m) { game.log(m); });
    game.setSoundSink([&audio](Object& obj) {
      if (obj.sound && !obj.sound->clip.empty()) audio.play(obj.sound->clip, obj.sound->volume);
    });

    PointerRouter router;
    PointerMap map;
    PointerFrame pointer;
    int drawW = 0, drawH = 0;
    auto measure = [&] {
      int ww = 0, wh = 0;
      window.windowSize(ww, wh);
      window.drawableSize(drawW, drawH);
      map = PointerMap::make(ww, wh, drawW, drawH);
      game.setScreenSize(std::max(1, map.view.w), std::max(1, map.view.h));
    };
    measure();

    if (!game.loadSceneTable() || !game.loadScene(o.scene)) {
      std::cerr << "ballchain play: no scene " << o.scene << " to play\n";
      SDL_Quit();
      return 1;
    }

    auto draw = [&] {
      renderer.render(game.scene(), game.time().time, game.time().realTime, map.view, drawW, drawH);
      if (ui.frame(game, map, drawW, drawH, pointer) > 0) audio.play("click", 0.8f);
    };
    game.setRenderCallback(draw);

    const bool fixedRun = o.frames > 0;
    bool paused = false, running = true;
    std::uint64_t played = 0;
    FramePacer pacer;
    auto last = std::chrono::steady_clock::now();
    Image shot;

    while (running) {
      measure();
      SDL_Event e;
      auto onUi = [&](float x, float y) {
        return game.scene() && Ui::buttonAt(*game.scene(), map, x, y) != nullptr;
      };
      auto inView = [&](float x, float y) { return map.view.contains(x, y); };
      while (SDL_PollEvent(&e)) {
        if (auto p = pointerEvent(e, drawW, drawH, map)) {
          router.handle(*p, onUi, inView);
          continue;
        }
        ui.processEvent(e);
        if (e.type == SDL_QUIT) running = false;
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat)
          window.toggleFullscreen();
        if (e.type == SDL_WINDOWEVENT && !fixedRun) {
          switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
              paused = true;
              router.releaseAll();
              break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
              if (paused) last = std::chrono::steady_clock::now();  // the pause is no game time
              paused = false;
              pacer.reset();
              break;
            default:
              break;
          }
        }
      }
      if (!running) break;
      measure();

      if (paused) {
        // The game clock stands still; keep the picture up and wait for the window to return.
        pointer = router.frame();
        renderer.render(game.scene(), game.time().time, game.time().realTime, map.view, drawW,
                        drawH);
        ui.frame(game, map, drawW, drawH, PointerFrame{});
        window.swap();
        SDL_WaitEventTimeout(nullptr, 200);
        continue;
      }

      pointer = router.frame();
      Vec3 sp = map.toScreen(pointer.x, pointer.y);
      game.setPointerInput(pointer.gameHeld, sp.x, sp.y);
      auto now = std::chrono::steady_clock::now();
      double dt = fixedRun
                      ? kFixedFrame
                      : std::min(kLongestFrame, std::chrono::duration<double>(now - last).count());
      last = now;
      game.frame(dt);
      ++played;
      bool lastFrame = fixedRun && played >= o.frames;
      // Interactive runs keep every frame, since any may turn out to be the last.
      if ((lastFrame || !fixedRun) && !o.screenshot.empty() && !window.readPixels(shot)) {
        std::cerr << "ballchain play: cannot read the picture back\n";
        code = 1;
      }
      Pacing pace = pacingFor(game.settings(), window.refreshRate());
      window.setSwapInterval(fixedRun ? 0 : pace.swapInterval);
      window.swap();
      if (game.quitRequested()) {
        code = game.exitCode();
        break;
      }
      if (lastFrame) break;
      if (!fixedRun) pacer.wait(pace.swapInterval ? pace.period - 0.002 : pace.period);
    }

    if (!o.screenshot.empty() && code == 0) {
      if (shot.rgb.empty()) {
        std::cerr << "ballchain play: no frame was drawn for the screenshot\n";
        code = 1;
      } else if (!writePng(o.screenshot, shot, error)) {
        std::cerr << "ballchain play: " << error << "\n";
        code = 1;
      }
    }
    game.setRenderCallback({});
    game.setSoundSink({});
  }
  SDL_Quit();
  return code;
}

}  // namespace bc::frontend
