#include "frontend/session.h"

#include <SDL.h>

#include <algorithm>
#include <optional>

#include "adsdk/game_link.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/scene.h"

namespace bc::frontend {
namespace {

constexpr double kFixedFrame = 1.0 / 60.0;
constexpr double kLongestFrame = 0.25;  // a stall (window drag, breakpoint) counts as this much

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

Session::Session(Game& game) : game_(game) {}

Session::~Session() {
  if (!open_) return;
  game_.setRenderCallback({});
  game_.setSoundSink({});
}

bool Session::open(const SessionOptions& o, std::string& error) {
  options_ = o;
  if (!window_.open(o.window, error) || !renderer_.init(error) ||
      !ui_.init(window_.sdl(), window_.context(), error))
    return false;
  // The build and the install put the icon in the assets folder; without it, the desktop's own.
  window_.setIcon(game_.options().assetsDir / "icon.png");
  audio_ = std::make_unique<Audio>(game_.options().assetsDir / "sounds", o.mute,
                                   [this](const std::string& m) { game_.log(m); });
  game_.setSoundSink([this](Object& obj) {
    if (obj.sound && !obj.sound->clip.empty()) audio_->play(obj.sound->clip, obj.sound->volume);
  });
  if (auto* ads = game_.service<adsdk::GameLink>()) {
    overlay_ = std::make_unique<AdOverlay>(ads->sdk());
    ui_.setOverlay(overlay_.get());
  }
  game_.setRenderCallback([this] { draw(true); });
  measure();
  last_ = std::chrono::steady_clock::now();
  open_ = true;
  return true;
}

void Session::measure() {
  int ww = 0, wh = 0;
  window_.windowSize(ww, wh);
  window_.drawableSize(drawW_, drawH_);
  map_ = PointerMap::make(ww, wh, drawW_, drawH_);
  game_.setScreenSize(std::max(1, map_.view.w), std::max(1, map_.view.h));
}

void Session::draw(bool live) {
  renderer_.render(game_.scene(), game_.time().time, game_.time().realTime, map_.view, drawW_,
                   drawH_);
  // While paused the interface is shown but not pressed: the game could not answer.
  int n = ui_.frame(game_, map_, drawW_, drawH_, live ? pointer_ : PointerFrame{});
  if (n > 0 && live) {
    presses_ += n;
    audio_->play("click", 0.8f);
  }
}

void Session::onWindowEvent(int event) {
  if (options_.fixedFrames) return;  // reproducible runs ignore the desktop
  switch (event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
      paused_ = true;
      router_.releaseAll();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED:
      if (paused_) last_ = std::chrono::steady_clock::now();  // the pause is no game time
      paused_ = false;
      pacer_.reset();
      break;
    default:
      break;
  }
}

bool Session::step() {
  if (!open_) return false;
  measure();
  auto onUi = [this](float x, float y) {
    if (overlay_ && overlay_->up()) return true;  // the advert takes every tap
    return game_.scene() && Ui::buttonAt(*game_.scene(), map_, x, y) != nullptr;
  };
  auto inView = [this](float x, float y) { return map_.view.contains(x, y); };
  SDL_Event e;
  bool running = true;
  while (SDL_PollEvent(&e)) {
    if (auto p = pointerEvent(e, drawW_, drawH_, map_)) {
      router_.handle(*p, onUi, inView);
      continue;
    }
    ui_.processEvent(e);
    if (e.type == SDL_QUIT) running = false;
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat)
      window_.toggleFullscreen();
    if (e.type == SDL_WINDOWEVENT) onWindowEvent(e.window.event);
  }
  if (!running) return false;
  measure();

  if (paused_) {
    // The game clock stands still; keep the picture up and wait for the window to come back.
    pointer_ = router_.frame();
    draw(false);
    window_.swap();
    // Sleep until something happens; the event goes back for the next step to handle.
    SDL_Event next;
    if (SDL_WaitEventTimeout(&next, 200)) SDL_PushEvent(&next);
    return true;
  }

  pointer_ = router_.frame();
  Vec3 sp = map_.toScreen(pointer_.x, pointer_.y);
  game_.setPointerInput(pointer_.gameHeld, sp.x, sp.y);
  auto now = std::chrono::steady_clock::now();
  double dt = options_.fixedFrames
                  ? kFixedFrame
                  : std::min(kLongestFrame, std::chrono::duration<double>(now - last_).count());
  last_ = now;
  game_.frame(dt);
  if ((keepNext_ || options_.keepEveryFrame) && !window_.readPixels(picture_)) picture_ = {};
  keepNext_ = false;
  Pacing pace = pacingFor(game_.settings(), window_.refreshRate());
  window_.setSwapInterval(options_.fixedFrames ? 0 : pace.swapInterval);
  window_.swap();
  if (game_.quitRequested()) return false;
  // With vertical sync the swap does the last bit of the wait where the driver blocks on it.
  if (!options_.fixedFrames) pacer_.wait(pace.swapInterval ? pace.period - 0.002 : pace.period);
  return true;
}

}  // namespace bc::frontend
