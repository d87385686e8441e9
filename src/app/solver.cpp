// SPDX-License-Identifier: GPL-3.0-or-later
// The search: a beam search over shots, its numbers in SearchTuning (solver.h). One candidate's
// play is in playthrough.h, where candidates run in worker_pool.h.
#include "app/solver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>

#include "app/playthrough.h"
#include "app/worker_pool.h"

namespace bc {

std::vector<Shot> shotsOfScript(const Registry& registry, const SceneDesc& scene,
                                const std::vector<ScriptCommand>& script, const SolveOptions& opt) {
  std::vector<Shot> shots;
  for (const ScriptCommand& c : script) {
    if (c.kind != ScriptCommand::Kind::Press) continue;
    // Played without waiting, the press comes when the ball is ready; the rest is the wait.
    shots.push_back({c.x, c.y, 0});
    Simulation s = simulate(registry, scene, shots, opt);
    if (s.script.size() < 2 * shots.size() || s.script[2 * (shots.size() - 1)].frame > c.frame)
      return {};
    shots.back().wait = int(c.frame - s.script[2 * (shots.size() - 1)].frame);
  }
  return shots;
}

std::string scriptText(const Simulation& s, int buildIndex) {
  std::string out =
      "# Winning shots for scene " + std::to_string(buildIndex) + ", found by `ballchain solve`.\n";
  out += "# frames: " + std::to_string(s.frames) + "\n";
  char buf[96];
  for (auto& c : s.script) {
    if (c.kind == ScriptCommand::Kind::Press)
      std::snprintf(buf, sizeof buf, "%llu press %.0f %.0f\n",
                    static_cast<unsigned long long>(c.frame), c.x, c.y);
    else
      std::snprintf(buf, sizeof buf, "%llu release\n", static_cast<unsigned long long>(c.frame));
    out += buf;
  }
  return out;
}

SolveReport solve(const Registry& registry, const SceneDesc& scene, const SolveOptions& opt,
                  const std::function<void(const std::string&)>& progress) {
  WorkerPool pool(opt.threads);
  return solve(registry, scene, opt, pool, progress);
}

SolveReport solve(const Registry& registry, const SceneDesc& scene, const SolveOptions& opt,
                  WorkerPool& pool, const std::function<void(const std::string&)>& progress) {
  const SearchTuning& t = opt.tuning;
  SolveReport rep;
  rep.threads = pool.size();
  auto start = std::chrono::steady_clock::now();
  std::mt19937_64 rng(opt.seed);
  const float W = float(opt.screenWidth), H = float(opt.screenHeight);
  // Aims keep off the screen's edge, where a player's finger would not go (docs/levels.md).
  const float mx = opt.edgeShare * W, my = opt.edgeShare * H;
  auto inside = [&](Shot& s) {
    s.x = std::clamp(s.x, mx, W - mx);
    s.y = std::clamp(s.y, my, H - my);
  };

  struct Node {
    std::vector<Shot> shots;
    Simulation sim;
  };
  std::vector<Node> beam = {Node{}};
  rep.best.score = -1e18;

  // Plays the nodes until `stop` says; the ones after it are dropped.
  auto runAll = [&](std::vector<Node>& nodes, const RoundStop& stop) {
    std::vector<std::vector<Shot>> shots;
    for (auto& n : nodes) shots.push_back(n.shots);
    std::vector<Simulation> sims = pool.playBranches(registry, scene, shots, opt, stop);
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].sim = std::move(sims[i]);
    nodes.erase(
        std::remove_if(nodes.begin(), nodes.end(), [](const Node& n) { return !n.sim.simulated; }),
        nodes.end());
    rep.simulations += nodes.size();
    for (auto& n : nodes) rep.gameSeconds += n.sim.gameSeconds;
  };

  for (int depth = 0; depth < opt.maxShots; ++depth) {
    std::vector<Node> children;
    for (auto& parent : beam) {
      if (parent.sim.stuck || (depth > 0 && parent.sim.shotsTaken < depth)) continue;
      if (opt.sameAim && depth > 0) {
        Node n{parent.shots, {}};
        n.shots.push_back({parent.shots[0].x, parent.shots[0].y, 0});
        children.push_back(std::move(n));
        continue;
      }
      // A coarse grid over the screen, then jitter around the shots that did well so far.
      int grid = opt.candidates / t.gridDivisor;
      int cols = std::max(t.minGridSide, int(std::sqrt(grid * W / H)));
      int rows = std::max(t.minGridSide, grid / cols);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          Node n{parent.shots, {}};
          n.shots.push_back(
              {mx + (W - 2 * mx) * (c + 0.5f) / cols, my + (H - 2 * my) * (r + 0.5f) / rows});
          children.push_back(std::move(n));
        }
      std::uniform_real_distribution<float> ux(mx, W - mx), uy(my, H - my);
      std::uniform_int_distribution<int> uw(0, opt.maxWait);
      // Balls of one level often want the same shot, or one close to it.
      std::normal_distribution<float> near(0, W * t.repeatJitter);
      for (std::size_t k = 0; k < parent.shots.size(); ++k)
        for (int j = 0; j < t.repeatsOfEachShot; ++j) {
          Node n{parent.shots, {}};
          Shot s = parent.shots[k];
          if (j > 0) {
            s.x += near(rng);
            s.y += near(rng);
            inside(s);
          }
          n.shots.push_back(s);
          children.push_back(std::move(n));
        }
      while (int(children.size()) % opt.candidates != 0 ||
             children.size() < std::size_t(opt.candidates)) {
        Node n{parent.shots, {}};
        Shot s{ux(rng), uy(rng), 0};
        s.wait = uw(rng) < opt.maxWait / t.waitlessDivisor ? 0 : uw(rng);
        n.shots.push_back(s);
        children.push_back(std::move(n));
      }
    }
    if (children.empty()) break;
    // A round ends at its first win, or once as many shots as the beam keeps have put every ball
    // so far on the goal and called the next: the rest could only add more of the same.
    const RoundStop enough{true, opt.beam, depth + 1};
    runAll(children, enough);
    const bool full = std::count_if(children.begin(), children.end(), [&](const Node& n) {
                        return countsTowards(enough, n.sim);
                      }) >= enough.enough;
    // Refine around the best few shots of this round.
    std::sort(children.begin(), children.end(),
              [](const Node& a, const Node& b) { return a.sim.score > b.sim.score; });
    std::vector<Node> refined;
    std::normal_distribution<float> jitter(0, W * t.refineJitter);
    for (std::size_t k = 0;
         k < std::min<std::size_t>(children.size(), std::size_t(t.refinedBest)) &&
         !children[0].sim.won && !full && !(opt.sameAim && depth > 0);
         ++k)
      for (int j = 0; j < opt.candidates / t.refineDivisor; ++j) {
        Node n{children[k].shots, {}};
        Shot& s = n.shots.back();
        s.x += jitter(rng);
        s.y += jitter(rng);
        inside(s);
        if (j % 2)
          s.wait = std::clamp(s.wait + int(jitter(rng) / t.waitJitterDivisor), 0, opt.maxWait);
        refined.push_back(std::move(n));
      }
    runAll(refined, {true});
    for (auto& n : refined) children.push_back(std::move(n));
    std::sort(children.begin(), children.end(),
              [](const Node& a, const Node& b) { return a.sim.score > b.sim.score; });
    if (children[0].sim.score > rep.best.score) rep.best = children[0].sim;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char line[256];
    std::snprintf(
        line, sizeof line,
        "shot %d: %llu simulations, best %d balls on the goal%s, %.1f s, %.0f game-s per wall-s",
        depth + 1, static_cast<unsigned long long>(rep.simulations), rep.best.counted,
        rep.best.won ? " (won)" : "", wall, rep.gameSeconds / std::max(wall, 1e-9));
    progress(line);
    if (children[0].sim.won) {
      rep.win = children[0].sim;
      break;
    }
    beam.clear();
    std::set<std::pair<int, int>> seen;
    for (auto& c : children) {
      if (int(beam.size()) >= opt.beam) break;
      if (c.sim.stuck) continue;
      auto key =
          std::make_pair(int(c.shots.back().x / t.beamCell), int(c.shots.back().y / t.beamCell));
      if (!seen.insert(key).second) continue;
      beam.push_back(std::move(c));
    }
    if (beam.empty()) break;
  }
  rep.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rep;
}

FirstShotSurvey surveyFirstShot(const Registry& registry, const SceneDesc& scene,
                                const SolveOptions& options, int cols, int rows) {
  WorkerPool pool(options.threads);
  return surveyFirstShot(registry, scene, options, pool, cols, rows);
}

FirstShotSurvey surveyFirstShot(const Registry& registry, const SceneDesc& scene,
                                const SolveOptions& options, const WorkerPool& pool, int cols,
                                int rows) {
  // A miss is told by the play-again panel, which the safety net brings up only late.
  SolveOptions opt = options;
  opt.endWhenDecided = false;
  const float W = float(opt.screenWidth), H = float(opt.screenHeight);
  std::vector<Simulation> sims(std::size_t(cols) * std::size_t(rows));
  pool.forEach(sims.size(), [&](std::size_t i) {
    Shot s{W * (float(i % std::size_t(cols)) + 0.5f) / float(cols),
           H * (float(i / std::size_t(cols)) + 0.5f) / float(rows), 0};
    sims[i] = simulate(registry, scene, {s}, opt);
  });
  FirstShotSurvey out;
  out.aims = int(sims.size());
  out.simulations = sims.size();
  // A ball that still waits after the shot means the chain went on.
  auto on = [](const Simulation& s) { return s.won || (!s.stuck && s.shotsTaken == 1); };
  std::vector<Simulation> suspects;
  for (auto& s : sims) {
    out.succeeded += on(s);
    if (!on(s) && !s.retry) suspects.push_back(s);
  }
  // The play-again panel of a miss can come late (the safety net waits until every ball has
  // rested), so a shot that looks stranded is followed again for long enough to see it.
  SolveOptions longer = opt;
  longer.settleFrames = kStrandFollowFrames;
  pool.forEach(suspects.size(), [&](std::size_t i) {
    suspects[i] = simulate(registry, scene, suspects[i].shots, longer);
  });
  out.simulations += suspects.size();
  for (auto& s : suspects)
    if (!on(s) && !s.retry) out.strandedAims.push_back(s.shots[0]);
  return out;
}

}  // namespace bc
