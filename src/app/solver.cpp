#include "app/solver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <thread>

#include "engine/game.h"
#include "engine/registry.h"
#include "engine/scene_file.h"
#include "play/level_query.h"

namespace bc {

namespace {

// Runs job(i) for i in [0, n) on `threads` workers.
void parallelFor(std::size_t n, int threads, const std::function<void(std::size_t)>& job) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < n;) job(i);
    });
  for (auto& t : pool) t.join();
}

int threadCount(const SolveOptions& opt) {
  return opt.threads > 0 ? opt.threads : int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

Simulation simulate(const Registry& registry, const SceneDesc& scene,
                    const std::vector<Shot>& shots, const SolveOptions& opt) {
  Simulation sim;
  sim.shots = shots;
  GameOptions go;
  go.screenWidth = opt.screenWidth;
  go.screenHeight = opt.screenHeight;
  Game g(registry, go);
  MemoryStore store;
  g.setStore(&store);
  if (!g.loadSceneDesc(scene, opt.buildIndex)) {
    sim.stuck = true;
    return sim;
  }
  play::LevelQuery level(g);
  std::vector<Object*> shotBalls;
  g.setEventSink([&](const GameEvent& e) {
    if (auto* shot = e.as<event::Shot>())
      shotBalls.push_back(g.scene()->objects()[shot->object.id].get());
  });
  std::vector<float> nearest;  // per shot ball: closest it came to a goal floor
  const double dt = 1.0 / opt.fps;
  auto step = [&] {
    g.frame(dt);
    ++sim.frames;
    nearest.resize(shotBalls.size(), 1e9f);
    for (std::size_t i = 0; i < shotBalls.size(); ++i)
      for (Object* goal : level.goalObjects())
        nearest[i] = std::min(nearest[i], (shotBalls[i]->position() - goal->position()).length());
  };
  for (std::size_t i = 0; i < shots.size() && !level.won(); ++i) {
    int waited = 0;
    while (!level.launcherReady() && waited < opt.readyFrames && !level.won()) {
      step();
      ++waited;
    }
    if (level.won()) break;
    if (!level.launcherReady()) {
      sim.stuck = true;
      break;
    }
    step();  // one more frame so a freshly switched-on ball has started
    for (int wt = 0; wt < shots[i].wait && !level.won(); ++wt) step();
    std::uint64_t f = g.time().frameCount;
    // Scripts hold whole pixels, so the shot is played where its script will put it.
    const float x = std::round(shots[i].x), y = std::round(shots[i].y);
    sim.script.push_back({f, ScriptCommand::Kind::Press, x, y, "", 0});
    g.setPointerInput(true, x, y);
    for (int h = 0; h < opt.holdFrames; ++h) step();
    sim.script.push_back({g.time().frameCount, ScriptCommand::Kind::Release, 0, 0, "", 0});
    g.setPointerInput(false, x, y);
    step();
    ++sim.shotsTaken;
  }
  for (int s = 0; s < opt.settleFrames && !level.won(); ++s) step();
  // A few frames past the win so the replay sees the button switched on and the record stored.
  if (level.won())
    for (int s = 0; s < 10; ++s) step();
  sim.won = level.won();
  sim.retry = level.retryShown();
  // Every ball shot and none waiting: no further shot can follow this one.
  if (!sim.won && !level.launcherReady()) sim.stuck = true;
  sim.counted = level.ballsOnGoal();
  double closeness = 0;
  for (float d : nearest) closeness += 1.0 / (1.0 + d);
  // Among equals, fewer shots and a quicker game read better as a solution.
  sim.score = (sim.won ? 1000.0 : 0.0) + 100.0 * sim.counted + 10.0 * closeness -
              0.5 * sim.shotsTaken - 0.001 * double(sim.frames);
  sim.gameSeconds = g.time().time;
  return sim;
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
  SolveReport rep;
  rep.threads = threadCount(opt);
  auto start = std::chrono::steady_clock::now();
  std::mt19937_64 rng(opt.seed);
  const float W = float(opt.screenWidth), H = float(opt.screenHeight);

  struct Node {
    std::vector<Shot> shots;
    Simulation sim;
  };
  std::vector<Node> beam = {Node{}};
  rep.best.score = -1e18;

  auto runAll = [&](std::vector<Node>& nodes) {
    parallelFor(nodes.size(), rep.threads, [&](std::size_t i) {
      nodes[i].sim = simulate(registry, scene, nodes[i].shots, opt);
    });
    rep.simulations += nodes.size();
    for (auto& n : nodes) rep.gameSeconds += n.sim.gameSeconds;
  };

  for (int depth = 0; depth < opt.maxShots; ++depth) {
    std::vector<Node> children;
    for (auto& parent : beam) {
      if (parent.sim.stuck || (depth > 0 && parent.sim.shotsTaken < depth)) continue;
      // A coarse grid over the screen, then jitter around the shots that did well so far.
      int grid = opt.candidates / 2;
      int cols = std::max(2, int(std::sqrt(grid * W / H)));
      int rows = std::max(2, grid / cols);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          Node n{parent.shots, {}};
          n.shots.push_back({W * (c + 0.5f) / cols, H * (r + 0.5f) / rows});
          children.push_back(std::move(n));
        }
      std::uniform_real_distribution<float> ux(0, W), uy(0, H);
      std::uniform_int_distribution<int> uw(0, opt.maxWait);
      // Balls of one level often want the same shot, or one close to it.
      std::normal_distribution<float> near(0, W * 0.015f);
      for (std::size_t k = 0; k < parent.shots.size(); ++k)
        for (int j = 0; j < 6; ++j) {
          Node n{parent.shots, {}};
          Shot s = parent.shots[k];
          if (j > 0) {
            s.x = std::clamp(s.x + near(rng), 0.0f, W - 1);
            s.y = std::clamp(s.y + near(rng), 0.0f, H - 1);
          }
          n.shots.push_back(s);
          children.push_back(std::move(n));
        }
      while (int(children.size()) % opt.candidates != 0 ||
             children.size() < std::size_t(opt.candidates)) {
        Node n{parent.shots, {}};
        Shot s{ux(rng), uy(rng), 0};
        s.wait = uw(rng) < opt.maxWait / 2 ? 0 : uw(rng);
        n.shots.push_back(s);
        children.push_back(std::move(n));
      }
    }
    if (children.empty()) break;
    runAll(children);
    // Refine around the best few shots of this round.
    std::sort(children.begin(), children.end(),
              [](const Node& a, const Node& b) { return a.sim.score > b.sim.score; });
    std::vector<Node> refined;
    std::normal_distribution<float> jitter(0, W * 0.03f);
    for (std::size_t k = 0; k < std::min<std::size_t>(children.size(), 4) && !children[0].sim.won;
         ++k)
      for (int j = 0; j < opt.candidates / 4; ++j) {
        Node n{children[k].shots, {}};
        Shot& s = n.shots.back();
        s.x = std::clamp(s.x + jitter(rng), 0.0f, W - 1);
        s.y = std::clamp(s.y + jitter(rng), 0.0f, H - 1);
        if (j % 2) s.wait = std::clamp(s.wait + int(jitter(rng) / 4), 0, opt.maxWait);
        refined.push_back(std::move(n));
      }
    runAll(refined);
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
      auto key = std::make_pair(int(c.shots.back().x / 20), int(c.shots.back().y / 20));
      if (!seen.insert(key).second) continue;
      beam.push_back(std::move(c));
    }
    if (beam.empty()) break;
  }
  rep.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rep;
}

FirstShotSurvey surveyFirstShot(const Registry& registry, const SceneDesc& scene,
                                const SolveOptions& opt, int cols, int rows) {
  const float W = float(opt.screenWidth), H = float(opt.screenHeight);
  std::vector<Simulation> sims(std::size_t(cols) * std::size_t(rows));
  parallelFor(sims.size(), threadCount(opt), [&](std::size_t i) {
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
  parallelFor(suspects.size(), threadCount(opt), [&](std::size_t i) {
    suspects[i] = simulate(registry, scene, suspects[i].shots, longer);
  });
  out.simulations += suspects.size();
  for (auto& s : suspects)
    if (!on(s) && !s.retry) out.strandedAims.push_back(s.shots[0]);
  return out;
}

}  // namespace bc
