// SPDX-License-Identifier: GPL-3.0-or-later
// What the solver's pieces share: a candidate's shots, the options a search and a play run by,
// and what a play ends with.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/runner.h"

namespace bc {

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

// How a play is scored: higher is better. Among equals, fewer shots and a quicker game read
// better as a solution.
struct ScoreWeights {
  double won = 1000;        // for a win
  double ballOnGoal = 100;  // for each ball on the goal floor
  double closeness = 10;    // times the sum over shot balls of 1 / (1 + nearest distance to a goal)
  double shot = 0.5;        // less for each shot taken
  double frame = 0.001;     // less for each frame played (the full settling time unless won)
};

// The beam search's numbers. None of them changes how a found script replays, only which one is
// found; the shipped solutions were found with these.
struct SearchTuning {
  int gridDivisor = 2;        // 1/n of a prefix's candidates aim at the cells of a screen grid
  int minGridSide = 2;        // cells the grid has at least, across and down
  int repeatsOfEachShot = 6;  // candidates per earlier shot of the prefix: it again, then jittered
  float repeatJitter = 0.015f;  // their jitter's standard deviation, in screen widths
  int waitlessDivisor = 2;  // a random shot waits not at all when a draw of 0..maxWait < maxWait/n
  int refinedBest = 4;      // best shots of a round that more candidates are tried around
  int refineDivisor = 4;    // 1/n of a round's candidates tried around each of them
  float refineJitter = 0.03f;  // their move's standard deviation, in screen widths
  int waitJitterDivisor = 4;   // every other one also moves its wait by that move (px) / n frames
  float beamCell = 20;         // pixels: the prefixes kept end their last shots in distinct cells
  ScoreWeights score;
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
  SearchTuning tuning;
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

// When a round of candidates may end before its last: at the first that wins, or once `enough`
// of them (0: never) keep the chain going (not won, a next ball waiting) with at least `onGoal`
// balls on the goal.
struct RoundStop {
  bool atWin = false;
  int enough = 0;
  int onGoal = 0;
};

}  // namespace bc
