#include "engine/game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "engine/file_read.h"
#include "engine/json_read.h"
#include "engine/scene_file.h"

namespace bc {

Game::Game(const Registry& registry, GameOptions options)
    : registry_(&registry), options_(std::move(options)) {
  symbols_.reserve(256);
}

Game::~Game() {
  // Behaviours may hold handles into the scene; free the scene before the rest.
  scene_.reset();
  retired_.reset();
}

// --- Scenes ----------------------------------------------------------------------------------

bool Game::loadSceneTable() {
  auto path = options_.assetsDir / "scenes" / "index.json";
  std::string text, why;
  if (!readInputFile(path, kMaxSceneBytes, text, why)) {
    log("cannot open the scene table " + path.string() + ": " + why);
    return false;
  }
  JsonProblem problem;
  auto parsed = parseStrictJson(text, kMaxJsonDepth, problem);
  if (!parsed) {
    log("scene table " + path.string() + " is malformed: " + problem.where + ": " +
        problem.message);
    return false;
  }
  nlohmann::json& j = *parsed;
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
    log("scene table " + path.string() + " needs an array \"scenes\"");
    return false;
  }
  std::vector<std::string> files;
  for (auto& s : j["scenes"]) files.push_back(s.is_string() ? s.get<std::string>() : std::string());
  sceneTable_ = std::move(files);
  return true;
}

bool Game::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(sceneTable_.size()) ||
      sceneTable_[buildIndex].empty()) {
    log("scene " + std::to_string(buildIndex) + " is not in the scene table");
    return false;
  }
  // The table names files of the scenes folder; anything reaching outside it is refused.
  std::filesystem::path rel(sceneTable_[buildIndex]);
  std::filesystem::path folder = options_.assetsDir / "scenes";
  bool inside = rel.is_relative() &&
                std::none_of(rel.begin(), rel.end(),
                             [](const std::filesystem::path& p) { return p == ".."; }) &&
                resolvesInside(folder / rel, folder);
  if (!inside) {
    log("scene " + std::to_string(buildIndex) + ": \"" + sceneTable_[buildIndex] +
        "\" lies outside the scenes folder");
    return false;
  }
  return loadSceneFile(folder / rel, buildIndex);
}

bool Game::loadSceneFile(const std::filesystem::path& file, int buildIndex) {
  SceneLoad load = bc::loadSceneFile(*registry_, file, options_.assetsDir / "scenes" / "prefabs");
  if (!load.ok()) {
    log("cannot load scene " + std::to_string(buildIndex) + ": " + load.errors());
    return false;
  }
  return loadSceneDesc(*load.scene, buildIndex);
}

bool Game::loadSceneDesc(const SceneDesc& desc, int buildIndex) {
  // Everything of the old scene goes: its objects, behaviours and pending calls.
  retired_ = std::move(scene_);
  live_.clear();
  calls_ = {};
  loggedOnce_.clear();
  removalsPending_ = false;
  // A release waiting for a physics step belongs to the scene it was made in: the tap on a
  // next-level button must not shoot the first ball of the new level.
  pointer_.releaseForStep = false;

  // Physics steps of the new scene are counted from its load, so a level played from the menu
  // steps exactly as the same level loaded on its own.
  time_.fixedTime = time_.time;

  auto scene = std::make_unique<Scene>(*this, buildIndex, desc.file, desc.gravity);
  Scene& s = *scene;
  std::map<std::string, std::shared_ptr<Material>> materials;
  for (auto& [name, m] : desc.materials) materials[name] = std::make_shared<Material>(m);

  for (auto& d : desc.objects) {
    Object& o = s.create(d.name, d.tag);
    o.active_ = d.active;
    if (d.parent >= 0) {
      o.parent_ = s.objects_[d.parent].get();
      o.parent_->children_.push_back(&o);
    }
    o.localPos_ = d.position;
    o.localRot_ = Quat::euler(d.rotation);
    o.localScale_ = d.scale;
    if (d.shape) o.shape = std::make_unique<Shape>(*d.shape);
    if (d.body) {
      o.body = std::make_unique<RigidBody>();
      o.body->init(d.body->kinematic, d.body->mass, d.body->freeze, d.body->ccd, d.body->drag,
                   d.body->angularDrag);
    }
    if (d.hasRender) {
      o.render = std::make_unique<Render>();
      if (!d.material.empty() && materials.count(d.material))
        o.render->material = materials[d.material];
      if (d.color) o.render->material->color = *d.color;
      o.render->visible = d.renderVisible;
    }
    if (d.line) o.line = std::make_unique<Line>(*d.line);
    if (d.trail) o.trail = std::make_unique<Trail>(*d.trail);
    if (d.camera) o.camera = std::make_unique<Camera>(*d.camera);
    if (d.sound) o.sound = std::make_unique<SoundSource>(*d.sound);
    if (d.animator) o.animator = std::make_unique<Animator>();
    if (d.button) o.button = std::make_unique<Button>(*d.button);
    if (d.label) o.label = std::make_unique<Label>(*d.label);
    if (d.panel) o.panel = std::make_unique<Panel>(*d.panel);
  }
  for (std::size_t i = 0; i < desc.objects.size(); ++i) {
    const ObjectDesc& d = desc.objects[i];
    Object& o = *s.objects_[i];
    if (o.button)
      for (std::size_t k = 0; k < d.onClick.size() && k < o.button->onClick.size(); ++k)
        o.button->onClick[k].target =
            d.onClick[k].object >= 0 ? s.objects_[d.onClick[k].object].get() : nullptr;
    for (auto& bd : d.behaviours) {
      std::unique_ptr<Behaviour> b = bd.cls->make();
      b->game_ = this;
      b->class_ = bd.cls;
      b->id_ = nextBehaviourId();
      b->enabled_ = bd.enabled;
      for (auto& fv : bd.fields) {
        void* at = fv.field->at(*b);
        switch (fv.field->kind) {
          case FieldKind::Int:
            *static_cast<int*>(at) = static_cast<int>(fv.number);
            break;
          case FieldKind::Float:
            *static_cast<float*>(at) = static_cast<float>(fv.number);
            break;
          case FieldKind::Bool:
            *static_cast<bool*>(at) = fv.boolean;
            break;
          case FieldKind::Ref:
            *static_cast<Object**>(at) = fv.refs[0] >= 0 ? s.objects_[fv.refs[0]].get() : nullptr;
            break;
          case FieldKind::RefList: {
            auto& v = *static_cast<std::vector<Object*>*>(at);
            v.clear();
            for (int r : fv.refs) v.push_back(r >= 0 ? s.objects_[r].get() : nullptr);
            break;
          }
        }
      }
      Behaviour* raw = b.get();
      o.attach(std::move(b));
      live_[raw->id_] = raw;
      unsigned h = raw->class_->hooks;
      if (h & kHookUpdate) s.updateList_.push_back(raw);
      if (h & kHookFixedUpdate) s.fixedList_.push_back(raw);
      s.pendingStart_.push_back(raw);
    }
  }
  for (auto& o : s.objects_) s.physics_.add(*o);
  s.dirty_.clear();
  for (auto& o : s.objects_) o->physicsDirty_ = false;
  // Bodies are in the world from the load on, so rays hit before the first step.
  s.physics_.syncIn(s.dirty_);

  scene_ = std::move(scene);
  trace("scene", {{"index", std::to_string(buildIndex)}});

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
  if (!(realDt >= 0) || !std::isfinite(realDt)) realDt = 0;
  time_.unscaledDeltaTime = static_cast<float>(realDt);
  time_.realTime += realDt;
  double dt = std::min(realDt * settings_.timeScale, double(time_.maximumDeltaTime));
  time_.deltaTime = static_cast<float>(dt);
  time_.smoothDeltaTime = time_.frameCount == 0
                              ? time_.deltaTime
                              : time_.smoothDeltaTime * 0.8f + time_.deltaTime * 0.2f;
  time_.time += dt;
  time_.frameTime = time_.time;

  samplePointer();
  if (scene_) {
    deliverClicks();
    runStarts();
    physicsStep();
    runUpdates();
    runDueCalls();
  }
  runPosted();
  if (scene_) compactLists();
  if (render_) render_();
  retired_.reset();
  if (sceneRequested_) {
    sceneRequested_ = false;
    int idx = requestedScene_;
    loadScene(idx);
  }
  time_.frameCount++;
}

void Game::samplePointer() {
  bool was = pointer_.held;
  pointer_.held = inputHeld_;
  pointer_.x = inputX_;
  pointer_.y = inputY_;
  pointer_.released = was && !inputHeld_;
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

void Game::click(Object& o) {
  clicks_.push_back(o.path());
}

void Game::deliverClicks() {
  auto clicks = std::move(clicks_);
  clicks_.clear();
  for (auto& path : clicks) {
    if (!scene_) return;
    Object* o = scene_->findPath(path);
    if (!o || !o->button || !o->activeInHierarchy() || !o->button->interactable) continue;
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
  // Starting may activate objects, so loop over a snapshot and keep those still waiting.
  auto pending = std::move(s.pendingStart_);
  s.pendingStart_.clear();
  std::vector<Behaviour*> waiting;
  for (Behaviour* b : pending) {
    if (!b || b->removed_ || b->started_) continue;
    if (b->isActiveAndEnabled())
      ensureStarted(*b);
    else
      waiting.push_back(b);
  }
  waiting.insert(waiting.end(), s.pendingStart_.begin(), s.pendingStart_.end());
  s.pendingStart_ = std::move(waiting);
}

void Game::physicsStep() {
  Scene* s = scene_.get();
  int steps = 0;
  const double eps = 1e-9;
  bool hadRelease = pointer_.releaseForStep;
  while (time_.fixedTime + time_.fixedDeltaTime <= time_.time + eps &&
         steps < time_.maxStepsPerFrame) {
    ++steps;
    time_.fixedTime += time_.fixedDeltaTime;
    time_.inFixedStep = true;
    float frameDelta = time_.deltaTime;
    time_.deltaTime = time_.fixedDeltaTime;  // inside a step, frame time is the step length
    stepRelease_ = hadRelease;
    for (std::size_t i = 0; i < s->fixedList_.size(); ++i) {
      Behaviour* b = s->fixedList_[i];
      if (!b || b->removed_ || !b->isActiveAndEnabled()) continue;
      ensureStarted(*b);
      if (b->removed_ || !b->isActiveAndEnabled()) continue;
      callHook(*b, kHookFixedUpdate);
    }
    s->physics_.syncIn(s->dirty_);
    s->physics_.step(time_.fixedDeltaTime);
    for (Object* o : s->physics_.blownUp())
      log(objectLabel(*o) +
          ": position or velocity is no longer a finite number; put back where it was and "
          "frozen");
    s->physics_.syncOut();
    deliverContacts();
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
    stepRelease_ = false;
    if (scene_.get() != s) break;
  }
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
    ensureStarted(*b);
    if (b->removed_ || !b->isActiveAndEnabled()) continue;
    callHook(*b, kHookUpdate);
  }
}

void Game::runDueCalls() {
  Scene* s = scene_.get();
  while (!calls_.empty() && calls_.top().due <= time_.time + 1e-9) {
    Call c = calls_.top();
    calls_.pop();
    auto it = live_.find(c.behaviour);
    if (it == live_.end() || it->second->removed_) continue;
    c.method->call(*it->second);
    flushRemovals();
    if (scene_.get() != s) break;
  }
}

void Game::runPosted() {
  std::vector<std::function<void()>> fns;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    fns.swap(posted_);
  }
  for (auto& f : fns) {
    f();
    flushRemovals();
  }
}

void Game::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(std::move(fn));
}

void Game::flushRemovals() {
  if (!removalsPending_ || !scene_) return;
  removalsPending_ = false;
  for (auto& o : scene_->objects_)
    for (auto& b : o->behaviours_)
      if (b->removePending_ && !b->removed_) {
        b->removed_ = true;
        live_.erase(b->id_);
      }
}

void Game::compactLists() {
  Scene& s = *scene_;
  auto gone = [](Behaviour* b) { return !b || b->removed_; };
  s.updateList_.erase(std::remove_if(s.updateList_.begin(), s.updateList_.end(), gone),
                      s.updateList_.end());
  s.fixedList_.erase(std::remove_if(s.fixedList_.begin(), s.fixedList_.end(), gone),
                     s.fixedList_.end());
}

double Game::now() const {
  return time_.inFixedStep ? time_.fixedTime : time_.time;
}

void Game::setTimeScale(float s) {
  if (!std::isfinite(s) || s < 0) return;
  if (s == settings_.timeScale) {
    settings_.timeScale = s;
    return;
  }
  settings_.timeScale = s;
  trace("timescale", {{"value", nlohmann::json(s).dump()}});
}

// --- Services ----------------------------------------------------------------------------------

int Game::getInt(std::string_view key, int fallback) {
  return store_->getInt(key, fallback);
}

void Game::setInt(std::string_view key, int value) {
  store_->setInt(key, value);
  trace("store", {{"key", jsonString(key)}, {"value", std::to_string(value)}});
}

bool Game::hasKey(std::string_view key) {
  return store_->has(key);
}

int& Game::classCounter(std::string_view className, std::string_view counter) {
  std::string key = std::string(className) + "." + std::string(counter);
  auto it = counters_.find(key);
  if (it == counters_.end()) it = counters_.emplace(key, 0).first;
  return it->second;
}

Symbol Game::intern(std::string_view text) {
  std::string t(text);
  auto it = symbolIds_.find(t);
  if (it != symbolIds_.end()) return it->second;
  auto id = static_cast<Symbol>(symbols_.size());
  symbols_.push_back(t);
  symbolIds_.emplace(std::move(t), id);
  return id;
}

void Game::log(std::string_view text) {
  trace("log", {{"text", jsonString(text)}});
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
  trace("quit", {{"code", std::to_string(code)}});
}

void Game::invoke(Behaviour& b, std::string_view method, float delay) {
  const MethodInfo* m = b.class_->method(method);
  if (!m) {
    logOnce(b.id_, std::string("invoke:") + std::string(method),
            b.className() + " has no method \"" + std::string(method) + "\" to call later");
    return;
  }
  if (!std::isfinite(delay) || delay < 0) delay = 0;
  calls_.push({now() + delay, ++callSeq_, b.id_, m});
}

void Game::onSoundPlayed(Object& o) {
  trace("sound", {{"object", jsonString(objectLabel(o))}});
  if (soundSink_) soundSink_(o);
}

// --- Trace -------------------------------------------------------------------------------------

std::string Game::jsonString(std::string_view s) {
  return nlohmann::json(std::string(s))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Game::objectLabel(const Object& o) const {
  if (!scene_) return o.name();
  int same = 0;
  for (auto& x : scene_->objects_)
    if (x->nameSym() == o.nameSym() && ++same > 1) break;
  return same > 1 ? o.path() : o.name();
}

void Game::trace(const char* event, std::initializer_list<TraceField> fields) {
  if (!trace_) return;
  double t = std::round(now() * 10000.0) / 10000.0;
  std::string line = "{\"frame\":" + std::to_string(time_.frameCount) +
                     ",\"time\":" + nlohmann::json(t).dump() +
                     ",\"scene\":" + std::to_string(sceneIndex()) + ",\"event\":\"" + event + "\"";
  for (auto& f : fields) line += std::string(",\"") + f.key + "\":" + f.json;
  line += "}";
  trace_(line);
}

}  // namespace bc
