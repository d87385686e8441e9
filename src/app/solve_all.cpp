// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/solve_all.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "adsdk/game_link.h"
#include "adsdk/settings.h"
#include "app/fairness.h"
#include "engine/game.h"
#include "engine/level_status.h"

namespace bc {

namespace {

// Measures each level in turn and renders the results as a Markdown table. For a level with a
// goal, a grid of first shots is surveyed, a beam search looks for a win, that win is replayed
// with its aims nudged, and any shipped script is replayed. The figures gather in one SolvedLevel,
// which joins the report at the end of the level's pass. The table is built from that report
// alone, so it can be rendered without running any game.
constexpr int kSurveyCols = 24, kSurveyRows = 40;
// Extra searches after the first, so a level gets at most three: a beam of 10 would grow to 20,
// then 40.
constexpr int kWidenings = 2;

double since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

// Also returns false when the scene fails to load, so a caller cannot tell that from a script that
// loses.
bool scriptWins(const Registry& registry, const std::filesystem::path& assetsDir,
                const SceneDesc& scene, int buildIndex, const std::vector<ScriptCommand>& script,
                std::uint64_t frames) {
  GameOptions go;
  go.assetsDir = assetsDir;
  // Scoped: the SDK's thread is gone before the next search forks.
  Game game(registry, go);
  adsdk::attach(game, adsdk::Settings{});
  if (!game.loadSceneDesc(scene, buildIndex)) return false;
  runFrames(game, script, frames, 60);
  // The script may have left the level by its last frame, so the scene index is checked before the
  // status is read: a win counts only if it belongs to `buildIndex`.
  return game.scene() && game.sceneIndex() == buildIndex && LevelStatus(game).won();
}

SolveAllReport solveAll(const Registry& registry, const std::filesystem::path& assetsDir,
                        const std::vector<LevelToSolve>& levels, const SolveOptions& options,
                        const std::function<void(const std::string&)>& progress) {
  SolveAllReport report;
  report.threads = options.threads > 0 ? options.threads : usableCores();
  auto start = std::chrono::steady_clock::now();
  for (const LevelToSolve& l : levels) {
    auto levelStart = std::chrono::steady_clock::now();
    SolvedLevel out;
    out.row = describeLevel(l.scene, l.index);
    if (!out.row.hasGoal) {
      // A level left out gets no table row and is not counted as unsolved.
      report.leftOut.push_back(l.index);
      progress("level " + std::to_string(l.index) + ": no goal floor, left out");
      continue;
    }
    // A fresh copy for each level, so the doubling below never carries over to the next one.
    SolveOptions so = options;
    so.buildIndex = l.index;
    FirstShotSurvey survey = surveyFirstShot(registry, l.scene, so, kSurveyCols, kSurveyRows);
    out.row.aims = survey.aims;
    out.row.succeeded = survey.succeeded;
    out.row.stranded = int(survey.strandedAims.size());
    std::vector<Shot> win;
    for (int widen = 0; widen <= kWidenings && !out.row.solved; ++widen) {
      SolveReport rep = solve(registry, l.scene, so, [](const std::string&) {});
      // Failed searches count too: 500 simulations without a win and then 900 with one give 1400.
      out.row.simulations += rep.simulations;
      if (rep.win) {
        out.row.solved = true;
        out.shots = rep.win->shotsTaken;
        win = rep.win->shots;
      }
      so.beam *= 2;
      so.candidates *= 2;
    }
    if (!win.empty()) {
      // The same nudge as `fair`'s aim rule, on the reference screen's pixels.
      const float W = float(options.screenWidth), H = float(options.screenHeight);
      // The nudge is given for a screen 720 wide and scales with the width: at 1080 it is 1.5
      // times as many pixels.
      const float d = FairOptions{}.aimPixels * W / 720.0f;
      std::vector<std::vector<Shot>> variants;
      // One shot moves at a time while the others keep their aim and wait, so a win of 3 shots
      // gives 12 variants. At the screen's edge the clamp shortens the move, possibly to nothing,
      // and the variant still counts.
      for (std::size_t k = 0; k < win.size(); ++k)
        for (auto [dx, dy] : {std::pair{0.0f, -d}, {0.0f, d}, {-d, 0.0f}, {d, 0.0f}}) {
          auto v = win;
          v[k].x = std::clamp(v[k].x + dx, 0.0f, W - 1);
          v[k].y = std::clamp(v[k].y + dy, 0.0f, H - 1);
          variants.push_back(std::move(v));
        }
      // Starts from the caller's options, not the widened copy.
      SolveOptions vo = options;
      vo.buildIndex = l.index;
      for (const Simulation& r : simulateBranches(registry, l.scene, variants, vo)) {
        ++out.aimVariants;
        out.aimWins += r.won;
      }
    }
    if (l.shipped) {
      out.hasShipped = true;
      out.shippedWins =
          scriptWins(registry, assetsDir, l.scene, l.index, *l.shipped, l.shippedFrames);
      for (auto& c : *l.shipped) out.shippedShots += c.kind == ScriptCommand::Kind::Press;
      if (!out.shippedWins) report.shippedLosses.push_back(l.index);
    }
    if (!out.row.solved) report.unsolved.push_back(l.index);
    out.seconds = since(levelStart);
    char line[200];
    std::snprintf(
        line, sizeof line, "level %d: %s in %.1f s, %llu simulations; %d of %d aims succeed",
        l.index, out.row.solved ? "solved" : "NOT solved", out.seconds,
        static_cast<unsigned long long>(out.row.simulations), out.row.succeeded, out.row.aims);
    progress(line);
    // `out` is moved from here, so the progress line has to be built before this.
    report.levels.push_back(std::move(out));
  }
  report.wallSeconds = since(start);
  return report;
}

std::string solveAllTable(const SolveAllReport& report) {
  std::string out =
      "| level | balls | simulations to solve | first-shot aims that succeed | aims that strand "
      "the player | fair aim: the win's shots moved 4 px that still win | shots found | shipped "
      "solution | seconds |\n"
      "|---|---|---|---|---|---|---|---|---|\n";
  char line[320];
  for (const SolvedLevel& l : report.levels) {
    std::string shipped = !l.hasShipped   ? "none"
                          : l.shippedWins ? std::to_string(l.shippedShots) + " shots, wins"
                                          : "no longer wins";
    std::string found = l.row.solved ? std::to_string(l.shots) : "no win";
    // Shot counts are compared only when both sides win: 3 found against 4 shipped reads "3
    // (fewer)".
    if (l.row.solved && l.hasShipped && l.shippedWins)
      found += l.shots < l.shippedShots   ? " (fewer)"
               : l.shots > l.shippedShots ? " (more)"
                                          : " (as shipped)";
    char fair[48] = "-";
    // Without variants the cell stays "-", which also avoids dividing by zero; 9 wins of 12 read
    // "75% (9 of 12)".
    if (l.aimVariants)
      std::snprintf(fair, sizeof fair, "%.0f%% (%d of %d)", 100.0 * l.aimWins / l.aimVariants,
                    l.aimWins, l.aimVariants);
    std::snprintf(line, sizeof line,
                  "| %d | %d | %llu | %.1f%% (%d of %d) | %d | %s | %s | %s | %.1f |\n",
                  l.row.level, l.row.balls, static_cast<unsigned long long>(l.row.simulations),
                  100.0 * l.row.share(), l.row.succeeded, l.row.aims, l.row.stranded, fair,
                  found.c_str(), shipped.c_str(), l.seconds);
    out += line;
  }
  return out;
}

}  // namespace bc
