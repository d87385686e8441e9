// SPDX-License-Identifier: GPL-3.0-or-later
// One game instance: its scene, clock, delayed calls, class-wide counters, global settings, pointer
// and store. Instances run side by side on threads and share nothing but what shared.h names: the
// parsed prefab cache and the pool of Bullet collision kits, caches of what every game would build
// alike, safe from any thread, that never change what a game does. All else lives in a game.
//
// Frame order (frame()):
//  1. sample the pointer, deliver button presses;
//  2. awake of newly created behaviours, then start of those that have not started; then the game
//     clock takes this frame's step (real frame time x time scale);
//  3. physics steps on the game clock (fixed 0.02 s steps, bounded per frame): fixedUpdate hooks,
//     the Bullet step, then begin-contact events;
//  4. update hooks;
//  5. delayed calls due on the game clock, in due order (ties in scheduling order);
//  6. events handed over from other threads (the advertising SDK);
//  7. the render callback; then a scene load requested during the frame replaces the scene.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/asset_paths.h"
#include "engine/call_queue.h"
#include "engine/events.h"
#include "engine/level_pack.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "engine/scene_table.h"
#include "engine/store.h"

namespace bc {

struct SceneDesc;

struct Time {
  double time = 0;       // game clock, seconds (during a physics step: the step's time)
  double frameTime = 0;  // game clock at the start of this frame's physics
  double fixedTime = 0;  // game clock of the last physics step
  double realTime = 0;   // unscaled seconds since the game started
  float deltaTime = 0;   // game-clock seconds of this frame (fixedDelta inside a step)
  float unscaledDeltaTime = 0;
  float smoothDeltaTime = 0;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  int maxStepsPerFrame = 16;
  std::uint64_t frameCount = 0;
  std::uint64_t physicsSteps = 0;  // taken since the game started
  bool inFixedStep = false;
};

// Engine-wide settings that game code writes; they keep their last value across scene loads.
struct GlobalSettings {
  float timeScale = 1.0f;
  int targetFrameRate = -1;  // -1: platform default
  int vSyncCount = 1;
};

struct Pointer {
  bool held = false;
  bool released = false;  // released in this frame
  float x = 0, y = 0;     // screen pixels, origin top left
  // A release waits for the next frame that has a physics step, so no tap is lost.
  bool releaseForStep = false;
};

// A part of another layer that lives as long as its game and takes part in every frame (the
// advertising SDK). Game thread only, except where a service says otherwise.
class GameService {
 public:
  virtual ~GameService() = default;
  // Step 6, just before the handed-over events run.
  virtual void frameBoundary() {}
  // True while something full screen covers the game: the frame then stands still (no input, no
  // game time, no hooks or delayed calls) and only step 6 and the render run.
  virtual bool holdsGame() const { return false; }
  // A scripted player action ("ad close"). False when it is not this service's.
  virtual bool scriptAction(std::string_view /*verb*/, std::string_view /*argument*/) {
    return false;
  }
};

struct GameOptions {
  std::filesystem::path assetsDir = "assets";
  int screenWidth = 720;
  int screenHeight = 1280;
  bool logToStderr = false;
  BulletShortcuts bullet;  // the engine's shortcuts past plain Bullet, all on unless a bench asks
};

class Game {
 public:
  Game(const Registry& registry, GameOptions options = {});
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  const Registry& registry() const { return *registry_; }
  const GameOptions& options() const { return options_; }
  // Files the game opens at run time by name (asset bundles).
  std::filesystem::path streamingAssetsDir() const { return assets::streaming(options_.assetsDir); }

  // --- Scenes -------------------------------------------------------------------------------
  // Reads assets/scenes/index.json (build index -> file). False with a log line on failure.
  bool loadSceneTable();
  void setSceneTable(std::vector<std::string> files) { sceneTable_ = SceneTable(std::move(files)); }
  const std::vector<std::string>& sceneTable() const { return sceneTable_.files(); }
  // Loads now (start-up, tests). A failure logs one line and keeps the current scene.
  bool loadScene(int buildIndex);
  bool loadSceneFile(const std::filesystem::path& file, int buildIndex = -1);
  bool loadSceneDesc(const SceneDesc& desc, int buildIndex);
  // Replaces the scene at the end of the current frame.
  void requestScene(int buildIndex);
  Scene* scene() { return scene_.get(); }
  int sceneIndex() const { return scene_ ? scene_->buildIndex() : -1; }
  // Counts every scene load, reloads of the same scene included.
  std::uint64_t sceneLoads() const { return sceneLoads_; }
  // Plays `pack` (which must check): from the next load on, build indexes 1..N are its levels and
  // every stored key is kept under its prefix. Loading build index 0 (the menu), or one past its
  // last level, leaves the pack for the game's own menu and keys. Null leaves it at once.
  void playPack(std::shared_ptr<const LevelPack> pack);
  const LevelPack* pack() const { return pack_.get(); }
  // The key as the store holds it: the pack's prefix in front while a pack plays.
  std::string storedKey(std::string_view key) const;

  // --- Frames -------------------------------------------------------------------------------
  void frame(double realDeltaSeconds);
  void setRenderCallback(std::function<void()> cb) { render_ = std::move(cb); }

  Time& time() { return time_; }
  const Time& time() const { return time_; }
  GlobalSettings& settings() { return settings_; }
  void setTimeScale(float s);
  float timeScale() const { return settings_.timeScale; }
  void setTargetFrameRate(int fps) { settings_.targetFrameRate = fps; }
  void setVSyncCount(int n) { settings_.vSyncCount = n; }

  // --- Input --------------------------------------------------------------------------------
  // The input for the next frame: held state and position. Sampled at frame start.
  void setPointerInput(bool held, float x, float y);
  void setPointerPosition(float x, float y);
  const Pointer& pointer() const { return pointer_; }
  // True in every physics step of the frame that consumes a release.
  bool releasedInStep() const { return stepRelease_; }
  // A tap on the button of object `id` of the current scene (only if active and interactable),
  // delivered at the next frame; dropped when another scene has loaded by then.
  void click(ObjectId id);
  void click(Object& o) { click(o.id()); }
  void setScreenSize(int w, int h) {
    options_.screenWidth = w;
    options_.screenHeight = h;
  }
  int screenWidth() const { return options_.screenWidth; }
  int screenHeight() const { return options_.screenHeight; }

  // --- Services -----------------------------------------------------------------------------
  void setStore(Store* store) { store_ = store; }
  int getInt(std::string_view key, int fallback);
  void setInt(std::string_view key, int value);
  // Store::raiseInt, traced when it writes.
  bool raiseInt(std::string_view key, int value);
  bool hasKey(std::string_view key);
  Store& store() { return *store_; }

  // Shared by all behaviours of one class in this game; outlives scene loads.
  int& classCounter(std::string_view className, std::string_view counter);
  const std::map<std::string, int, std::less<>>& classCounters() const { return counters_; }

  Symbol intern(std::string_view text);
  const std::string& symbolText(Symbol s) const { return symbols_[s]; }

  void log(std::string_view text);
  // Once per (behaviour, key): for unset references and similar author mistakes.
  void logOnce(std::uint64_t who, std::string_view key, std::string_view text);
  void quit(int code);
  bool quitRequested() const { return quit_; }
  int exitCode() const { return exitCode_; }

  // Schedules `method` of `b` after `delay` game-clock seconds. Unknown names log once.
  void invoke(Behaviour& b, std::string_view method, float delay);
  // The same with the method already looked up, for calls scheduled again and again.
  void invoke(Behaviour& b, const MethodInfo& method, float delay);
  std::size_t pendingCalls() const { return calls_.size(); }

  // From any thread: runs `fn` on the game thread in step 6 of the next frame.
  void post(std::function<void()> fn);
  // The live behaviour with this id, or null once it (or its scene) is gone.
  Behaviour* findBehaviour(std::uint64_t id) const;

  // Services are destroyed before the rest of the game, so their threads may still post.
  GameService& addService(std::unique_ptr<GameService> service);
  template <class T>
  T* service() const {
    for (auto& s : services_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<GameService>>& services() const { return services_; }
  // True in a frame that a service holds still.
  bool held() const { return held_; }

  // --- Events -------------------------------------------------------------------------------
  // Every event the game records, in order, as a value (see events.h).
  void setEventSink(std::function<void(const GameEvent&)> sink) { events_ = std::move(sink); }
  void record(EventBody body);
  // Whether anything listens to events: building one (object labels) is skipped otherwise.
  bool recording() const { return bool(events_); }
  event::ObjectRef objectRef(const Object& o) const;
  std::string objectLabel(const Object& o) const;
  // The same events as trace lines (JSON, see traceLine).
  void setTraceSink(std::function<void(const std::string&)> sink);
  void setLogSink(std::function<void(const std::string&)> sink) { logSink_ = std::move(sink); }
  void setSoundSink(std::function<void(Object&)> sink) { soundSink_ = std::move(sink); }
  // An event of a kind of its own, its keys already encoded as JSON (jsonString for texts).
  struct TraceField {
    const char* key;
    std::string json;
  };
  void trace(const char* event, std::initializer_list<TraceField> fields);
  static std::string jsonString(std::string_view s);

  // Engine side.
  std::uint64_t nextBehaviourId() { return ++behaviourIds_; }
  void onSoundPlayed(Object& o);
  void schedulePendingRemoval() { removalsPending_ = true; }

 private:
  void advanceClock(double realDt);
  void samplePointer();
  void deliverClicks();
  void runStarts();
  void physicsStep();
  void deliverContacts();
  void runUpdates();
  bool callDue() const { return !calls_.empty() && calls_.top().due <= time_.time + 1e-9; }
  void runDueCalls();
  void runPosted();
  void heldFrame();
  void flushRemovals() {
    if (removalsPending_ && scene_) flushPendingRemovals();
  }
  void flushPendingRemovals();
  void compactLists();
  bool callHook(Behaviour& b, unsigned hook, Object* other = nullptr);
  void ensureStarted(Behaviour& b);
  double now() const;

  const Registry* registry_;
  GameOptions options_;
  SceneTable sceneTable_;
  std::shared_ptr<const LevelPack> pack_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<Scene> retired_;  // the scene replaced this frame, freed after the frame
  int requestedScene_ = -1;
  bool sceneRequested_ = false;
  std::function<void()> render_;

  Time time_;
  GlobalSettings settings_;
  Pointer pointer_;
  bool inputHeld_ = false;
  float inputX_ = 0, inputY_ = 0;
  bool stepRelease_ = false;
  struct Click {
    std::uint64_t sceneLoad;  // which load of a scene the object belongs to
    ObjectId object;
  };
  std::vector<Click> clicks_;
  std::uint64_t sceneLoads_ = 0;

  MemoryStore defaultStore_;
  Store* store_ = &defaultStore_;
  std::map<std::string, int, std::less<>> counters_;
  // Looked up by view: a name already known costs no copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Symbol, TextHash, std::equal_to<>> symbolIds_;
  std::vector<std::string> symbols_;
  std::set<std::pair<std::uint64_t, std::string>, std::less<>> loggedOnce_;

  CallQueue calls_;
  std::uint64_t callSeq_ = 0;
  std::unordered_map<std::uint64_t, Behaviour*> live_;
  std::uint64_t behaviourIds_ = 0;
  bool removalsPending_ = false;
  bool listsNeedCompacting_ = false;  // a behaviour was removed since the hook lists were compacted
  // Counts behaviours switched on: with the scene's hierarchy version, what a start pass reads.
  std::uint64_t enableVersion_ = 0;
  // The start pass's buffers, kept between frames so that a pass allocates nothing.
  std::vector<Behaviour*> startPending_;
  std::vector<Behaviour*> startWaiting_;

  std::mutex postMutex_;
  std::vector<std::function<void()>> posted_;
  std::atomic<bool> postedAny_{false};

  std::vector<std::unique_ptr<GameService>> services_;
  bool held_ = false;

  std::function<void(const GameEvent&)> events_;
  std::function<void(const std::string&)> logSink_;
  std::function<void(Object&)> soundSink_;
  bool quit_ = false;
  int exitCode_ = 0;

  friend class Scene;
  friend class Object;
  friend class Behaviour;
};

}  // namespace bc
