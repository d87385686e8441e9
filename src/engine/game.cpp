// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/part_table.h"
#include "engine/scene_file.h"

namespace bc {

// Runs the game loop over one current scene: pointer, clicks, starts, clock, physics steps,
// updates, delayed calls, posted functions, drawing, and last a requested scene load. Hooks may
// remove behaviours or load a scene in the middle of this, so removals only set flags until the
// lists are compacted late in the frame, and a replaced scene is parked in retired_ to be freed
// after drawing. Loops therefore test removed_, and several also whether scene_ is still the one
// they began with. Work from other threads comes in through post; stored values, symbols and the
// event record serve all stages.
Game::Game(const Registry& registry, GameOptions options)
    : registry_(&registry), options_(std::move(options)) {
  symbols_.reserve(256);
}

Game::~Game() {
  // Services may run threads that post into this game; they stop first.
  services_.clear();
  // Behaviours may hold handles into the scene; free the scene before the rest.
  scene_.reset();
  retired_.reset();
}

// --- Scenes ----------------------------------------------------------------------------------

bool Game::loadSceneTable() {
  std::string why;
  auto table = SceneTable::read(assets::sceneTable(options_.assetsDir), why);
  if (!table) {
    log(why);
    return false;
  }
  sceneTable_ = std::move(*table);
  return true;
}

void Game::playPack(std::shared_ptr<const LevelPack> pack) {
  pack_ = std::move(pack);
}

// The prefix keeps a pack's stored values apart from the game's own: with a prefix "p.", key
// "best" is stored as "p.best".
std::string Game::storedKey(std::string_view key) const {
  return pack_ ? pack_->keyPrefix() + std::string(key) : std::string(key);
}

bool Game::loadScene(int buildIndex) {
  std::string why;
  if (pack_) {
    std::filesystem::path file = pack_->levelFile(buildIndex);
    if (!file.empty()) return loadSceneFile(file, buildIndex);
    // The menu, or past the last level: the pack is done with; its menu is the game's.
    pack_.reset();
    buildIndex = 0;
  }
  auto file = sceneTable_.file(buildIndex, assets::scenes(options_.assetsDir), why);
  if (!file) {
    log(why);
    return false;
  }
  return loadSceneFile(*file, buildIndex);
}

bool Game::loadSceneFile(const std::filesystem::path& file, int buildIndex) {
  // The file is read in full before the running scene is touched, so a scene that fails to load
  // leaves the old one in place.
  SceneLoad load = bc::loadSceneFile(*registry_, file, assets::prefabs(options_.assetsDir));
  if (!load.ok()) {
    log("cannot load scene " + std::to_string(buildIndex) + ": " + load.errors());
    return false;
  }
  return loadSceneDesc(*load.scene, buildIndex);
}

bool Game::loadSceneDesc(const SceneDesc& desc, int buildIndex) {
  if (tap_.sceneLoading) tap_.sceneLoading();
  // Everything of the old scene goes: its objects, behaviours and pending calls.
  retired_ = std::move(scene_);
  // live_ and calls_ hold raw pointers to behaviours of the old scene, so neither may outlast it.
  live_.clear();
  calls_.clear();
  loggedOnce_.clear();
  removalsPending_ = false;
  listsNeedCompacting_ = false;
  // A release waiting for a physics step belongs to the scene it was made in: the tap on a
  // next-level button must not shoot the first ball of the new level.
  pointer_.releaseForStep = false;

  // Physics steps of the new scene are counted from its load, so a level played from the menu
  // steps exactly as the same level loaded on its own.
  time_.fixedTime = time_.time;

  // Clicks are stamped with this count, so those queued for the old scene no longer match and are
  // dropped in deliverClicks.
  ++sceneLoads_;
  auto scene = std::make_unique<Scene>(*this, buildIndex, desc.file, desc.gravity);
  Scene& s = *scene;
  s.setTask(desc.task);
  // scene_ is null while the new scene builds, so an invoke made from here is ignored.
  s.build(desc);

  scene_ = std::move(scene);
  record(event::SceneLoaded{buildIndex});
  for (auto& line : desc.notices) log(line);

  // Creation hooks run for every behaviour of the new scene before any start.
  for (auto& o : s.objects_)
    for (auto& b : o->behaviours_)
      if (b->class_->hooks & kHookAwake) callHook(*b, kHookAwake);
  for (auto& o : s.objects_)
    if (o->sound && o->sound->playOnEnable && o->activeInHierarchy()) o->playSound();
  return true;
}

void Game::requestScene(int buildIndex) {
  requestedScene_ = buildIndex;
  sceneRequested_ = true;
}

// --- Frame -----------------------------------------------------------------------------------

void Game::frame(double realDt) {
  // Written as !(realDt >= 0) so that NaN, which fails the comparison, becomes 0 like a negative
  // value.
  if (!(realDt >= 0) || !std::isfinite(realDt)) realDt = 0;
  if (tap_.frame) tap_.frame(realDt);
  inFrame_ = true;
  time_.unscaledDeltaTime = static_cast<float>(realDt);
  time_.realTime += realDt;
  // While any service holds the game, real time goes on but game time, physics and updates stand
  // still, and the pointer is not sampled, so a release made meanwhile shows in the first running
  // frame.
  held_ = std::any_of(services_.begin(), services_.end(),
                      [](const std::unique_ptr<GameService>& s) { return s->holdsGame(); });
  if (held_) {
    heldFrame();
    inFrame_ = false;
    return;
  }

  samplePointer();
  if (scene_) {
    deliverClicks();
    runStarts();
  }
  // After the starts: a level whose start sets the time scale runs at it from its first frame.
  advanceClock(realDt);
  if (scene_) {
    physicsStep();
    runUpdates();
    if (callDue()) runDueCalls();
  }
  runPosted();
  if (scene_ && listsNeedCompacting_) compactLists();
  if (render_) render_();
  // A scene replaced earlier in this frame may have had its own method on the stack; by now that
  // call has returned, so it can be freed.
  retired_.reset();
  // The flag is cleared before loading, so a request made by a creation hook of the new scene
  // stands for the next frame.
  if (sceneRequested_) {
    sceneRequested_ = false;
    int idx = requestedScene_;
    loadScene(idx);
  }
  time_.frameCount++;
  inFrame_ = false;
}

void Game::heldFrame() {
  // A tap on whatever covers the game never reaches the scene underneath.
  clicks_.clear();
  time_.deltaTime = 0;
  runPosted();
  if (render_) render_();
  retired_.reset();
  if (sceneRequested_) {
    sceneRequested_ = false;
    loadScene(requestedScene_);
  }
  time_.frameCount++;
}

void Game::advanceClock(double realDt) {
  // Capped after scaling: with maximumDeltaTime at 0.1, a frame of 0.08 s at scale 2 advances 0.1,
  // not 0.16.
  double dt = std::min(realDt * settings_.timeScale, double(time_.maximumDeltaTime));
  time_.deltaTime = static_cast<float>(dt);
  // A running average with a fifth of the weight on the newest frame: 0.02 followed by a frame of
  // 0.04 gives 0.024. The first frame has no past and stands for itself.
  time_.smoothDeltaTime = time_.frameCount == 0
                              ? time_.deltaTime
                              : time_.smoothDeltaTime * 0.8f + time_.deltaTime * 0.2f;
  time_.time += dt;
  time_.frameTime = time_.time;
}

void Game::samplePointer() {
  bool was = pointer_.held;
  pointer_.held = inputHeld_;
  pointer_.x = inputX_;
  pointer_.y = inputY_;
  pointer_.released = was && !inputHeld_;
  // `released` lasts one frame, but a frame may hold no physics step, so releaseForStep stays set
  // until one has run.
  if (pointer_.released) pointer_.releaseForStep = true;
}

void Game::setPointerInput(bool held, float x, float y) {
  inputHeld_ = held;
  inputX_ = x;
  inputY_ = y;
}

void Game::setPointerPosition(float x, float y) {
  inputX_ = x;
  inputY_ = y;
}

void Game::click(ObjectId id) {
  clicks_.push_back({sceneLoads_, id});
}

void Game::deliverClicks() {
  if (clicks_.empty()) return;
  // Taken out first, so a click queued by a handler waits for the next frame and the loop's list
  // cannot change under it.
  auto clicks = std::move(clicks_);
  clicks_.clear();
  for (auto& c : clicks) {
    if (!scene_) return;
    if (c.sceneLoad != sceneLoads_ || c.object >= scene_->objects_.size()) continue;
    Object* o = scene_->objects_[c.object].get();
    if (!o->button || !o->activeInHierarchy() || !o->button->interactable) continue;
    if (tap_.click) tap_.click(*o);
    // Copy: a handler may load a scene or change the button.
    auto targets = o->button->onClick;
    Scene* at = scene_.get();
    for (auto& t : targets) {
      if (scene_.get() != at || !t.target) break;
      for (auto& b : t.target->behaviours_) {
        if (b->removed_) continue;
        if (!t.className.empty() && b->className() != t.className) continue;
        if (const MethodInfo* m = b->class_->method(t.method)) {
          m->call(*b);
          flushRemovals();
          break;
        }
      }
    }
  }
}

void Game::ensureStarted(Behaviour& b) {
  if (b.started_) return;
  // Set before start() runs, so a start that leads back here cannot run twice.
  b.started_ = true;
  if (b.class_->hooks & kHookStart) {
    b.start();
    flushRemovals();
  }
}

bool Game::callHook(Behaviour& b, unsigned hook, Object* other) {
  switch (hook) {
    case kHookAwake:
      b.awake();
      break;
    case kHookUpdate:
      b.update();
      break;
    case kHookFixedUpdate:
      b.fixedUpdate();
      break;
    case kHookContact:
      b.onContact(*other);
      break;
    default:
      break;
  }
  flushRemovals();
  return true;
}

void Game::runStarts() {
  Scene& s = *scene_;
  // Whether a waiting behaviour may start depends only on switches, re-parenting and enabling:
  // with none of them since the last pass, this pass would start nothing.
  StartsKey key{s.hierarchyVersion_, enableVersion_};
  if (s.pendingStart_.empty() || (s.startsChecked_ && s.startsKey_ == key)) return;
  s.startsChecked_ = true;
  // The key is stored before starting anything, so a switch made by a start() changes the versions
  // and the next pass runs.
  s.startsKey_ = key;
  // Starting may activate objects, so loop over a snapshot and keep those still waiting.
  std::vector<Behaviour*>& pending = startPending_;
  std::vector<Behaviour*>& waiting = startWaiting_;
  pending.clear();
  waiting.clear();
  pending.swap(s.pendingStart_);
  for (Behaviour* b : pending) {
    if (!b || b->removed_ || b->started_) continue;
    if (b->isActiveAndEnabled())
      ensureStarted(*b);
    else
      waiting.push_back(b);
  }
  // Those still waiting come before the newcomers, which keeps the starting order.
  waiting.insert(waiting.end(), s.pendingStart_.begin(), s.pendingStart_.end());
  s.pendingStart_.swap(waiting);
}

void Game::physicsStep() {
  Scene* s = scene_.get();
  int steps = 0;
  // Sums of steps carry rounding errors; the margin keeps a step that is due right now from
  // slipping into the next frame.
  const double eps = 1e-9;
  bool hadRelease = pointer_.releaseForStep;
  // With steps of 0.02 s and 0.05 s gained, steps run at 0.02 and 0.04, and the remaining 0.01
  // carries over to the next frame.
  while (time_.fixedTime + time_.fixedDeltaTime <= time_.time + eps &&
         steps < time_.maxStepsPerFrame) {
    ++steps;
    ++time_.physicsSteps;
    time_.fixedTime += time_.fixedDeltaTime;
    time_.inFixedStep = true;
    float frameDelta = time_.deltaTime;
    time_.deltaTime = time_.fixedDeltaTime;  // inside a step, frame time is the step length
    stepRelease_ = hadRelease;
    for (std::size_t i = 0; i < s->fixedList_.size(); ++i) {
      Behaviour* b = s->fixedList_[i];
      if (!b || b->removed_ || !b->isActiveAndEnabled()) continue;
      if (!b->started_) {
        ensureStarted(*b);
        // start() may have removed or switched off its own behaviour, so both are tested again.
        if (b->removed_ || !b->isActiveAndEnabled()) continue;
      }
      callHook(*b, kHookFixedUpdate);
    }
    // Moves made by the hooks go into the physics before the step, and results come back before
    // contacts are delivered, so contact handlers see the positions after the step.
    s->physics_.syncIn(s->dirty_);
    s->physics_.step(time_.fixedDeltaTime);
    for (const BlowUp& b : s->physics_.blownUp())
      log(objectLabel(*b.object) +
          (b.why == BlowUp::TooFast
               ? ": moved a million units or more in one step, too far for the physics to follow; "
                 "put back where it was and frozen"
               : ": position or velocity is no longer a finite number; put back where it was "
                 "and frozen"));
    s->physics_.syncOut();
    deliverContacts();
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
    stepRelease_ = false;
    // A hook loaded another scene: s is now the replaced one, and no more steps may run on it.
    if (scene_.get() != s) break;
  }
  // With at most 5 steps of 0.02 s, a lag of 0.3 s runs 0.1 s and gives up the other 0.2.
  if (steps >= time_.maxStepsPerFrame && time_.fixedTime + time_.fixedDeltaTime <= time_.time)
    time_.fixedTime = time_.time;  // too far behind: drop the backlog rather than spiral
  if (steps > 0 && hadRelease) pointer_.releaseForStep = false;
}

void Game::deliverContacts() {
  Scene& s = *scene_;
  // Copy: handlers may switch objects off, which changes the world's pair lists.
  auto pairs = s.physics_.newContacts();
  for (auto& [a, b] : pairs) {
    for (int side = 0; side < 2; ++side) {
      Object* self = side == 0 ? a : b;
      Object* other = side == 0 ? b : a;
      // Index loop: a handler may attach nothing, but removals only flag, so indices stay valid.
      for (std::size_t i = 0; i < self->behaviours_.size(); ++i) {
        Behaviour* bh = self->behaviours_[i].get();
        if (bh->removed_ || !(bh->class_->hooks & kHookContact)) continue;
        if (!bh->started_ && bh->isActiveAndEnabled()) ensureStarted(*bh);
        if (bh->removed_) continue;
        callHook(*bh, kHookContact, other);
      }
    }
  }
}

void Game::runUpdates() {
  Scene& s = *scene_;
  for (std::size_t i = 0; i < s.updateList_.size(); ++i) {
    Behaviour* b = s.updateList_[i];
    if (!b || b->removed_ || !b->isActiveAndEnabled()) continue;
    if (!b->started_) {
      ensureStarted(*b);
      if (b->removed_ || !b->isActiveAndEnabled()) continue;
    }
    callHook(*b, kHookUpdate);
  }
  // Animations step after the updates, so a trigger fired in update() already moves its object in
  // this frame.
  if (!s.animating_.empty()) stepAnimations();
}

void Game::fireTrigger(Object& o, std::string_view trigger) {
  if (!o.animator || !scene_) return;
  Animator& a = *o.animator;
  a.triggers.emplace_back(trigger);
  for (std::size_t i = 0; i < a.clips.size(); ++i) {
    if (a.clips[i].trigger != trigger) continue;
    // playing >= 0 goes with being listed in animating_, so a trigger during a clip replaces the
    // clip from the current pose without listing the object twice.
    bool listed = a.playing >= 0;
    a.playing = static_cast<int>(i);
    a.elapsed = 0;
    a.fromPosition = o.localPosition();
    a.fromRotation = o.localRotation().eulerDegrees();
    a.fromScale = o.localScale();
    if (!listed) scene_->animating_.push_back(&o);
    return;
  }
}

void Game::stepAnimations() {
  auto& list = scene_->animating_;
  std::erase_if(list, [&](Object* o) {
    Animator& a = *o->animator;
    // A switched-off object keeps its place and its elapsed time, and goes on when it is active
    // again.
    if (!o->activeInHierarchy()) return false;
    const AnimationClip& c = a.clips[static_cast<std::size_t>(a.playing)];
    a.elapsed += time_.deltaTime;
    // A clip without length ends in its first step. For a 2 s clip at 0.5 s, t is 0.25 and the
    // eased k below is 0.0625 * 2.5 = 0.15625.
    float t = c.seconds > 0 ? std::min(1.0f, a.elapsed / c.seconds) : 1.0f;
    // Eased at both ends, so a lift or a turn starts and stops softly.
    float k = t * t * (3 - 2 * t);
    auto mix = [k](Vec3 from, Vec3 to) { return from + (to - from) * k; };
    if (c.position) o->setLocalPosition(mix(a.fromPosition, *c.position));
    // The angles are mixed rather than the rotations, so a turn from 0 to 360 degrees goes all the
    // way round.
    if (c.rotation) o->setLocalRotation(Quat::euler(mix(a.fromRotation, *c.rotation)));
    if (c.scale) o->setLocalScale(mix(a.fromScale, *c.scale));
    if (t < 1) return false;
    a.playing = -1;
    return true;
  });
}

void Game::runDueCalls() {
  Scene* s = scene_.get();
  while (callDue()) {
    // Copied and popped before the call, because the method may schedule more and so move the
    // queue's storage.
    DelayedCall c = calls_.top();
    calls_.pop();
    Behaviour& b = *c.behaviour;
    if (b.removed_) continue;
    --b.pendingCalls_;
    c.method->call(b);
    flushRemovals();
    if (scene_.get() != s) break;
  }
}

void Game::runPosted() {
  for (auto& s : services_) s->frameBoundary();
  // A post that lands after this look waits for the next frame, as one after the swap would.
  if (!postedAny_.load(std::memory_order_acquire)) return;
  std::vector<std::function<void()>> fns;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    // Swapped out so that the functions run without the lock; one that posts again neither
    // deadlocks nor runs its new post in this frame.
    fns.swap(posted_);
    postedAny_.store(false, std::memory_order_relaxed);
  }
  for (auto& f : fns) {
    f();
    flushRemovals();
  }
}

void Game::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(std::move(fn));
  postedAny_.store(true, std::memory_order_release);
}

Behaviour* Game::findBehaviour(std::uint64_t id) const {
  auto it = live_.find(id);
  return it == live_.end() || it->second->removed_ ? nullptr : it->second;
}

GameService& Game::addService(std::unique_ptr<GameService> service) {
  services_.push_back(std::move(service));
  return *services_.back();
}

void Game::flushPendingRemovals() {
  removalsPending_ = false;
  for (auto& o : scene_->objects_)
    for (auto& b : o->behaviours_)
      if (b->removePending_ && !b->removed_) {
        // The behaviour is only flagged; it stays allocated with its object, so pointers in the
        // lists and in calls_ remain valid.
        b->removed_ = true;
        live_.erase(b->id_);
        listsNeedCompacting_ = true;
      }
}

void Game::compactLists() {
  listsNeedCompacting_ = false;
  Scene& s = *scene_;
  auto gone = [](Behaviour* b) { return !b || b->removed_; };
  s.updateList_.erase(std::remove_if(s.updateList_.begin(), s.updateList_.end(), gone),
                      s.updateList_.end());
  s.fixedList_.erase(std::remove_if(s.fixedList_.begin(), s.fixedList_.end(), gone),
                     s.fixedList_.end());
}

double Game::now() const {
  // Inside a step this is the step's time, so delays set from fixedUpdate do not depend on how
  // frames fall.
  return time_.inFixedStep ? time_.fixedTime : time_.time;
}

void Game::setTimeScale(float s) {
  // A refused value leaves the old scale; a NaN or negative one would spoil or turn back the clock
  // in advanceClock.
  if (!std::isfinite(s) || s < 0) return;
  if (s == settings_.timeScale) {
    settings_.timeScale = s;
    return;
  }
  settings_.timeScale = s;
  record(event::TimeScale{s});
}

// --- Services ----------------------------------------------------------------------------------

int Game::getInt(std::string_view key, int fallback) {
  if (pack_) return store_->getInt(storedKey(key), fallback);
  return store_->getInt(key, fallback);
}

void Game::setInt(std::string_view key, int value) {
  std::string stored = storedKey(key);
  store_->setInt(stored, value);
  record(event::Store{std::move(stored), value});
}

bool Game::raiseInt(std::string_view key, int value) {
  std::string stored = storedKey(key);
  if (!store_->raiseInt(stored, value)) return false;
  record(event::Store{std::move(stored), value});
  return true;
}

bool Game::hasKey(std::string_view key) {
  return pack_ ? store_->has(storedKey(key)) : store_->has(key);
}

int& Game::classCounter(std::string_view className, std::string_view counter) {
  std::string key = std::string(className) + "." + std::string(counter);
  auto it = counters_.find(key);
  if (it == counters_.end()) it = counters_.emplace(key, 0).first;
  return it->second;
}

Symbol Game::intern(std::string_view text) {
  auto it = symbolIds_.find(text);
  if (it != symbolIds_.end()) return it->second;
  // Ids are positions in symbols_, given in order of first use, so two names are equal when their
  // symbols are.
  auto id = static_cast<Symbol>(symbols_.size());
  symbols_.emplace_back(text);
  symbolIds_.emplace(symbols_.back(), id);
  return id;
}

void Game::log(std::string_view text) {
  if (events_) record(event::Log{std::string(text)});
  if (logSink_) logSink_(std::string(text));
  if (options_.logToStderr) std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
}

void Game::logOnce(std::uint64_t who, std::string_view key, std::string_view text) {
  if (!loggedOnce_.emplace(who, std::string(key)).second) return;
  log(text);
}

void Game::quit(int code) {
  if (quit_) return;
  quit_ = true;
  exitCode_ = code;
  record(event::Quit{code});
}

void Game::invoke(Behaviour& b, std::string_view method, float delay) {
  const MethodInfo* m = b.class_->method(method);
  if (!m) {
    logOnce(b.id_, std::string("invoke:") + std::string(method),
            b.className() + " has no method \"" + std::string(method) + "\" to call later");
    return;
  }
  invoke(b, *m, delay);
}

void Game::invoke(Behaviour& b, const MethodInfo& m, float delay) {
  // A call holds its behaviour for as long as its scene lives, which a load ends: one for a
  // behaviour of a scene already replaced would never run.
  if (!scene_ || &b.object().scene() != scene_.get()) return;
  if (!std::isfinite(delay) || delay < 0) delay = 0;
  // The rising callSeq_ is what CallQueue needs from push, and lets calls due at the same time run
  // in the order they were made.
  calls_.push({now() + delay, ++callSeq_, &b, &m});
  ++b.pendingCalls_;
}

void Game::onSoundPlayed(Object& o) {
  if (recording()) record(event::Sound{objectRef(o)});
  if (soundSink_) soundSink_(o);
}

// --- Trace -------------------------------------------------------------------------------------

std::string Game::objectLabel(const Object& o) const {
  if (!scene_) return o.name();
  // Counting stops at the second object of that name, which is enough to choose the path.
  int same = 0;
  for (auto& x : scene_->objects_)
    if (x->nameSym() == o.nameSym() && ++same > 1) break;
  return same > 1 ? o.path() : o.name();
}

event::ObjectRef Game::objectRef(const Object& o) const {
  return {o.id(), objectLabel(o)};
}

void Game::record(EventBody body) {
  if (!events_) return;
  GameEvent e{time_.frameCount, std::round(now() * 10000.0) / 10000.0, sceneIndex(),
              std::move(body)};
  events_(e);
}

void Game::setTraceSink(std::function<void(const std::string&)> sink) {
  // An empty sink must clear the event sink; wrapped in the lambda, it would be called and throw.
  if (!sink) return setEventSink(nullptr);
  setEventSink([sink = std::move(sink)](const GameEvent& e) { sink(traceLine(e)); });
}

void Game::trace(const char* event, std::initializer_list<TraceField> fields) {
  if (!events_) return;
  event::Other other{event, {}};
  for (auto& f : fields) other.fields.emplace_back(f.key, f.json);
  record(std::move(other));
}

}  // namespace bc
