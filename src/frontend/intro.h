// SPDX-License-Identifier: GPL-3.0-or-later
// How the window opens a level: a card with its title and the level's one line of what to do,
// over a short fly-over that frames the goal and every target and ends exactly at the level's own
// camera. One tap (or Space, Enter, a controller's A) takes the card away and ends the fly-over
// where it stands; that tap is the card's and never reaches the game.
//
// The game clock stands still while the opening is up, as it does under a panel: nothing in the
// level moves, counts or times out while the player reads or watches, so waiting is safe. The
// fly-over runs on real time; aiming starts once both are gone. Nothing here touches the scene.
// Contract: game thread only; pure arithmetic apart from the clock the caller hands in.
#pragma once

#include <string>
#include <vector>

#include "frontend/view.h"

namespace bc::frontend {

// A path from a view over the whole level down to the level's camera.
class FlyOver {
 public:
  static constexpr double kHoldSeconds = 1.1;    // over the level, turning a little
  static constexpr double kTravelSeconds = 1.7;  // down to the level's camera, eased

  FlyOver() = default;
  // `points`: the goal and the targets (at least one); `fovY` in degrees; `aspect` width/height.
  FlyOver(const CameraPose& level, float fovY, float aspect, const std::vector<Vec3>& points);

  double seconds() const { return kHoldSeconds + kTravelSeconds; }
  // The view `t` seconds in; from seconds() on, the level's camera exactly.
  CameraPose at(double t) const;
  const CameraPose& overview() const { return overview_; }
  const CameraPose& level() const { return level_; }

 private:
  CameraPose level_, overview_;
  Vec3 centre_;
};

class Intro {
 public:
  // A level opens: the card with `title` and `task`, over a fly-over when one is given.
  void start(std::string title, std::string task, const FlyOver* flyOver);
  // A tap, Space or Enter: the card goes and the fly-over ends at the level's camera.
  void dismiss();
  // Real seconds of the opening on screen.
  void advance(double seconds);

  bool up() const { return card_; }
  bool flying() const { return flying_ && elapsed_ < fly_.seconds(); }
  // Where the window looks while flying.
  CameraPose camera() const { return fly_.at(elapsed_); }
  // How far the card has faded in, 0 to 1.
  float shown() const;
  const std::string& title() const { return title_; }
  const std::string& task() const { return task_; }

 private:
  bool card_ = false, flying_ = false;
  double elapsed_ = 0;
  FlyOver fly_;
  std::string title_, task_;
};

}  // namespace bc::frontend
