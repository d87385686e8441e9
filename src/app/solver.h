// SPDX-License-Identifier: GPL-3.0-or-later
// The level solver: searches headless for a pointer script that wins a level. In three pieces:
// the search (solver.cpp, its numbers in SearchTuning), one candidate's play and score
// (playthrough.h) and the worker pool candidates run on (worker_pool.h).
// A candidate is a prefix of shots already searched plus one more. Worker processes play a prefix
// once from the scene load and fork one child per candidate at the frame of its press: the child
// is an exact copy of the game at that frame, so it ends exactly as a replay from the scene load
// would, and the script it writes replays with `ballchain run`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/candidate.h"
#include "app/playthrough.h"
#include "app/worker_pool.h"

namespace bc {

class Registry;
struct SceneDesc;

// The shots, waits included, that a script written by the solver was made of; empty if its
// presses do not come where a shot could.
std::vector<Shot> shotsOfScript(const Registry& registry, const SceneDesc& scene,
                                const std::vector<ScriptCommand>& script,
                                const SolveOptions& options);

struct SolveReport {
  std::optional<Simulation> win;
  Simulation best;
  std::uint64_t simulations = 0;
  double gameSeconds = 0;
  double wallSeconds = 0;
  int threads = 1;
};

// Beam search over shots. `progress` receives one line per searched shot.
SolveReport solve(const Registry& registry, const SceneDesc& scene, const SolveOptions& options,
                  const std::function<void(const std::string&)>& progress);
// The same on `pool`, which keeps what it learns for the searches after.
SolveReport solve(const Registry& registry, const SceneDesc& scene, const SolveOptions& options,
                  WorkerPool& pool, const std::function<void(const std::string&)>& progress);

// Frames a shot that looks stranded is followed before it counts as stranded: half a minute.
constexpr int kStrandFollowFrames = 1800;

// How forgiving a level's first shot is: every aim of a grid over the screen, shot without waiting.
struct FirstShotSurvey {
  int aims = 0;
  int succeeded = 0;               // the shot called the next ball, or won
  std::vector<Shot> strandedAims;  // neither, and no play-again panel came up: only Restart is left
  std::uint64_t simulations = 0;
  double share() const { return aims ? double(succeeded) / aims : 0; }
};

FirstShotSurvey surveyFirstShot(const Registry& registry, const SceneDesc& scene,
                                const SolveOptions& options, int cols, int rows);
FirstShotSurvey surveyFirstShot(const Registry& registry, const SceneDesc& scene,
                                const SolveOptions& options, const WorkerPool& pool, int cols,
                                int rows);

// A script file that `ballchain run --script` replays; its first lines say how many frames to run.
std::string scriptText(const Simulation& s, int buildIndex);

}  // namespace bc
