// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/session.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "adsdk/game_link.h"
#include "engine/game.h"
#include "engine/level_status.h"
#include "engine/object.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "frontend/author_tools.h"
#include "frontend/focus.h"
#include "frontend/gl.h"
#include "frontend/i18n.h"
#include "frontend/ui_draw.h"

namespace bc::frontend {
namespace {

constexpr double kFixedFrame = 1.0 / 60.0;
constexpr double kLongestFrame = 0.25;  // a stall (window drag, breakpoint) counts as this much
constexpr double kHintSearchSeconds = 5;

// Where a world point is in the view, in view pixels; nothing when it is behind the camera.
std::optional<ImVec2> worldOnScreen(const Scene& scene, Vec3 p, int w, int h) {
  const Object* camera = scene.mainCamera();
  if (!camera) return std::nullopt;
  Vec3 local = camera->rotation().conjugate().rotate(p - camera->position());
  if (local.z <= 0) return std::nullopt;
  float fov = camera->camera ? camera->camera->fov : Camera{}.fov;
  float t = std::tan(fov * 0.5f * kDegToRad), aspect = float(w) / float(std::max(1, h));
  return ImVec2(0.5f * float(w) * (1 + local.x / (local.z * t * aspect)),
                0.5f * float(h) * (1 - local.y / (local.z * t)));
}

// The colours of the level's balls (those with a launcher), for the win's confetti.
// Where the ball waiting to be shot is on the game's screen, if one is.
std::optional<ImVec2> readyBallOnScreen(const Scene& scene, int w, int h) {
  for (auto& o : scene.objects())
    for (auto& b : o->behaviours()) {
      auto* launcher = dynamic_cast<const BallLauncher*>(b.get());
      if (!launcher || !launcher->readyToShoot() || b->removed()) continue;
      return worldOnScreen(scene, o->position(), w, h);
    }
  return std::nullopt;
}

std::vector<Color> ballColours(const Scene& scene) {
  std::vector<Color> out;
  for (auto& o : scene.objects()) {
    if (!o->render || !o->render->material) continue;
    for (auto& b : o->behaviours())
      if (dynamic_cast<const BallLauncher*>(b.get())) {
        Color c = o->render->material->color;
        c.a = 1;
        out.push_back(c);
        break;
      }
  }
  return out;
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

std::optional<AimPad::Dir> arrow(SDL_Keycode k) {
  switch (k) {
    case SDLK_LEFT:
      return AimPad::Dir::Left;
    case SDLK_RIGHT:
      return AimPad::Dir::Right;
    case SDLK_UP:
      return AimPad::Dir::Up;
    case SDLK_DOWN:
      return AimPad::Dir::Down;
    default:
      return std::nullopt;
  }
}

// A controller's buttons are keys: the d-pad the arrows, A Space (press, shoot), B and Start
// Escape (back, pause).
SDL_Keycode controllerKey(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return SDLK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return SDLK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return SDLK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return SDLK_RIGHT;
    case SDL_CONTROLLER_BUTTON_A:
      return SDLK_SPACE;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_START:
      return SDLK_ESCAPE;
    default:
      return SDLK_UNKNOWN;
  }
}

float axis(Sint16 v) {
  return std::max(-1.0f, static_cast<float>(v) / 32767.0f);
}

}  // namespace

Session::Session(Game& game) : game_(game) {}

Session::~Session() {
  search_.reset();
  if (hintAd_) hintAd_->destroy();
  hintAd_.reset();
  hintSdk_.reset();
  // The attempt in progress is kept as it stands when the window closes.
  if (recorder_) recorder_->finish();
  recorder_.reset();
  watch_.reset();
  for (auto& [id, c] : controllers_) SDL_GameControllerClose(c);
  if (controllerSystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (!open_) return;
  game_.setRenderCallback({});
  game_.setSoundSink({});
}

bool Session::open(const SessionOptions& o, std::string& error) {
  options_ = o;
  prefs_ = o.prefs;
  WindowOptions wo = o.window;
  if (!o.windowGiven) wo.fullscreen = prefs_.fullscreen;
  if (!window_.open(wo, error) || !renderer_.init(error, Shading::of(window_.quality())) ||
      !ui_.init(window_.sdl(), window_.context(), error))
    return false;
  // The low tier throws fewer confetti pieces; the rest of the motion costs next to nothing.
  motion_.setLow(!renderer_.shading().perPixelLight);
  renderer_.setGlow(&motion_.glow());
  // The build and the install put the icon in the assets folder; without it, the desktop's own.
  window_.setIcon(game_.options().assetsDir / "icon.png");
  audio_ = std::make_unique<Audio>(game_.options().assetsDir / "sounds", o.mute,
                                   [this](const std::string& m) { game_.log(m); });
  audio_->setMasterVolume(prefs_.volume / 100.0f);
  game_.setSoundSink([this](Object& obj) {
    if (obj.sound && !obj.sound->clip.empty()) audio_->play(obj.sound->clip, obj.sound->volume);
  });
  if (auto* ads = game_.service<adsdk::GameLink>()) {
    overlay_ = std::make_unique<AdOverlay>(ads->sdk());
    ui_.setOverlay(overlay_.get());
  }
  game_.setRenderCallback([this] { draw(true); });
  // Partial frames are copied between framebuffers, which a multisampled window cannot take.
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
  canvasUsable_ = samples == 0;
  softwareGl_ = softwareRenderer(window_.glRenderer());
  pad_.setSensitivity(prefs_.stickSensitivity);
  renderer_.setAimGuide(o.aimGuide.value_or(prefs_.aimGuide));
  // Controllers are a bonus: without the subsystem the keyboard and the pointer still play. Those
  // already plugged in arrive as added devices, like those plugged in later.
  controllerSystem_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  measure();
  last_ = std::chrono::steady_clock::now();
  lastLine_ = last_;
  if (!o.replaysDir.empty())
    shelf_ =
        std::make_unique<ReplayShelf>(o.replaysDir, [this](const std::string& m) { game_.log(m); });
  recorder_ = std::make_unique<AttemptRecorder>(game_, [this](Replay& r) { endAttempt(r); });
  pictures_ =
      std::make_unique<LevelPictures>(game_.registry(), game_.options().assetsDir, o.picturesDir,
                                      [this](const std::string& m) { game_.log(m); });
  applyAdverts();
  open_ = true;
  return true;
}

void Session::setPacks(std::vector<std::shared_ptr<const LevelPack>> packs) {
  packs_ = std::move(packs);
  refreshPacks();
}

void Session::refreshPacks() {
  packRows_.clear();
  for (auto& p : packs_) {
    PackRow row;
    row.title = p->title.empty() ? p->id : p->title;
    row.author = p->author;
    row.error = p->error();
    row.levels = static_cast<int>(p->levels.size());
    // The pack's own record, as its levels' goal floors keep it.
    row.reached = game_.store().getInt(p->keyPrefix() + kReachedKey, 1);
    packRows_.push_back(std::move(row));
  }
}

void Session::watchScenes() {
  watcher_ = std::make_unique<SceneWatcher>(game_);
  watcher_->poll();
}

void Session::pollWatcher() {
  if (!watcher_) return;
  auto now = std::chrono::steady_clock::now();
  // A few times a second: an edit shows well within a second, and stat() costs nothing then.
  if (now - lastPoll_ < std::chrono::milliseconds(200)) return;
  lastPoll_ = now;
  auto result = watcher_->poll();
  if (result == SceneWatcher::Result::Reloaded)
    game_.log("reloaded " + game_.scene()->file());
  else if (result == SceneWatcher::Result::Failed)
    for (auto& d : watcher_->errors()) game_.log(d.str());
  if (result != SceneWatcher::Result::Unchanged) {
    noteScene();
    idleFrames_ = 6;  // a paused window shows the change too
  }
}

int Session::failedAttempts(int level) const {
  auto it = failures_.find(level);
  return it == failures_.end() ? 0 : it->second;
}

UiRect Session::windowButton(const std::string& id) const {
  auto it = buttonRects_.find(id);
  return it == buttonRects_.end() ? UiRect{} : it->second;
}

void Session::endAttempt(Replay& r) {
  int index = r.start.scene;
  if (attemptInPack_ || index < kFirstLevel || index > kLastLevel || !game_.scene()) return;
  LevelStatus st = readLevel(*game_.scene());
  r.won = st.won;
  r.balls = rules_.shotsTaken() + std::max(0, level().launchers - st.launchers);
  if (r.balls == 0) return;  // nothing tried: the kept attempt stays
  if (!r.won && !attemptFailed_) ++failures_[index];
  attemptFailed_ = true;
  if (shelf_) shelf_->keep(r);
}

void Session::applyAdverts() {
  // Turned off in the settings, or by --ads adverts=off for every run: either way off.
  auto* link = game_.service<adsdk::GameLink>();
  if (!link) return;
  if (!advertsGiven_) {
    advertsGiven_ = true;
    advertsOffGiven_ = link->sdk().off();
  }
  link->sdk().setOff(advertsOffGiven_ || prefs_.advertsOff);
  if (hintSdk_) hintSdk_->setOff(advertsOffGiven_ || prefs_.advertsOff);
}

bool Session::levelWon(int level) {
  return level >= kFirstLevel && game_.getInt(kReachedKey, 1) > level;
}

bool Session::startWatching(WatchWhat what) {
  int level = game_.sceneIndex();
  std::optional<Replay> r;
  if (what == WatchWhat::Attempt && recorder_ && recorder_->recording())
    r = recorder_->current();
  else if (what == WatchWhat::Best && shelf_ && shelf_->has(level, ReplayShelf::Which::Best))
    r = shelf_->load(level, ReplayShelf::Which::Best);
  else if (what == WatchWhat::Solution)
    r = shippedSolution(game_.options().assetsDir, level);
  if (!r || r->frames == 0 || r->start.scene != level) {
    game_.log("nothing to watch for scene " + std::to_string(level));
    return false;
  }
  auto w = std::make_unique<Watch>(game_, std::move(*r), what == WatchWhat::Solution);
  if (!w->ok()) {
    game_.log("the replay does not play: " + w->error());
    return false;
  }
  w->game().setSoundSink([this](Object& obj) {
    if (obj.sound && !obj.sound->clip.empty()) audio_->play(obj.sound->clip, obj.sound->volume);
  });
  watch_ = std::move(w);
  pad_.cancel();
  router_.releaseAll();
  return true;
}

bool Session::button(const char* id, const UiRect& ref, const std::string& text, const Color& color,
                     ImFont* font) {
  UiRect r = map_.uiToDrawable(ref);
  buttonRects_[id] = r;
  // A window of its own, just the button's size, so it covers nothing else.
  ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
  ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, r.w), std::max(1.0f, r.h)));
  std::string name = std::string("##window.") + id;
  ImGui::Begin(name.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
  bool pressed = ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, r.w), std::max(1.0f, r.h)));
  ButtonLook look;
  look.hovered = ImGui::IsItemHovered();
  look.held = ImGui::IsItemActive();
  drawButton(ImGui::GetWindowDrawList(), font, r, text, color, look, map_.uiScale());
  fadeSince(ImGui::GetWindowDrawList(), 0, buttonsIn_);
  ImGui::End();
  return pressed;
}

bool Session::hintOffered() const {
  return inLevel() && canAim() && failedAttempts(game_.sceneIndex()) >= 2 && !hint_ && !search_ &&
         !hintBusy_;
}

void Session::requestHint() {
  if (!hintOffered()) return;
  hintShots_ = rules_.shotsTaken();
  auto* link = game_.service<adsdk::GameLink>();
  if (!link || link->sdk().off()) {
    giveHint();  // no adverts: the hint is free
    return;
  }
  // An SDK of the window's own, so that the advert stands over a paused game and the attempt's
  // recording never sees it.
  if (!hintSdk_) {
    hintSdk_ = std::make_unique<adsdk::Sdk>(link->sdk().settings());
    hintSdk_->initialize(link->sdk().settings().appId);
    hintOverlay_ = std::make_unique<AdOverlay>(*hintSdk_);
    hintClock_ = std::chrono::steady_clock::now();
  }
  hintAd_ = hintSdk_->createRewarded(hintSdk_->settings().hintUnit);
  auto hand = [this](adsdk::EventKind k) {
    return [this, k](const adsdk::AdEvent&) {
      std::lock_guard<std::mutex> lock(hintMutex_);
      hintEvents_.push_back(k);
    };
  };
  using K = adsdk::EventKind;
  hintAd_->onLoaded(hand(K::Loaded));
  hintAd_->onFailedToLoad(hand(K::FailedToLoad));
  hintAd_->onFailedToShow(hand(K::FailedToShow));
  hintAd_->onUserEarnedReward(hand(K::EarnedReward));
  hintAd_->onClosed(hand(K::Closed));
  hintEarned_ = false;
  hintBusy_ = true;
  hintNote_ = tr("Loading the advert for a hint");
  hintNoteUntil_ = {};
  hintAd_->load({});
}

void Session::stepHint() {
  if (hintSdk_) {
    double clock =
        options_.fixedFrames
            ? hintSdk_->now() + kFixedFrame
            : std::chrono::duration<double>(std::chrono::steady_clock::now() - hintClock_).count();
    hintSdk_->advanceTo(clock);
    std::vector<adsdk::EventKind> events;
    {
      std::lock_guard<std::mutex> lock(hintMutex_);
      events.swap(hintEvents_);
    }
    using K = adsdk::EventKind;
    for (K k : events) {
      if (!hintAd_) break;
      if (k == K::Loaded) {
        hintNote_.clear();
        hintAd_->show();
      } else if (k == K::EarnedReward) {
        hintEarned_ = true;
      } else if (k == K::FailedToLoad || k == K::FailedToShow || k == K::Closed) {
        // No advert to be had: the hint is free. One closed early earns nothing.
        bool free = k != K::Closed || hintEarned_;
        hintAd_.reset();
        hintBusy_ = false;
        if (free) {
          giveHint();
        } else {
          hintNote_ = tr("Watch the advert to the end for a hint");
          hintNoteUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        }
      }
    }
  }
  if (search_) {
    auto st = search_->state();
    if (st == HintSearch::State::Found) {
      hint_ = search_->aim();
      hintTiming_ = search_->timing();
      hintNote_.clear();
      search_.reset();
    } else if (st == HintSearch::State::NotFound) {
      hintNote_ = tr("No hint found");
      hintNoteUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      search_.reset();
    }
  }
  if (hintNoteUntil_ != std::chrono::steady_clock::time_point{} &&
      std::chrono::steady_clock::now() > hintNoteUntil_ && !search_ && !hintBusy_)
    hintNote_.clear();
  // A hint is for one ball: gone once it is shot, or the level is left.
  if (hint_ && (rules_.shotsTaken() != hintShots_ || !canAim() ||
                !bc::LevelStatus(*game_.scene()).launcherReady()))
    hint_.reset();
}

void Session::giveHint() {
  if (!recorder_ || !recorder_->recording() || !inLevel()) return;
  const Replay& attempt = recorder_->current();
  // The solution's next shot is tried first, from where the attempt stands, like any other aim.
  std::optional<Aim> first;
  if (auto solution = shippedSolution(game_.options().assetsDir, game_.sceneIndex()))
    first = solutionHint(*solution, attempt);
  hintNote_ = tr("Looking for a hint");
  hintNoteUntil_ = {};
  search_ = std::make_unique<HintSearch>(game_, attempt, kHintSearchSeconds, first);
}

bool Session::hintTimely() const {
  if (!hint_) return false;
  if (hintTiming_.empty()) return true;
  double t = game_.time().time;
  const HintTiming* nearest = &hintTiming_.front();
  for (const HintTiming& h : hintTiming_)
    if (std::fabs(h.time - t) < std::fabs(nearest->time - t)) nearest = &h;
  // Past the times the search looked at, only an aim that always worked is known to.
  if (t > hintTiming_.back().time + 0.5)
    return std::all_of(hintTiming_.begin(), hintTiming_.end(),
                       [](const HintTiming& h) { return h.works; });
  return nearest->works;
}

void Session::drawHint(ImDrawList* dl) {
  if (!hint_ || !game_.scene()) return;
  // Bright when a shot along it works now, faint while the moment is wrong.
  bool now = hintTimely();
  const Viewport& v = map_.view;
  ImVec2 to(float(v.x) + hint_->x, float(v.y) + hint_->y);
  // From the ball waiting to be shot, as the aiming line starts, to the aim.
  std::optional<ImVec2> from;
  if (auto ball = readyBallOnScreen(*game_.scene(), game_.screenWidth(), game_.screenHeight()))
    from = ImVec2(float(v.x) + ball->x, float(v.y) + ball->y);
  float s = map_.uiScale();
  ImU32 ghost = now ? IM_COL32(255, 255, 255, 170) : IM_COL32(255, 255, 255, 60);
  ImU32 ring = now ? IM_COL32(255, 230, 90, 235) : IM_COL32(200, 200, 200, 110);
  if (from) {
    // Dashes, so it reads as a suggestion rather than the aim itself.
    float dx = to.x - from->x, dy = to.y - from->y, len = std::sqrt(dx * dx + dy * dy);
    float dash = 28 * s;
    for (float t = 0; len > 0 && t < len; t += 2 * dash) {
      float a = t / len, b = std::min(len, t + dash) / len;
      dl->AddLine(ImVec2(from->x + dx * a, from->y + dy * a),
                  ImVec2(from->x + dx * b, from->y + dy * b), ghost, std::max(2.0f, 9 * s));
    }
  }
  dl->AddCircle(to, 38 * s, ring, 0, std::max(2.0f, 8 * s));
  dl->AddCircleFilled(to, 9 * s, ring);
}

void Session::startIntro() {
  introArmed_ = false;
  const Scene* scene = game_.scene();
  if (!scene || (level().launchers <= 0 && level().needed <= 0)) return;  // not a level
  // The goal floors, the targets (some are switched on later) and where the balls wait, wherever
  // they are now.
  std::vector<Vec3> points;
  bc::LevelStatus status(*scene);
  for (const auto& g : status.goals()) points.push_back(g.object->position());
  for (auto& o : scene->objects())
    for (auto& b : o->behaviours())
      if (auto* launcher = dynamic_cast<const BallLauncher*>(b.get());
          launcher && launcher->readyToShoot())
        points.push_back(o->position());
  if (options_.target)
    for (auto& o : scene->objects())
      if (options_.target(*o)) points.push_back(o->position());
  std::optional<FlyOver> fly;
  if (const Object* cam = scene->mainCamera(); cam && !points.empty()) {
    float fov = cam->camera ? cam->camera->fov : Camera{}.fov;
    float aspect = float(std::max(1, map_.view.w)) / float(std::max(1, map_.view.h));
    fly.emplace(CameraPose{cam->position(), cam->rotation()}, fov, aspect, points);
  }
  intro_.start(level().title, tr(scene->task()), fly ? &*fly : nullptr);
  introPress_ = false;
  introClock_ = std::chrono::steady_clock::now();
  pad_.cancel();
}

void Session::dismissIntro() {
  if (!intro_.up()) return;
  intro_.dismiss();
  audio_->play("click", 0.8f);
  idleFrames_ = 6;
}

// The level's card, low in the view, clear of the goal the fly-over frames above it.
void Session::drawCard(ImFont* font) {
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  float s = map_.uiScale(), a = intro_.shown();
  float rise = (1 - a) * 60 * s;
  UiRect box = map_.uiToDrawable({80, 1150, 920, 560});
  box.y += rise;
  auto alpha = [a](int v) { return static_cast<int>(float(v) * a); };
  drawPanel(dl, box, s, a);
  auto at = [&](float y, float h) {
    UiRect r = map_.uiToDrawable({130, y, 820, h});
    r.y += rise;
    return r;
  };
  centredText(dl, font, 80 * s, at(1185, 130), intro_.title(), IM_COL32(255, 214, 90, alpha(255)),
              true);
  UiRect rule = at(1325, 0);
  dl->AddLine(ImVec2(rule.x + rule.w * 0.2f, rule.y), ImVec2(rule.x + rule.w * 0.8f, rule.y),
              IM_COL32(255, 214, 90, alpha(120)), std::max(1.0f, 3 * s));
  if (!intro_.task().empty())
    centredText(dl, font, 54 * s, at(1345, 220), intro_.task(), IM_COL32(255, 255, 255, alpha(255)),
                true);
  centredText(dl, font, 46 * s, at(1590, 90), tr("Tap to begin"),
              IM_COL32(200, 215, 240, alpha(255)), false);
}

void Session::drawWindowButtons(ImFont* font) {
  if (!inLevel() || !game_.scene() || (overlay_ && overlay_->up())) return;
  drawHint(ImGui::GetForegroundDrawList());
  if (hint_ && hintNote_.empty() && !hintTimely())
    centredText(ImGui::GetForegroundDrawList(), font, 48 * map_.uiScale(),
                map_.uiToDrawable({90, 1600, 900, 100}), tr("Wait until the hint lights up"),
                IM_COL32(255, 255, 255, 255), true);
  if (!hintNote_.empty())
    centredText(ImGui::GetForegroundDrawList(), font, 48 * map_.uiScale(),
                map_.uiToDrawable({90, 1600, 900, 100}), hintNote_, IM_COL32(255, 255, 255, 255),
                true);
  if (hintOffered() &&
      button("hint", {390, 1740, 300, 120}, tr("Hint"), Color{0.95f, 0.66f, 0.15f, 1}, font)) {
    audio_->play("click", 0.8f);
    pending_ = PanelAction::Hint;
  }
  const Color violet{0.45f, 0.36f, 0.85f, 1};
  bool attempt = recorder_ && recorder_->recording() && recorder_->current().frames > 0 &&
                 recorder_->current().start.scene == game_.sceneIndex();
  PanelAction act = PanelAction::None;
  // They come in with the banner or the panel they sit under.
  double now = effectsNow();
  buttonsIn_ = level().won         ? motion_.bannerIn(now)
               : level().playAgain ? motion_.panelIn(now)
                                   : 1.0f;
  if (level().won) {
    // Under the banner, above the next-level button.
    if (attempt && button("watchreplay", {90, 1250, 440, 104}, tr("Watch replay"), violet, font))
      act = PanelAction::WatchReplay;
    if (hasSolution_ &&
        button("watchsolution", {550, 1250, 440, 104}, tr("Watch the solution"), violet, font))
      act = PanelAction::WatchSolution;
  } else if (level().playAgain) {
    // Under the play-again panel.
    if (attempt && button("watchreplay", {240, 1300, 600, 130}, tr("Watch replay"), violet, font))
      act = PanelAction::WatchReplay;
  }
  buttonsIn_ = 1;
  if (act != PanelAction::None) {
    audio_->play("click", 0.8f);
    pending_ = act;
  }
}

void Session::measure() {
  int ww = 0, wh = 0;
  window_.windowSize(ww, wh);
  window_.drawableSize(drawW_, drawH_);
  map_ = PointerMap::make(ww, wh, drawW_, drawH_);
  game_.setScreenSize(std::max(1, map_.view.w), std::max(1, map_.view.h));
}

void Session::noteScene() {
  PlatformRules::Noted n = rules_.note(game_);
  if (n.reloaded || n.changed) pad_.cancel();
  // Back from a pack's level to the menu: the pack's levels again, with what was just won.
  if (n.reloaded && lastPack_ && !game_.pack() && game_.sceneIndex() == 0) {
    refreshPacks();
    for (std::size_t i = 0; i < packs_.size(); ++i)
      if (packs_[i].get() == lastPack_) panels_.showPack(static_cast<int>(i));
  }
  if (n.reloaded) lastPack_ = game_.pack();
  // A level entered from elsewhere opens with its card once its first frame has run (its start
  // hooks have set it up); a restart goes straight to play.
  if (n.reloaded) {
    intro_.dismiss();
    introArmed_ = options_.intro && n.changed && game_.sceneIndex() > 0 && game_.scene();
    introLoad_ = game_.sceneLoads();
    introFrame_ = game_.time().frameCount;
  }
  if (n.changed || n.reloaded) {
    attemptFailed_ = false;
    attemptInPack_ = game_.pack() != nullptr;
    int index = game_.sceneIndex();
    hasSolution_ = inLevel() && shippedSolution(game_.options().assetsDir, index).has_value();
    // The game's own level select shows each level's picture.
    pictureButtons_.clear();
    pictureLevels_.clear();
    if (index == 0 && !game_.pack() && game_.scene()) {
      pictureButtons_ = levelButtons(*game_.scene());
      for (auto& [o, level] : pictureButtons_) pictureLevels_.push_back(level);
      std::sort(pictureLevels_.begin(), pictureLevels_.end());
    }
    // The menu's level buttons show the balls of each completed level's best attempt.
    bestBalls_.clear();
    if (index == 0 && shelf_ && game_.scene()) {
      const auto& best = shelf_->bestBalls();
      for (auto& [o, level] : levelButtons(*game_.scene()))
        if (auto it = best.find(level); it != best.end()) bestBalls_[o] = it->second;
    }
  }
  if (level().playAgain && !attemptFailed_ && inLevel()) {
    ++failures_[game_.sceneIndex()];
    attemptFailed_ = true;
  }
}

const Object* Session::focused() const {
  if (!focus_ || !game_.scene() || focusLoad_ != game_.sceneLoads()) return nullptr;
  for (const Object* o : focusable())
    if (o->id() == focus_) return o;
  return nullptr;
}

std::vector<const Object*> Session::focusable() const {
  std::vector<const Object*> out;
  if (!game_.scene()) return out;
  for (auto& o : game_.scene()->objects()) {
    if (!o->button || !o->activeInHierarchy() || !o->button->interactable ||
        rules_.locked().count(o.get()))
      continue;
    if (level().won && level().panelObjects.count(o.get())) continue;  // not drawn over the banner
    UiRect r = map_.uiToDrawable(o->button->rect);
    if (r.w >= 1 && r.h >= 1) out.push_back(o.get());
  }
  return out;
}

void Session::moveFocus(int to, const std::vector<const Object*>& among) {
  if (to < 0 || to >= static_cast<int>(among.size())) return;
  focus_ = among[static_cast<std::size_t>(to)]->id();
  focusLoad_ = game_.sceneLoads();
}

bool Session::canAim() const {
  return game_.sceneIndex() != 0 && level().launchers > 0 && !level().won && !level().playAgain &&
         !intro_.up();
}

// Keys in play with no panel open. True when the key was the window's.
bool Session::onPlayKey(const SDL_KeyboardEvent& k) {
  bool down = k.type == SDL_KEYDOWN;
  SDL_Keycode sym = k.keysym.sym;
  if (intro_.up()) {
    // The card takes the keys that would play: Space, Enter (and a controller's A) begin.
    bool begin = sym == SDLK_SPACE || sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    if (begin && down && !k.repeat) dismissIntro();
    return begin || arrow(sym) || sym == SDLK_TAB;
  }
  bool aim = canAim();
  if (auto d = arrow(sym)) {
    if (aim) {
      if (down)
        pad_.press(*d, (k.keysym.mod & KMOD_SHIFT) != 0);
      else
        pad_.lift(*d);
      return true;
    }
    if (!down) return true;
    auto among = focusable();
    int from = -1;
    if (const Object* f = focused())
      from = static_cast<int>(std::find(among.begin(), among.end(), f) - among.begin());
    std::vector<UiRect> rects;
    for (const Object* o : among) rects.push_back(o->button->rect);
    moveFocus(focusStep(rects, from, *d), among);
    return true;
  }
  if (sym == SDLK_TAB) {
    if (down && !aim) {
      auto among = focusable();
      const Object* f = focused();
      int from =
          f ? static_cast<int>(std::find(among.begin(), among.end(), f) - among.begin()) : -1;
      moveFocus(focusNext(static_cast<int>(among.size()), from, (k.keysym.mod & KMOD_SHIFT) != 0),
                among);
    }
    return true;
  }
  if (sym == SDLK_SPACE || sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
    if (!down || k.repeat) return true;
    if (aim && sym == SDLK_SPACE) {
      pad_.shoot();
    } else if (const Object* f = focused()) {
      game_.click(f->id());
      ++presses_;
      audio_->play("click", 0.8f);
    }
    return true;
  }
  return false;
}

void Session::onController(const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        if (!controllers_.emplace(id, c).second) SDL_GameControllerClose(c);  // already open
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
        SDL_GameControllerClose(it->second);
        controllers_.erase(it);
        pad_.setStick(0, 0);
      }
      break;
    case SDL_CONTROLLERAXISMOTION: {
      if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX && e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY)
        break;
      auto it = controllers_.find(e.caxis.which);
      if (it == controllers_.end() || panels_.open() || !canAim()) break;
      pad_.setStick(axis(SDL_GameControllerGetAxis(it->second, SDL_CONTROLLER_AXIS_LEFTX)),
                    axis(SDL_GameControllerGetAxis(it->second, SDL_CONTROLLER_AXIS_LEFTY)));
      break;
    }
    default:
      break;
  }
}

void Session::noteMotion() {
  double now = effectsNow();
  const LevelStatus& st = level();
  if (!motion_.note(game_.scene(), game_.sceneLoads(), {st.won, st.playAgain}, now)) return;
  // The finale, which shows an end screen of its own instead of the banner, gets the burst too.
  if (!game_.scene()) return;
  // Most levels play the win sound from their own goal floor; the window plays it for the rest.
  bool ownSound = false;
  for (auto& o : game_.scene()->objects())
    ownSound = ownSound || (o->sound && o->sound->clip == "win");
  if (!ownSound) audio_->play("win", 1.0f);
  // From the goal floor that counted the balls, or the view's lower middle without one.
  const Viewport& v = map_.view;
  ImVec2 from(float(v.w) * 0.5f, float(v.h) * 0.8f);
  bc::LevelStatus goals(*game_.scene());
  if (!goals.goals().empty())
    if (auto p = worldOnScreen(*game_.scene(), goals.goals().front().object->position(), v.w, v.h))
      from = ImVec2(std::clamp(p->x, 0.0f, float(v.w)), std::clamp(p->y, 0.0f, float(v.h)));
  motion_.burst(float(v.x) + from.x, float(v.y) + from.y, map_.uiScale(),
                ballColours(*game_.scene()), now);
}

void Session::draw(bool live, bool whole) {
  renderer_.setCamera(intro_.flying() ? std::optional<CameraPose>(intro_.camera()) : std::nullopt);
  noteMotion();
  renderer_.prepare(game_.scene(), game_.time().time, game_.time().realTime, map_.view, drawW_,
                    drawH_);
  PanelAction action = PanelAction::None;
  HudExtras extras;
  // While paused the scene's interface is shown but not pressed: the game could not answer.
  extras.live = live && !panels_.open() && !intro_.up();
  extras.completed = &rules_.completed();
  extras.locked = &rules_.locked();
  extras.labelTexts = &rules_.labelTexts();
  extras.buttonTexts = &rules_.buttonTexts();
  extras.bestBalls = &bestBalls_;
  pictureTextures_.clear();
  if (pictures_)
    for (auto& [o, level] : pictureButtons_)
      if (auto picture = pictures_->picture(level); picture.texture) pictureTextures_[o] = picture;
  extras.pictures = &pictureTextures_;
  extras.titleScreen = game_.sceneIndex() == 0 && !game_.pack();
  if (!panels_.open()) extras.focused = focused();
  if (level().launchers + rules_.shotsTaken() > 0 || level().needed > 0) extras.level = &level();
  extras.shotsTaken = rules_.shotsTaken();
  if (showStats_ && !overlayText_.empty()) extras.stats = &overlayText_;
  double now = effectsNow();
  extras.bannerIn = motion_.bannerIn(now);
  extras.panelIn = motion_.panelIn(now);
  extras.veil = motion_.veil(now);
  auto pieces = motion_.pieces(now);
  if (!pieces.empty()) extras.effects = [&pieces](ImDrawList* dl) { drawConfetti(dl, pieces); };
  bool errors = watcher_ && !watcher_->errors().empty();
  if (showProbe_ && game_.scene())
    probing_ = probe(game_, game_.pointer().x, game_.pointer().y, options_.probe);
  if (errors || showProbe_)
    extras.tools = [this, errors](ImFont* font) {
      ImDrawList* dl = ImGui::GetForegroundDrawList();
      if (showProbe_ && game_.scene())
        drawProbing(dl, font, map_, renderer_.lastFrame().camera, probing_);
      if (errors) drawSceneErrors(dl, font, map_, watcher_->errors());
    };
  // Drawn also when not live (nothing pressed then), so that its buttons are there to be hit in
  // the first frame that takes input.
  if (game_.scene())
    extras.panels = [&](ImFont* font) {
      PanelState st;
      st.inMenu = game_.sceneIndex() == 0;
      st.muted = options_.mute || !audio_->hasDevice();
      st.fullscreen = window_.fullscreen();
      st.prefs = prefs_;
      if (!packs_.empty()) st.packs = &packRows_;
      st.solution = hasSolution_ && levelWon(game_.sceneIndex());
      st.best = inLevel() && shelf_ && shelf_->bestBalls().count(game_.sceneIndex()) > 0;
      st.adverts = game_.service<adsdk::GameLink>() != nullptr;
      buttonRects_.clear();
      if (intro_.up())
        drawCard(font);
      else if (!panels_.open())
        drawWindowButtons(font);
      action = panels_.draw(map_, font, st);
      if (!live) action = PanelAction::None;
    };
  int closes = overlay_ ? overlay_->closes() : 0;
  int n = ui_.build(game_, map_, drawW_, drawH_, live ? pointer_ : PointerFrame{}, extras);
  // The game's own advert closed by a tap: the attempt's recording plays the tap again.
  if (overlay_ && overlay_->closes() != closes && recorder_) recorder_->adAction("close");
  // Reproducible runs and read-backs draw every frame whole, as they always have.
  unchanged_ = !paint(whole || options_.fixedFrames || keepNext_ || options_.keepEveryFrame);
  if (extras.panels) drawnPage_ = panels_.page();
  if (n > 0 && extras.live) {
    presses_ += n;
    audio_->play("click", 0.8f);
  }
  if (action != PanelAction::None) {
    audio_->play("click", 0.8f);
    pending_ = action;  // acted on after the frame: a panel may load a scene
  }
}

bool Session::paint(bool whole) {
  const FrameRecord& f = renderer_.lastFrame();
  std::uint64_t key = ui_.drawKey(sceneKey(f));
  bool behind = false;
  std::vector<float> clouds = cloudPixels(f, behind);
  bool same = !whole && painted_ && key == paintedKey_ && !behind;
  // Nothing but clouds that moved less than a pixel: the picture on screen is still right.
  if (same && largestMove(clouds, paintedClouds_) < 1.0f) {
    ++redraws_.none;
    return false;
  }
  if (same && canvasKey_ == key && canvasKept_) {
    ++redraws_.clouds;
    PixelRect clip = cloudRect(f, clouds).unite(cloudRect(f, paintedClouds_));
    renderer_.draw(canvas_.framebuffer(), &clip);
    ui_.present(&clip, drawH_);
    canvas_.showOnWindow();
  } else {
    ++redraws_.whole;
    renderer_.draw();
    ui_.present();
    // A picture that stood still for a frame is likely to stand still for more: keep a copy
    // for the next frames to draw only their clouds into.
    canvasKept_ = same && canvasUsable_ && canvas_.ensure(drawW_, drawH_);
    if (canvasKept_) {
      canvas_.takeFromWindow();
      canvasKey_ = key;
    }
  }
  painted_ = true;
  paintedKey_ = key;
  paintedClouds_ = std::move(clouds);
  return true;
}

void Session::loadNow(int buildIndex) {
  game_.loadScene(buildIndex);
  noteScene();
}

void Session::setPreferences(const Preferences& p) {
  prefs_ = p;
  applyAdverts();
  audio_->setMasterVolume(prefs_.volume / 100.0f);
  pad_.setSensitivity(prefs_.stickSensitivity);
  renderer_.setAimGuide(prefs_.aimGuide);
  if (options_.prefsStore) savePreferences(*options_.prefsStore, prefs_);
}

void Session::apply(PanelAction a) {
  Preferences p = prefs_;
  switch (a) {
    case PanelAction::None:
      break;
    case PanelAction::Pause:
      panels_.show(Panels::Page::Pause);
      break;
    case PanelAction::Continue:
      panels_.show(Panels::Page::None);
      break;
    case PanelAction::Restart:
      panels_.show(Panels::Page::None);
      // A scene played from its file alone (an author's) has no build index: its file again.
      if (game_.sceneIndex() < 0 && game_.scene() && !game_.scene()->file().empty()) {
        game_.loadSceneFile(game_.scene()->file(), -1);
        noteScene();
      } else {
        loadNow(game_.sceneIndex());
      }
      break;
    case PanelAction::Menu:
      panels_.show(Panels::Page::None);
      loadNow(0);
      break;
    case PanelAction::Settings:
      panels_.show(Panels::Page::Settings);
      break;
    case PanelAction::Quit:
      quit_ = true;
      break;
    case PanelAction::Back:
      panels_.back();
      break;
    case PanelAction::VolumeDown:
    case PanelAction::VolumeUp:
      p.volume =
          std::clamp(p.volume + (a == PanelAction::VolumeUp ? kVolumeStep : -kVolumeStep), 0, 100);
      setPreferences(p);
      break;
    case PanelAction::SensitivityDown:
    case PanelAction::SensitivityUp:
      p.stickSensitivity = std::clamp(
          p.stickSensitivity +
              (a == PanelAction::SensitivityUp ? kStickSensitivityStep : -kStickSensitivityStep),
          kStickSensitivityMin, kStickSensitivityMax);
      setPreferences(p);
      break;
    case PanelAction::ToggleFullscreen:
      window_.toggleFullscreen();
      p.fullscreen = window_.fullscreen();
      setPreferences(p);
      break;
    case PanelAction::CycleAimGuide:
      p.aimGuide = p.aimGuide == AimGuide::Off     ? AimGuide::Short
                   : p.aimGuide == AimGuide::Short ? AimGuide::Long
                                                   : AimGuide::Off;
      setPreferences(p);
      break;
    case PanelAction::ToggleFrameCap:
      p.frameCap = p.frameCap == FrameCap::Display ? FrameCap::Unlimited : FrameCap::Display;
      setPreferences(p);
      break;
    case PanelAction::AskReset:
      panels_.show(Panels::Page::ConfirmReset);
      break;
    case PanelAction::Packs:
      refreshPacks();
      panels_.show(Panels::Page::Packs);
      break;
    case PanelAction::OpenPack:
      panels_.showPack(panels_.chosen());
      break;
    case PanelAction::PlayPackLevel:
      if (panels_.pack() >= 0 && panels_.pack() < static_cast<int>(packs_.size())) {
        panels_.show(Panels::Page::None);
        game_.playPack(packs_[static_cast<std::size_t>(panels_.pack())]);
        loadNow(panels_.chosen());
      }
      break;
    case PanelAction::WatchReplay:
      startWatching(WatchWhat::Attempt);
      break;
    case PanelAction::WatchSolution:
      panels_.show(Panels::Page::None);
      startWatching(WatchWhat::Solution);
      break;
    case PanelAction::Hint:
      requestHint();
      break;
    case PanelAction::WatchBest:
      panels_.show(Panels::Page::None);
      startWatching(WatchWhat::Best);
      break;
    case PanelAction::ToggleAdverts:
      p.advertsOff = !p.advertsOff;
      setPreferences(p);
      break;
    case PanelAction::ConfirmReset:
      // The game's own progress, also when asked from a pack's level; packs keep theirs.
      game_.playPack(nullptr);
      lastPack_ = nullptr;
      PlatformRules::resetProgress(game_);  // the menu shows it
      panels_.show(Panels::Page::None);
      loadNow(0);
      break;
  }
}

void Session::onKey(int key) {
  if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
    if (panels_.open())
      panels_.back();
    else if (game_.scene())
      panels_.show(Panels::Page::Pause);
  } else if (key == SDLK_F11) {
    apply(PanelAction::ToggleFullscreen);
  } else if (key == SDLK_F3) {
    showStats_ = !showStats_;
    lastOverlay_ = {};  // shown at once
  } else if (key == SDLK_F2) {
    showProbe_ = !showProbe_;
  }
}

void Session::onWindowEvent(int event) {
  if (options_.fixedFrames) return;  // reproducible runs ignore the desktop
  switch (event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
      focusLost_ = true;
      router_.releaseAll();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED:
      focusLost_ = false;
      break;
    default:
      break;
  }
}

void Session::countFrame(std::chrono::steady_clock::time_point start,
                         std::chrono::steady_clock::time_point worked, std::uint64_t stepsBefore) {
  auto end = std::chrono::steady_clock::now();
  double busy = std::chrono::duration<double>(worked - start).count();
  // Shown to shown; the first frame after a pause has only its own work to count.
  double frame = afterFrame_ ? std::chrono::duration<double>(end - lastShown_).count() : busy;
  lastShown_ = end;
  afterFrame_ = true;
  stats_.add(frame, busy, static_cast<int>(game_.time().physicsSteps - stepsBefore));
  if (options_.statsLine) {
    if (std::chrono::duration<double>(end - lastLine_).count() >= options_.statsLineSeconds) {
      options_.statsLine(formatSummary(stats_.summary(stats_.frames() - framesAtLine_)));
      framesAtLine_ = stats_.frames();
      lastLine_ = end;
    }
  }
  if (showStats_ && std::chrono::duration<double>(end - lastOverlay_).count() >= 0.5) {
    // Over about the last five seconds at 60 frames a second; text made twice a second only.
    FrameSummary sum = stats_.summary(300);
    char text[160];
    std::snprintf(text, sizeof text,
                  "%.1f fps\nframe %.1f ms p50, %.1f p99\nbusy %.1f ms p50, %.1f p99\n%.2f "
                  "physics steps a frame",
                  sum.fps, sum.p50 * 1e3, sum.p99 * 1e3, sum.busyP50 * 1e3, sum.busyP99 * 1e3,
                  sum.stepsPerFrame);
    overlayText_ = text;
    lastOverlay_ = end;
  }
}

bool Session::step() {
  if (!open_) return false;
  if (watch_) return stepWatch();
  auto start = std::chrono::steady_clock::now();
  pollWatcher();
  noteScene();
  measure();
  if (!warm_) {
    // The interface finds what a press lands on from the frame before: draw one first, so that a
    // click that came before anything was shown is not lost.
    draw(false, true);
    warm_ = true;
  }
  auto onCorner = [this](float x, float y) {
    if (!game_.scene()) return false;
    if (contains(map_.uiToDrawable(Panels::cornerRect()), x, y)) return true;
    // The packs button, in the menu's other corner.
    return !packs_.empty() && game_.sceneIndex() == 0 && !game_.pack() &&
           contains(map_.uiToDrawable(Panels::packsRect()), x, y);
  };
  stepHint();
  // Pictures for the level select until it has them all, a few milliseconds' worth a frame (one
  // at least), so the menu stays live meanwhile; those read back from the cache come many at once.
  if (pictures_ && !pictureLevels_.empty()) {
    bool made = false;
    while (pictures_->makeNext(pictureLevels_)) {
      made = true;
      if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(6)) break;
    }
    if (made) idleFrames_ = std::max(idleFrames_, 1);
  }
  // The hint's advert is drawn as the game's are, over everything.
  ui_.setOverlay(hintOverlay_ && hintOverlay_->up() ? hintOverlay_.get() : overlay_.get());
  auto onUi = [&](float x, float y) {
    if (overlay_ && overlay_->up()) return true;  // the advert takes every tap
    if (hintOverlay_ && hintOverlay_->up()) return true;
    if (panels_.open()) return true;     // modal: every press is the panel's
    if (intro_.up()) return true;        // so is every press on the level's card
    if (level().playAgain) return true;  // so is the level's play-again panel
    for (auto& [id, r] : buttonRects_)
      if (contains(r, x, y)) return true;  // the window's own buttons
    return onCorner(x, y) || (game_.scene() && Ui::buttonAt(*game_.scene(), map_, x, y) != nullptr);
  };
  auto inView = [this](float x, float y) { return map_.view.contains(x, y); };
  SDL_Event e;
  bool running = true, input = false;
  // The event that woke a paused step comes first, so events keep their order.
  auto nextEvent = [this](SDL_Event& ev) {
    if (!waiting_) return SDL_PollEvent(&ev) == 1;
    ev = *std::exchange(waiting_, std::nullopt);
    return true;
  };
  while (nextEvent(e)) {
    input = true;
    if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
      SDL_Keycode k = controllerKey(e.cbutton.button);
      if (k == SDLK_UNKNOWN || !controllers_.count(e.cbutton.which)) continue;
      bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      SDL_Event as{};
      as.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      as.key.timestamp = e.cbutton.timestamp;
      as.key.windowID = SDL_GetWindowID(window_.sdl());
      as.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      as.key.keysym.sym = k;
      as.key.keysym.scancode = SDL_GetScancodeFromKey(k);
      e = as;
    } else if (e.type >= SDL_CONTROLLERAXISMOTION && e.type <= SDL_CONTROLLERDEVICEREMAPPED) {
      onController(e);
      continue;
    }
    bool key = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP;
    // A page reads keys once it has been drawn (its buttons exist for the focus to move to).
    if (key && panels_.page() != drawnPage_) {
      waiting_ = e;
      break;
    }
    if (auto p = pointerEvent(e, drawW_, drawH_, map_)) {
      if (p->kind == PointerEvent::Kind::Down) {
        // The pointer takes over from the keys: no aim of theirs, no focus ring.
        pad_.cancel();
        focus_ = 0;
      }
      // The card goes on the release of a press that began on it; the corner still pauses.
      bool card =
          intro_.up() && !panels_.open() && !p->synthesizedFromTouch && !onCorner(p->x, p->y);
      if (card && p->kind == PointerEvent::Kind::Down) introPress_ = true;
      router_.handle(*p, onUi, inView);
      if (card && p->kind == PointerEvent::Kind::Up && std::exchange(introPress_, false)) {
        dismissIntro();
        break;
      }
      // A press or release on the panels or their corner button may open a page: what comes
      // after it waits for the next frame.
      if (p->kind != PointerEvent::Kind::Move && (panels_.open() || onCorner(p->x, p->y))) break;
      continue;
    }
    if (e.type == SDL_QUIT) running = false;
    if (e.type == SDL_KEYDOWN && !e.key.repeat &&
        (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK ||
         e.key.keysym.sym == SDLK_F11 || e.key.keysym.sym == SDLK_F3 ||
         e.key.keysym.sym == SDLK_F2)) {
      onKey(e.key.keysym.sym);
      continue;
    }
    // The interface sees every key too, so that it knows which are down when a panel opens.
    bool played = key && !panels_.open() && game_.scene() && !(overlay_ && overlay_->up()) &&
                  onPlayKey(e.key);
    ui_.processEvent(e);
    if (played) break;  // one key event a frame, as below
    if (e.type == SDL_WINDOWEVENT) onWindowEvent(e.window.event);
    // The interface reads keys as held or not once a frame, so a press and release in the same
    // frame would be lost: one key event a frame, the rest wait in the queue.
    if (key) break;
  }
  if (!running || quit_) return false;
  measure();

  if (paused()) {
    // The game clock stands still; the picture stays up (with the panel, if one is open). Keys
    // let go meanwhile go to the panel, so the aim stops moving (it is kept).
    pad_.letGo();
    afterFrame_ = false;
    pointer_ = router_.frame();
    auto now = std::chrono::steady_clock::now();
    double real =
        options_.fixedFrames
            ? kFixedFrame
            : std::min(kLongestFrame, std::chrono::duration<double>(now - introClock_).count());
    if (intro_.up() && !panels_.open() && !focusLost_) intro_.advance(real);
    pausedSeconds_ += real;
    introClock_ = now;
    draw(!focusLost_, true);
    // A screenshot taken with a panel open shows the panel.
    if ((keepNext_ || options_.keepEveryFrame) && !window_.readPixels(picture_)) picture_ = {};
    keepNext_ = false;
    window_.swap();
    apply(std::exchange(pending_, PanelAction::None));
    if (quit_) return false;
    stood_ = true;
    if (options_.fixedFrames) return true;
    // A few frames after any input, for the interface to answer it; then sleep until something
    // happens; the next step handles what came.
    if (input) idleFrames_ = 6;
    // The fly-over and the card's fade move on their own.
    bool moving =
        (intro_.up() && (intro_.flying() || intro_.shown() < 1)) || motion_.moving(effectsNow());
    if (moving) idleFrames_ = std::max(idleFrames_, 1);
    if (idleFrames_ > 0 && !focusLost_) {
      --idleFrames_;
      pacer_.wait(1.0 / kDefaultFrameRate);
    } else {
      SDL_Event next;
      if (!platform::kPagePacesFrames && SDL_WaitEventTimeout(&next, 250)) waiting_ = next;
    }
    return true;
  }

  auto now = std::chrono::steady_clock::now();
  if (stood_) {  // the pause was no game time
    last_ = now;
    pacer_.reset();
    stood_ = false;
  }
  double dt = options_.fixedFrames
                  ? kFixedFrame
                  : std::min(kLongestFrame, std::chrono::duration<double>(now - last_).count());
  last_ = now;
  pointer_ = router_.frame();
  // The keys' and the stick's aim is the game's pointer, unless a real one is down.
  AimPad::Frame aim = pad_.frame(dt, map_.view);
  bool held = pointer_.gameHeld;
  float px = pointer_.x, py = pointer_.y;
  if (aim.active && !held && !router_.down()) held = aim.held, px = aim.x, py = aim.y;
  Vec3 sp = map_.toScreen(px, py);
  game_.setPointerInput(held, sp.x, sp.y);
  std::uint64_t stepsBefore = game_.time().physicsSteps;
  unchanged_ = false;
  game_.frame(dt);
  apply(std::exchange(pending_, PanelAction::None));
  noteScene();
  if (introArmed_ && game_.sceneLoads() == introLoad_ && game_.time().frameCount > introFrame_)
    startIntro();
  if ((keepNext_ || options_.keepEveryFrame) && !window_.readPixels(picture_)) picture_ = {};
  keepNext_ = false;
  Pacing pace = pacingFor(game_.settings(), window_.refreshRate(), prefs_.frameCap);
  window_.setSwapInterval(options_.fixedFrames ? 0 : pace.swapInterval);
  // A software rasteriser draws the frame when it is asked to finish it: done before the wait, so
  // that the swap after it only shows the picture.
  if (!unchanged_ && !options_.fixedFrames && softwareGl_) glFinish();
  auto worked = std::chrono::steady_clock::now();
  // Shown when due rather than when ready: a frame that took longer to make is not shown later
  // than the rest, as where the driver syncs to the display. With vertical sync the swap does the
  // last bit of the wait where the driver blocks on it.
  if (!options_.fixedFrames) pacer_.wait(pace.swapInterval ? pace.period - 0.002 : pace.period);
  if (!unchanged_) window_.swap();
  countFrame(start, worked, stepsBefore);
  return !game_.quitRequested() && !quit_;
}

}  // namespace bc::frontend

namespace bc::frontend {

// A recording plays instead of the game: the player's game stands still under it, and its clock
// takes none of the time spent watching.
bool Session::stepWatch() {
  auto inView = [this](float x, float y) { return map_.view.contains(x, y); };
  auto onUi = [](float, float) { return true; };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) return false;
    if (auto p = pointerEvent(e, drawW_, drawH_, map_)) {
      router_.handle(*p, onUi, inView);
      if (p->kind != PointerEvent::Kind::Move) break;  // the bar answers one tap a frame
      continue;
    }
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
      SDL_Keycode k = e.key.keysym.sym;
      if (k == SDLK_ESCAPE || k == SDLK_AC_BACK) watchAction_ = Watch::Action::Exit;
      if (k == SDLK_SPACE)
        watchAction_ = watch_->over() ? Watch::Action::Again : Watch::Action::Pause;
      continue;
    }
    ui_.processEvent(e);
    if (e.type == SDL_WINDOWEVENT) onWindowEvent(e.window.event);
  }
  measure();
  auto now = std::chrono::steady_clock::now();
  double dt = options_.fixedFrames
                  ? kFixedFrame
                  : std::min(kLongestFrame, std::chrono::duration<double>(now - last_).count());
  last_ = now;
  if (!focusLost_) watch_->advance(dt);
  pointer_ = router_.frame();
  drawWatch();
  if ((keepNext_ || options_.keepEveryFrame) && !window_.readPixels(picture_)) picture_ = {};
  keepNext_ = false;
  window_.setSwapInterval(options_.fixedFrames ? 0 : 1);
  window_.swap();
  Watch::Action a = std::exchange(watchAction_, Watch::Action::None);
  if (a == Watch::Action::Exit) {
    watch_.reset();
    painted_ = canvasKept_ = false;  // the picture on screen is the recording's: draw anew
    stood_ = true;                   // no game time passed meanwhile
    afterFrame_ = false;
    router_.releaseAll();
    return true;
  }
  if (a != Watch::Action::None) {
    audio_->play("click", 0.8f);
    watch_->act(a);
  }
  if (!options_.fixedFrames) pacer_.wait(1.0 / kDefaultFrameRate - 0.002);
  return true;
}

void Session::drawWatch() {
  Game& g = watch_->game();
  // The player's boards' light belongs to the player's scene, not to the recording's.
  renderer_.setGlow(nullptr);
  renderer_.render(g.scene(), g.time().time, g.time().realTime, map_.view, drawW_, drawH_);
  renderer_.setGlow(&motion_.glow());
  HudExtras extras;
  extras.live = false;  // the recording presses its own buttons
  LevelStatus level = g.scene() ? readLevel(*g.scene()) : LevelStatus{};
  // Shots so far: the launchers the level began with, less those still to shoot.
  if (watchLaunchers_ < 0 || watch_->played() <= 1) watchLaunchers_ = level.launchers;
  watchLaunchers_ = std::max(watchLaunchers_, level.launchers);
  if (level.launchers > 0 || level.needed > 0) extras.level = &level;
  extras.shotsTaken = watchLaunchers_ - level.launchers;
  buttonRects_.clear();
  extras.panels = [&](ImFont* font) {
    Watch::Action a = watch_->drawBar(map_, font);
    if (a != Watch::Action::None) watchAction_ = a;
  };
  ui_.frame(g, map_, drawW_, drawH_, pointer_, extras);
}

}  // namespace bc::frontend
