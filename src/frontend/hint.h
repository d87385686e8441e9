// SPDX-License-Identifier: GPL-3.0-or-later
// Where to aim the next ball. From the level's shipped solution while the attempt has taken the
// solution's own shots so far; otherwise (or when the solution's shot, taken now, would not do,
// as in a level whose scenery moves) from a short search that plays the attempt again from its
// recording and tries aims over the screen until one lets the next ball out (the chain board was
// hit) without the ball then being lost, or wins. The search runs on a thread of its own, in games
// of its own, so no frame of the player's game waits for it; it gives up after a few seconds.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adsdk/settings.h"
#include "engine/game.h"
#include "engine/replay.h"

namespace bc::frontend {

struct Aim {
  float x = 0, y = 0;  // game screen pixels
};

// When a shot at the hint's aim does and does not work, by the game clock at the press: in a
// level whose scenery moves, the moment matters as much as the aim.
struct HintTiming {
  double time = 0;
  bool works = false;
};

// Where the attempt's shots were let go, in order.
std::vector<Aim> shotsOf(const Replay& attempt);

// The solution's next shot, on the attempt's screen, if the attempt's shots so far are the
// solution's (each within a small share of the screen of it).
std::optional<Aim> solutionHint(const Replay& solution, const Replay& attempt);

// Whether a shot at `aim` from where the attempt stands lets the next ball out (and no play-again
// panel follows) or wins. Plays in
// `game`, which must be fresh (its scene table and services as the attempt's game had them).
// `wait`: frames after the ball is ready before the press; `pressedAt`, if given, gets the game
// clock at the press.
bool shotWorks(Game& game, const Replay& attempt, Aim aim, const std::atomic<bool>* stop = nullptr,
               int wait = 0, double* pressedAt = nullptr);

class HintSearch {
 public:
  enum class State { Searching, Found, NotFound };

  // `like`: the player's game, whose classes, assets, scene table and advertising settings the
  // search's games take.
  // `first`: the aim to try before the others (the solution's).
  HintSearch(Game& like, Replay attempt, double seconds, std::optional<Aim> first = {});
  ~HintSearch();
  HintSearch(const HintSearch&) = delete;
  HintSearch& operator=(const HintSearch&) = delete;

  State state() const;
  Aim aim() const;
  // Once found: whether the aim works for presses at game clock times from the search's start on.
  std::vector<HintTiming> timing() const;
  int tried() const { return tried_; }

 private:
  void run(Replay attempt, double seconds, std::optional<Aim> first);
  bool tryShot(const Replay& attempt, Aim aim, int wait, double* pressedAt);

  const Registry* registry_;
  GameOptions options_;
  std::vector<std::string> table_;
  std::optional<adsdk::Settings> ads_;  // the player's game's, if it has adverts
  mutable std::mutex m_;
  State state_ = State::Searching;
  Aim aim_;
  std::vector<HintTiming> timing_;
  std::atomic<bool> stop_{false};
  std::atomic<int> tried_{0};
  std::thread thread_;
};

}  // namespace bc::frontend
