// SPDX-License-Identifier: GPL-3.0-or-later
// One candidate's play and score: a level played headless shot by shot, stopped between its
// steps so that a forked copy can go on from any of them, and judged once its balls have landed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/candidate.h"
#include "engine/game.h"
#include "engine/level_status.h"
#include "engine/runner.h"
#include "engine/store.h"
#include "play/safety_net.h"

namespace bc {

GameOptions gameOptions(const SolveOptions& opt);
std::uint64_t fnv1a(const std::string& bytes);
// Seconds on the steady clock.
double secondsNow();

constexpr std::string_view kInterstitialSchedule = "admobGecis";

// One play of a level, stopped between its steps so that a forked copy can go on from any of
// them: the prefix of shots is played once and every candidate that shares it finishes in a
// child. Built in place and never moved (the event sink points at it).
class Playthrough {
 public:
  Playthrough(const Registry& registry, const SceneDesc& scene, const SolveOptions& opt)
      : opt_(opt), game_(registry, gameOptions(opt)) {
    game_.setStore(&store_);
    if (!game_.loadSceneDesc(scene, opt.buildIndex)) {
      sim_.stuck = true;
      return;
    }
    // The interstitial schedule can change nothing in one level's play (no button is pressed
    // here), and the advertising thread it would start does not survive the forks.
    for (auto& o : game_.scene()->objects())
      for (auto& b : o->behaviours())
        if (b->className() == kInterstitialSchedule) b->setEnabled(false);
    level_.emplace(game_);
    game_.setEventSink([this](const GameEvent& e) {
      if (auto* shot = e.as<event::Shot>())
        shotBalls_.push_back(game_.scene()->objects()[shot->object.id].get());
    });
  }
  Playthrough(const Playthrough&) = delete;
  Playthrough& operator=(const Playthrough&) = delete;

  // Plays the shots; true when every one was taken and a further shot would be tried.
  bool play(const std::vector<Shot>& shots) {
    if (!level_) return false;
    for (const Shot& s : shots) {
      if (level_->won() || !ready()) return false;
      waitTo(s.wait);
      fire(s);
    }
    return !level_->won();
  }

  // Waits for the next ball, then one frame more so a freshly switched-on ball has started.
  // False when no shot can follow: the level is won or no ball came.
  bool ready() {
    int waited = 0;
    while (!level_->launcherReady() && waited < opt_.readyFrames && !level_->won()) {
      step();
      ++waited;
    }
    if (level_->won()) return false;
    if (!level_->launcherReady()) {
      sim_.stuck = true;
      return false;
    }
    step();
    waited_ = 0;
    return true;
  }

  // Waits until `frames` frames have passed since the ball was ready, or the level is won.
  void waitTo(int frames) {
    for (; waited_ < frames && !level_->won(); ++waited_) step();
  }

  void fire(const Shot& shot) {
    std::uint64_t f = game_.time().frameCount;
    // Scripts hold whole pixels, so the shot is played where its script will put it.
    const float x = std::round(shot.x), y = std::round(shot.y);
    sim_.script.push_back({f, ScriptCommand::Kind::Press, x, y, "", 0});
    game_.setPointerInput(true, x, y);
    for (int h = 0; h < opt_.holdFrames; ++h) step();
    sim_.script.push_back({game_.time().frameCount, ScriptCommand::Kind::Release, 0, 0, "", 0});
    game_.setPointerInput(false, x, y);
    step();
    ++sim_.shotsTaken;
  }

  // Lets the balls land and scores the play. With endWhenDecided it stops as soon as the rest of
  // the settling time could change nothing (see decided()); the score counts the frames a full
  // settling time would have played, so an early end is judged as the full run would be.
  Simulation finish(const std::vector<Shot>& shots) {
    Simulation sim = sim_;
    sim.simulated = true;
    sim.shots = shots;
    if (!level_) return sim;
    const std::uint64_t settled = frames_ + std::uint64_t(opt_.settleFrames);
    for (int s = 0; s < opt_.settleFrames && !level_->won(); ++s) {
      step();
      if (opt_.endWhenDecided && decided()) break;
    }
    // A few frames past the win so the replay sees the button switched on and the record stored.
    if (level_->won())
      for (int s = 0; s < 10; ++s) step();
    sim.frames = frames_;
    sim.won = level_->won();
    sim.retry = level_->playAgainShown();
    // Every ball shot and none waiting: no further shot can follow this one.
    if (!sim.won && !level_->launcherReady()) sim.stuck = true;
    sim.counted = level_->highestCount();
    double closeness = 0;
    for (float d : nearest_) closeness += 1.0 / (1.0 + d);
    // Among equals, fewer shots and a quicker game read better as a solution.
    const ScoreWeights& w = opt_.tuning.score;
    sim.score = (sim.won ? w.won : 0.0) + w.ballOnGoal * sim.counted + w.closeness * closeness -
                w.shot * sim.shotsTaken - w.frame * double(sim.won ? sim.frames : settled);
    sim.gameSeconds = game_.time().time;
    if (opt_.fingerprint) sim.fingerprint = fnv1a(dumpGame(game_).dump());
    return sim;
  }

 private:
  // Nothing left to happen: the play-again panel is up, or every body is asleep but the shot
  // balls that fell off the course, and no call is on its way. From a resting state the rest of
  // the settling time changes no part of the score (balls on the goal, how near each came, the
  // next ball waiting or not); only the safety net would still bring up its panel. Not foreseen:
  // a mover that later reaches a resting ball, which would wake it.
  bool decided() {
    if (level_->playAgainShown()) return true;
    if (game_.pendingCalls() != 0) return false;
    int falling = 0;
    for (const Object* b : shotBalls_)
      falling += b->activeInHierarchy() && b->body && !b->body->isKinematic() &&
                 b->position().y < play::kLostDepth && !b->body->atRest();
    return game_.scene()->physics().awakeCount() == falling;
  }

  void step() {
    game_.frame(1.0 / opt_.fps);
    ++frames_;
    nearest_.resize(shotBalls_.size(), 1e9f);
    for (std::size_t i = 0; i < shotBalls_.size(); ++i)
      for (const LevelStatus::Goal& goal : level_->goals())
        nearest_[i] =
            std::min(nearest_[i], (shotBalls_[i]->position() - goal.object->position()).length());
  }

  const SolveOptions& opt_;
  Game game_;
  MemoryStore store_;
  std::optional<LevelStatus> level_;
  std::vector<Object*> shotBalls_;
  std::vector<float> nearest_;  // per shot ball: closest it came to a goal floor
  std::uint64_t frames_ = 0;
  int waited_ = 0;
  Simulation sim_;  // what the play so far has written: the script, shots taken, stuck
};

// Plays `shots` from a fresh load of `scene`; stops early once the level is won.
Simulation simulate(const Registry& registry, const SceneDesc& scene,
                    const std::vector<Shot>& shots, const SolveOptions& options);

// Fires a candidate's last shot and plays it out, timed where it runs (a fork's cost is learned
// from what a fork adds to this).
Simulation playLast(Playthrough& p, const std::vector<Shot>& shots);

}  // namespace bc
