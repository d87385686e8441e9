// SPDX-License-Identifier: GPL-3.0-or-later
// An attempt at a level, recorded so that it plays again exactly: how the game stood as the
// level's scene began to load (clock, settings, pointer, class-wide counters, stored settings),
// then a pointer script of what came in from outside, frame by frame, with each frame's real
// length. Played in a fresh game with the same services, it gives the same trace, byte for byte.
//
// The text is a pointer script (runner.h) whose frames count from the load, behind a header of
// comment lines, and it ends in a check line over everything before it: a file that was cut short,
// changed by hand or written by something else is refused with a reason, never played.
// Game thread only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/game.h"
#include "engine/runner.h"

namespace bc {

// A bound no real attempt comes near (an hour of frames at 600 a second); a recording that
// grows past it is dropped.
constexpr std::size_t kMaxReplayBytes = 8u << 20;

struct ReplayStart {
  int scene = -1;
  int screenWidth = 720, screenHeight = 1280;
  bool loadedInFrame = false;  // the load ended a frame (a button's), rather than coming between
  Time time;
  GlobalSettings settings;
  Pointer pointer;
  bool inputHeld = false;
  float inputX = 0, inputY = 0;
  std::map<std::string, int, std::less<>> counters;
  std::vector<std::pair<std::string, int>> store;
  std::vector<std::string> services;  // each service's replayState(), in order
};

struct Replay {
  ReplayStart start;
  std::vector<ScriptCommand> script;  // frames counted from the load
  std::uint64_t frames = 0;           // frames the attempt lasted
  bool won = false;
  int balls = 0;  // balls shot
};

// The replay of a shipped solution script, played from a fresh game at 60 frames a second for
// `frames` frames.
Replay solutionReplay(int scene, std::vector<ScriptCommand> script, std::uint64_t frames);

std::string replayText(const Replay& r);
// Nullopt and a reason for a file that is not a whole replay written by this game.
std::optional<Replay> parseReplay(std::string_view text, std::string& error);
// The header alone (no script): the level, the outcome and the balls, read cheaply.
std::optional<Replay> parseReplayHeader(std::string_view text, std::string& error);

// Records what a game takes from outside. Installs itself as the game's input tap and removes it
// again when destroyed. Each scene load ends the attempt in progress (handed to `finished`) and
// begins a new one.
class AttemptRecorder {
 public:
  // `finished(replay)` gets each attempt that ends, as the scene is about to be replaced; the
  // scene is still the attempt's then, for the caller to read its outcome into the replay.
  AttemptRecorder(Game& game, std::function<void(Replay&)> finished);
  ~AttemptRecorder();
  AttemptRecorder(const AttemptRecorder&) = delete;
  AttemptRecorder& operator=(const AttemptRecorder&) = delete;

  bool recording() const { return active_; }
  // The attempt so far (for watching it before it ends).
  const Replay& current() const { return replay_; }
  // An advert action taken outside the game's frame order (the window's close button): it
  // reaches the game at the next frame, and is played there.
  void adAction(std::string_view what);
  // Ends the attempt in progress, as a scene load would (the window closing).
  void finish();

 private:
  void begin();
  void frame(double dt);
  void click(const Object& o);
  void add(ScriptCommand c);
  std::uint64_t relativeFrame(bool next) const;

  Game& game_;
  std::function<void(Replay&)> finished_;
  Replay replay_;
  bool active_ = false, overflow_ = false;
  std::uint64_t firstFrame_ = 0;  // the game's frame count at the attempt's frame 0
  std::size_t bytes_ = 0;
  double lastStep_ = -1;
  bool held_ = false;
  float x_ = 0, y_ = 0;
};

// Plays a replay in a game of its own: fresh, its scene table read, its services as the recording
// game had them. Nothing of the player's game is touched.
class ReplayPlayer {
 public:
  bool begin(Game& game, Replay replay, std::string& error);
  // Plays the next frame; false once the attempt's frames are all played.
  bool step();
  bool done() const { return played_ >= replay_.frames; }
  std::uint64_t played() const { return played_; }
  const Replay& replay() const { return replay_; }

 private:
  Game* game_ = nullptr;
  Replay replay_;
  std::size_t next_ = 0;
  std::uint64_t played_ = 0;
  double dt_ = 1.0 / 60;
};

}  // namespace bc
