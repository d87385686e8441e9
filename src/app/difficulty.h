// SPDX-License-Identifier: GPL-3.0-or-later
// The difficulty curve over a range of levels: how many first-shot aims succeed and how many
// simulations the solver needs for a win, as a Markdown table and as an SVG plot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bc {

struct DifficultyRow {
  int level = 0;
  std::string title;
  int balls = 0;
  bool hasGoal = false;
  int aims = 0;
  int succeeded = 0;
  int stranded = 0;
  std::uint64_t simulations = 0;  // the solver's, up to its win or its give-up
  bool solved = false;
  // The shipped solution's shots moved by a few pixels, and taken a few frames early or late,
  // that still win (see app/fairness.h); no variants without a shipped solution.
  int aimVariants = 0, aimWins = 0;
  int timingVariants = 0, timingWins = 0;
  double share() const { return aims ? double(succeeded) / aims : 0; }
};

struct SceneDesc;

// The row's level, title, balls (objects of tag "toplar" that carry a launcher) and whether it
// has a goal floor (placeholder levels have none), from the level's description.
DifficultyRow describeLevel(const SceneDesc& scene, int level);

std::string difficultyTable(const std::vector<DifficultyRow>& rows);
std::string difficultySvg(const std::vector<DifficultyRow>& rows);

}  // namespace bc
