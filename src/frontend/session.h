// SPDX-License-Identifier: GPL-3.0-or-later
// A game played in a window: the window, renderer, interface and sound around one Game, stepped a
// frame at a time. `ballchain play` loops over step(); tests step it themselves and push SDL
// events (or real ones through the X server) to play the pointer and the keys.
// Contract: SDL video is initialised before open() and outlives the session; game thread only.
// The session holds the game by reference and installs its render and sound callbacks, which it
// removes again when destroyed.
//
// The platform's side of play lives here and never changes what a behaviour does. What it makes
// of the scenes (the resume key, translated texts, the level's HUD, the ticks, Resume locked) is
// PlatformRules (platform_rules.h); the session itself handles the input and the window:
//  - Escape (or the window's back action, or the corner button) opens the pause panel over a
//    stopped game clock; the settings are kept in the preferences store, apart from the game's;
//  - frames are held to the display's refresh rate unless the player lifted the cap;
//  - the balls still to shoot, the win banner and the ticks on completed levels are drawn;
//  - F3 shows the frame statistics over the view (see frame_stats.h), F2 the probe
//    (probe.h);
//  - the keyboard and game controllers (hot-plugged, through SDL's GameController API) aim and
//    shoot through the game's own pointer (aim.h), and move a focus over the scene's buttons
//    when there is nothing to aim (focus.h): a controller's d-pad is the arrow keys, A is Space,
//    B and Start are Escape;
//  - every attempt at a level is recorded (replay.h); the play-again panel and the win banner
//    offer to watch it, the banner and the pause panel of a won level the level's solution, the
//    pause panel the best attempt kept; the last and the best attempt of each level are kept in
//    the replays folder, and the menu shows the balls of each completed level's best;
//  - after two failed attempts a hint shows where to aim (hint.h);
//  - with `intro` on, a level entered from elsewhere opens with its card over a fly-over
//    (intro.h), over a stopped game clock; a restart goes straight to play.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "adsdk/adsdk.h"
#include "engine/level_pack.h"
#include "engine/parts.h"
#include "engine/replay.h"
#include "engine/replay_files.h"
#include "engine/scene_watch.h"
#include "frontend/ad_overlay.h"
#include "frontend/aim.h"
#include "frontend/audio.h"
#include "frontend/frame_stats.h"
#include "frontend/hint.h"
#include "frontend/intro.h"
#include "frontend/level_pictures.h"
#include "frontend/motion.h"
#include "frontend/pacing.h"
#include "frontend/panels.h"
#include "frontend/platform_rules.h"
#include "frontend/png.h"
#include "frontend/pointer.h"
#include "frontend/preferences.h"
#include "frontend/probe.h"
#include "frontend/redraw.h"
#include "frontend/renderer.h"
#include "frontend/status.h"
#include "frontend/ui.h"
#include "frontend/watch.h"
#include "frontend/window.h"

struct ImDrawList;

namespace bc {
class Game;
class Object;
class Store;
}  // namespace bc

namespace bc::frontend {

struct SessionOptions {
  WindowOptions window;
  bool mute = false;
  // Fixed 1/60 s frames without sleeping (reproducible runs), instead of real time and pacing.
  bool fixedFrames = false;
  bool keepEveryFrame = false;  // read every frame back for a screenshot
  // The player's preferences, and where changes to them go (none: they last this run only).
  Preferences prefs;
  Store* prefsStore = nullptr;
  // Given on the command line (--fullscreen, --windowed, --size): the window starts so whatever
  // the preference says, and the preference is left as it was.
  bool windowGiven = false;
  // Given on the command line (--aim-guide): the aim guide of this run; the preference stays.
  std::optional<AimGuide> aimGuide;
  // Given: a line of frame statistics over the frames since the last one, every few seconds.
  std::function<void(const std::string&)> statsLine;
  double statsLineSeconds = 5.0;
  // What the F2 probe needs to know of the game's rules.
  ProbeRules probe;
  // Where the last and the best attempt of each level are kept (none: not kept).
  std::filesystem::path replaysDir;
  // Each level opens with its card and fly-over; `target` tells the objects the fly-over shows
  // besides the goal floors (the chain boards).
  bool intro = false;
  std::function<bool(const Object&)> target;
  // Where the level select's pictures are kept between runs (none: made again every run).
  std::filesystem::path picturesDir;
};

class Session {
 public:
  explicit Session(Game& game);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool open(const SessionOptions& options, std::string& error);
  // The level packs the menu lists (those that do not check with their errors).
  void setPacks(std::vector<std::shared_ptr<const LevelPack>> packs);
  const std::vector<PackRow>& packRows() const { return packRows_; }
  // Reloads the scene when its file or a prefab it uses changes, keeping the camera; a file that
  // no longer loads shows its errors over the last good scene.
  void watchScenes();
  const SceneWatcher* watcher() const { return watcher_.get(); }
  // Handles the window's events, plays one frame (unless paused), shows it and waits for the next
  // one. False when the window was closed or the game quit.
  bool step();

  // The game clock stands still: the window lost focus, or a panel is open.
  bool paused() const {
    return focusLost_ || panels_.open() || (hintOverlay_ && hintOverlay_->up()) || intro_.up();
  }
  // The level's card and fly-over (see intro.h).
  const Intro& intro() const { return intro_; }
  // The level select's pictures (level_pictures.h).
  const LevelPictures* pictures() const { return pictures_.get(); }
  Panels::Page page() const { return panels_.page(); }
  const Panels& panels() const { return panels_; }
  const Preferences& preferences() const { return prefs_; }
  const LevelStatus& level() const { return rules_.level(); }
  int shotsTaken() const { return rules_.shotsTaken(); }
  const Image& lastPicture() const { return picture_; }
  // Reads the frame just drawn (before it is shown) into lastPicture() on the next step.
  void keepNextFrame() { keepNext_ = true; }
  Window& window() { return window_; }
  const PointerMap& map() const { return map_; }
  const Renderer& renderer() const { return renderer_; }
  const Ui& ui() const { return ui_; }
  const Motion& motion() const { return motion_; }
  Audio* audio() { return audio_.get(); }
  int buttonPresses() const { return presses_; }
  // Every frame that ran the game (paused ones are not counted).
  const FrameStats& frameStats() const { return stats_; }
  bool statsShown() const { return showStats_; }
  bool probeShown() const { return showProbe_; }
  // What the probe showed in the last frame drawn with it.
  const Probing& probing() const { return probing_; }
  // How frames were drawn: whole, only their clouds over the kept copy, or not at all.
  struct Redraws {
    std::uint64_t whole = 0, clouds = 0, none = 0;
  };
  const Redraws& redraws() const { return redraws_; }
  const AimPad& aimPad() const { return pad_; }
  // The scene's button that holds the keyboard and controller focus, or null.
  const Object* focused() const;
  int controllers() const { return static_cast<int>(controllers_.size()); }

  // The menu's level buttons with the balls of their level's best kept attempt.
  const std::unordered_map<const Object*, int>& bestBalls() const { return bestBalls_; }
  // A recording or a solution being watched, or null.
  const Watch* watching() const { return watch_.get(); }
  // The attempt in progress, as recorded so far.
  const Replay* attempt() const { return recorder_ ? &recorder_->current() : nullptr; }
  ReplayShelf* shelf() { return shelf_.get(); }
  // Attempts at `level` this run that ended without a win.
  int failedAttempts(int level) const;
  // Where a button the window adds ("watchreplay", "watchsolution", "watch.pause", "watch.speed",
  // "watch.exit") was last drawn, in drawable pixels; zero size when it was not.
  UiRect windowButton(const std::string& id) const;
  // Starts watching the attempt in progress, the best kept one of the level, or its solution.
  // False (with a log line) when there is none to watch.
  enum class WatchWhat { Attempt, Best, Solution };
  bool startWatching(WatchWhat what);

  // The hint: offered after two failed attempts at a level while a ball waits to be aimed. It
  // costs a rewarded advert of its own ad unit, shown over a paused game, and is free when the
  // adverts are turned off or none loads. The aim shows as a ghost aiming line until the ball is
  // shot.
  bool hintOffered() const;
  void requestHint();
  const std::optional<Aim>& hint() const { return hint_; }
  // Whether a shot along the hint works now (the scenery moves in some levels).
  bool hintTimely() const;
  // What the window says of the hint in progress ("Looking for a hint", "No hint found"), or "".
  const std::string& hintNote() const { return hintNote_; }
  // The hint's advert, when one is on screen or on its way.
  const adsdk::Sdk* hintAdverts() const { return hintSdk_.get(); }

 private:
  void measure();
  void noteScene();
  // Builds the frame and draws what changed (all of it when `whole`).
  void draw(bool live, bool whole = false);
  // The motion of this frame: a board's light, a win's burst and sound, the panels' way in.
  void noteMotion();
  // Draws the frame just built: whole, or only its clouds into the canvas, or nothing when no
  // pixel would change. False when nothing was drawn.
  bool paint(bool whole);
  void onWindowEvent(int event);
  void onKey(int key);
  bool onPlayKey(const SDL_KeyboardEvent& k);
  void onController(const SDL_Event& e);
  bool canAim() const;
  std::vector<const Object*> focusable() const;
  void moveFocus(int to, const std::vector<const Object*>& among);
  void apply(PanelAction a);
  void setPreferences(const Preferences& p);
  void loadNow(int buildIndex);
  // A frame's work ran from `start` to `worked`; it is shown now.
  void countFrame(std::chrono::steady_clock::time_point start,
                  std::chrono::steady_clock::time_point worked, std::uint64_t stepsBefore);
  void refreshPacks();
  void pollWatcher();
  bool stepWatch();
  void giveHint();
  void applyAdverts();
  void stepHint();
  void drawHint(ImDrawList* dl);
  void drawWatch();
  void startIntro();
  void drawCard(ImFont* font);
  void dismissIntro();
  void endAttempt(Replay& r);
  // One of the game's own levels: a pack's levels share their build indexes, so replays, hints
  // and solutions, which are kept and found by index, stay with the game's.
  bool inLevel() const {
    return !game_.pack() && game_.sceneIndex() >= kFirstLevel && game_.sceneIndex() <= kLastLevel;
  }
  bool levelWon(int level);
  void drawWindowButtons(ImFont* font);
  bool button(const char* id, const UiRect& ref, const std::string& text, const Color& color,
              ImFont* font);

  Game& game_;
  SessionOptions options_;
  Window window_;
  Renderer renderer_;
  Motion motion_;
  bool softwareGl_ = false;  // the GL renderer runs on the CPU
  float buttonsIn_ = 1;      // how far in the window's buttons being drawn are (0..1)
  Ui ui_;
  Panels panels_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<AdOverlay> overlay_;  // when the game has an advertising SDK
  PointerRouter router_;
  PointerMap map_;
  PointerFrame pointer_;
  int drawW_ = 0, drawH_ = 0;
  bool open_ = false, focusLost_ = false, keepNext_ = false, quit_ = false;
  int presses_ = 0;
  Preferences prefs_;
  PlatformRules rules_;
  AimPad pad_;
  ObjectId focus_ = 0;  // of the scene load focusLoad_
  std::uint64_t focusLoad_ = 0;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  bool controllerSystem_ = false;
  PanelAction pending_ = PanelAction::None;
  Panels::Page drawnPage_ = Panels::Page::None;
  bool stood_ = false;
  bool warm_ = false;  // the last step kept the clock still
  int idleFrames_ = 0;
  std::optional<SDL_Event> waiting_;
  FramePacer pacer_;
  std::chrono::steady_clock::time_point last_;
  Image picture_;
  FrameStats stats_;
  bool showStats_ = false, afterFrame_ = false, showProbe_ = false;
  Probing probing_;
  std::chrono::steady_clock::time_point lastShown_, lastLine_, lastOverlay_;
  std::uint64_t framesAtLine_ = 0;
  std::string overlayText_;
  std::vector<std::shared_ptr<const LevelPack>> packs_;
  std::vector<PackRow> packRows_;
  const LevelPack* lastPack_ = nullptr;  // the pack the last scene was of
  std::unique_ptr<SceneWatcher> watcher_;
  std::chrono::steady_clock::time_point lastPoll_;
  // What is on screen, for drawing only what changed (see redraw.h).
  Canvas canvas_;
  bool canvasUsable_ = false, canvasKept_ = false, painted_ = false, unchanged_ = false;
  std::uint64_t paintedKey_ = 0, canvasKey_ = 0;
  std::vector<float> paintedClouds_;
  Redraws redraws_;

  std::unique_ptr<ReplayShelf> shelf_;
  std::unique_ptr<AttemptRecorder> recorder_;
  std::unique_ptr<Watch> watch_;
  Watch::Action watchAction_ = Watch::Action::None;
  std::map<int, int> failures_;
  bool attemptFailed_ = false;  // the attempt in progress has been counted as failed
  bool attemptInPack_ = false;  // the attempt under way is at a pack's level: not kept
  std::map<std::string, UiRect, std::less<>> buttonRects_;
  Intro intro_;
  std::unique_ptr<LevelPictures> pictures_;
  std::unordered_map<const Object*, int> pictureButtons_;  // the menu's level buttons
  std::vector<int> pictureLevels_;                         // their levels, in order
  std::unordered_map<const Object*, LevelPictures::Picture> pictureTextures_;
  bool introArmed_ = false, introPress_ = false;
  std::uint64_t introLoad_ = 0, introFrame_ = 0;
  std::chrono::steady_clock::time_point introClock_;
  // Real time spent paused (the level's card, a panel): the window's own effects, such as the
  // veil a scene comes up out of, go on through it while the game clock stands still.
  double pausedSeconds_ = 0;
  double effectsNow() const { return game_.time().realTime + pausedSeconds_; }
  std::unordered_map<const Object*, int> bestBalls_;  // the menu's level buttons
  bool hasSolution_ = false;                          // this level ships one
  int watchLaunchers_ = -1;

  bool advertsGiven_ = false, advertsOffGiven_ = false;  // the SDK's own setting, as it came
  std::unique_ptr<adsdk::Sdk> hintSdk_;
  std::unique_ptr<AdOverlay> hintOverlay_;
  std::shared_ptr<adsdk::RewardedAd> hintAd_;
  std::mutex hintMutex_;
  std::vector<adsdk::EventKind> hintEvents_;  // from the SDK's thread, taken each step
  bool hintEarned_ = false, hintBusy_ = false;
  std::unique_ptr<HintSearch> search_;
  std::optional<Aim> hint_;
  std::vector<HintTiming> hintTiming_;
  int hintShots_ = 0;  // shots of the attempt when the hint was asked for
  std::string hintNote_;
  std::chrono::steady_clock::time_point hintNoteUntil_, hintClock_;
};

}  // namespace bc::frontend
