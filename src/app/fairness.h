// SPDX-License-Identifier: GPL-3.0-or-later
// The rules a fair level meets, checked headless against its shipped solution:
// - fair aim: each shot still wins when moved a few pixels up, down, left or right;
// - fair timing: each shot still wins when taken a few frames earlier or later;
// - a shot that calls the next ball also brings its own ball onto the goal floor in the end;
// - the obvious shortcuts do not win: where something moves or the solution aims at several
//   targets, every ball at a first aim that calls the next ball, as soon as it is ready (from a
//   quarter of those aims or more); where something moves, the solution's aims without its
//   waits; and every shortcut the level's author wrote down;
// - every chain board and goal floor is on screen and clear of the HUD, and the title clear of
//   the pause button;
// - no shot of the solution aims at the screen's edge;
// - a player may wait: with a ball ready to shoot, no play-again panel comes for a long while.
// docs/levels.md writes the rules down for level authors; `ballchain fair` prints the figures.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/solver.h"

namespace bc {

class Registry;
struct SceneDesc;

struct FairOptions {
  float aimPixels = 4;        // on the 720x1280 reference screen
  int timingFrames = 3;       // at 60 fps
  int gridHalf = 3;           // the call rule's grid of first-shot aims: (2 * gridHalf + 1)^2
  float gridPixels = 6;       // between its aims, on the reference screen
  float edgeShare = 0.05f;    // of the screen's width or height, kept clear of every edge
  int watchFrames = 600;      // frames the targets are watched on screen after the load
  double aimShare = 0.5;      // per level
  double aimShareAll = 0.75;  // over all levels
  double timingShare = 0.5;
  double callShare = 0.5;
  float waitSeconds = 15;  // real seconds a ball may wait on its launcher without a panel
};

// Width of `text` drawn `size` interface pixels high (1080x1920 interface reference).
using TextWidth = std::function<float(const std::string& text, float size)>;
// Without the interface's font: an average advance of a bold sans-serif face.
float estimatedTextWidth(const std::string& text, float size);

struct FairFigures {
  int level = 0;
  std::string title;
  int balls = 0;
  int shots = 0;
  bool solutionWins = false;
  int aimVariants = 0, aimWins = 0;
  int timingVariants = 0, timingWins = 0;
  int callAims = 0, callReached = 0;  // first-shot aims that call the next ball; of them, reach
  std::vector<std::string> shortcutsTested, shortcutsWon;
  std::vector<std::string> screenFaults;  // a target off screen or under the HUD
  std::vector<std::string> edgeShots;     // shots aimed at the screen's edge
  int waits = 0;                          // balls left waiting after the solution's shots before
  std::vector<std::string> waitFaults;    // a panel while such a ball waits
  std::vector<Shot> aims;                 // the solution's, as pressed
  bool movers = false;                    // something solid but the balls moves with no shot taken
  bool scripted = false;  // varied as a script: it taps buttons or presses before a ball is ready

  // The rules this level breaks, by name; empty when it is fair. The all-levels aim share is
  // judged over a list (failingLevels).
  std::vector<std::string> failures(const FairOptions& o) const;
};

// A shortcut a level's author wrote down as a script (assets/solutions/shortcuts/NN-WHAT.script):
// the obvious way round the level's idea, which must not win.
struct AuthoredShortcut {
  std::string name;
  std::vector<ScriptCommand> script;
};

// Checks one level against its shipped solution, a script written by `ballchain solve`.
// options.threads worker processes share the simulations.
FairFigures checkFairness(const Registry& registry, const SceneDesc& scene,
                          const std::vector<ScriptCommand>& solution, const SolveOptions& options,
                          const FairOptions& fair, const TextWidth& textWidth,
                          const std::vector<AuthoredShortcut>& shortcuts = {});

// The table `ballchain fair` prints.
std::string fairTable(const std::vector<FairFigures>& levels, const FairOptions& o);

}  // namespace bc
