// SPDX-License-Identifier: GPL-3.0-or-later
// The level solver: searches headless for a pointer script that wins a level.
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

#include "engine/runner.h"

namespace bc {

class Registry;
struct SceneDesc;

struct Shot {
  float x = 0, y = 0;  // screen pixels where the finger goes down and lifts
  int wait = 0;        // frames to wait once the ball is ready (moving targets want timing)
};

// How a candidate gets the game as its earlier shots left it. Every way ends the same.
enum class Branching {
  Auto,    // fork where playing the earlier shots costs more than a fork, else replay
  Fork,    // always a fork of one play of the earlier shots
  Replay,  // always a replay from the scene load
};

struct SolveOptions {
  int buildIndex = 1;
  int screenWidth = 720;
  int screenHeight = 1280;
  double fps = 60;
  int threads = 0;       // 0: every core this process may run on
  int beam = 6;          // prefixes kept after each shot
  int candidates = 120;  // shots tried from each prefix
  int maxShots = 24;
  int holdFrames = 4;      // pointer held before the release
  int readyFrames = 900;   // longest wait for the next waiting ball
  int settleFrames = 420;  // frames after the last shot for the balls to land
  int maxWait = 240;       // longest wait before a shot that the search tries
  // Every ball after the first at the first one's aim, as soon as it is ready: the search is
  // over the first shot alone, for levels whose idea is one aim.
  bool sameAim = false;
  float edgeShare = 0.05f;  // of the screen's width and height that the search's aims keep off
  std::uint64_t seed = 1;
  Branching branching = Branching::Auto;
  // End a candidate as soon as nothing can change its outcome, instead of after settleFrames.
  bool endWhenDecided = true;
  bool fingerprint = false;  // hash every simulation's final state (its `--dump`), for checks
};

struct Simulation {
  bool won = false;
  bool stuck = false;  // no waiting ball came before all shots were taken
  double score = 0;    // higher is better
  bool retry = false;  // the play-again panel came up
  int counted = 0;     // balls on the goal floor
  int shotsTaken = 0;
  std::uint64_t frames = 0;  // frames played
  double gameSeconds = 0;
  std::vector<ScriptCommand> script;
  std::vector<Shot> shots;        // as given
  std::uint64_t fingerprint = 0;  // of the final `--dump`, when asked for
  bool simulated = false;         // false: skipped, since a candidate before it won
  // Wall seconds of this candidate's own play in the process that played it: from its last
  // shot to its end when branched, the whole replay otherwise. Timing only, never compared.
  double playSeconds = 0;
};

// Plays `shots` from a fresh load of `scene`; stops early once the level is won.
Simulation simulate(const Registry& registry, const SceneDesc& scene,
                    const std::vector<Shot>& shots, const SolveOptions& options);

// When a round of candidates may end before its last: at the first that wins, or once `enough`
// of them (0: never) keep the chain going (not won, a next ball waiting) with at least `onGoal`
// balls on the goal.
struct RoundStop {
  bool atWin = false;
  int enough = 0;
  int onGoal = 0;
};

// The cores this process may run on (its affinity mask, as `taskset` sets it), at least 1: the
// worker count of `threads` 0.
int usableCores();

// Plays every candidate and gives what simulate() would, byte for byte, at a cost that does not
// grow with the shots before the last: candidates that share all but their last shot share one
// play of them (see the top of this file). options.threads worker processes share the work.
// With a `stop` it ends at the candidate where the stop is met, in the order of their shared shots'
// first appearance and then of the wait before their last shot; the candidates after it come back
// not simulated. Which ones those are depends on the candidates alone, never on timing.
// Forks: call it from a single-threaded process. Throws std::runtime_error if a process fails.
std::vector<Simulation> simulateBranches(const Registry& registry, const SceneDesc& scene,
                                         const std::vector<std::vector<Shot>>& candidates,
                                         const SolveOptions& options, const RoundStop& stop = {});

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

// A script file that `ballchain run --script` replays; its first lines say how many frames to run.
std::string scriptText(const Simulation& s, int buildIndex);

}  // namespace bc
