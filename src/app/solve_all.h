// SPDX-License-Identifier: GPL-3.0-or-later
// `ballchain solve --all`: every level of the game (or of a pack) measured and solved in one run,
// as the difficulty table with the solver's shots beside the shipped solution's, and the levels
// it could not win named.
// Forks worker processes (see solver.h): call it from a single-threaded process.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/difficulty.h"
#include "app/solver.h"
#include "engine/runner.h"
#include "engine/scene_file.h"

namespace bc {

struct LevelToSolve {
  int index = 0;  // build index (in a pack, its level number)
  SceneDesc scene;
  // The shipped solution, when there is one, and the frames it is to be played for (its
  // "# frames:" line).
  std::optional<std::vector<ScriptCommand>> shipped;
  std::uint64_t shippedFrames = 0;
};

struct SolvedLevel {
  DifficultyRow row;  // first-shot figures and the simulations to solve
  int shots = 0;      // of the win found (0: none)
  // Fair aim: the win found with one shot moved a few pixels up, down, left or right (as `fair`
  // moves them), and how many of those still win.
  int aimVariants = 0, aimWins = 0;
  bool hasShipped = false;
  bool shippedWins = false;  // the shipped solution, replayed as `ballchain run` plays it, wins
  int shippedShots = 0;      // its presses
  double seconds = 0;        // wall clock spent on the level
};

struct SolveAllReport {
  std::vector<SolvedLevel> levels;
  std::vector<int> unsolved;       // levels with a goal that no search won
  std::vector<int> shippedLosses;  // levels whose shipped solution no longer wins
  std::vector<int> leftOut;        // placeholders without a goal floor
  double wallSeconds = 0;
  int threads = 1;
};

// Each level: the first-shot survey (a 24 by 40 grid of aims), then the search with `options`,
// widened twice (beam and candidates doubled) when it finds no win, the fair-aim figure of the
// win it found, then the shipped solution replayed. `progress` gets a line per level.
SolveAllReport solveAll(const Registry& registry, const std::filesystem::path& assetsDir,
                        const std::vector<LevelToSolve>& levels, const SolveOptions& options,
                        const std::function<void(const std::string&)>& progress);

// Plays `script` for `frames` on a fresh load of `scene` as `ballchain run --script` does
// (advertising SDK attached, store in memory); true when the level is won at the end.
bool scriptWins(const Registry& registry, const std::filesystem::path& assetsDir,
                const SceneDesc& scene, int buildIndex, const std::vector<ScriptCommand>& script,
                std::uint64_t frames);

// The difficulty table with the solver's and the shipped shots, as Markdown.
std::string solveAllTable(const SolveAllReport& report);

}  // namespace bc
