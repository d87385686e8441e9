// SPDX-License-Identifier: GPL-3.0-or-later
// What the solver pays per candidate. A candidate is the shots kept so far plus one more; it is
// simulated from a fork of one play of the kept shots (simulateBranches), so its cost should not
// grow with the shots before it. The same 48 aims at shot 1 and at shot 5 (after the first four
// shipped shots) of level 12 (shots 17 frames apart) and level 14 (240 frames apart): as the
// search plays them (Branched: forked or replayed, whichever costs less here), always forked, and,
// as the baseline, each replayed from the scene load (simulate). Arguments: level, shot.
// Also: one level-1 candidate, and building the collision configuration and dispatcher that
// worlds take from a pool instead.
#include "app/solver.h"

#include <btBulletDynamicsCommon.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/classes.h"
#include "bench_main.h"
#include "engine/asset_paths.h"
#include "engine/registry.h"
#include "engine/runner.h"
#include "engine/scene_file.h"

namespace {

struct Level {
  bc::Registry registry;
  bc::SceneDesc scene;
  std::vector<bc::Shot> shipped;  // the shots of its shipped solution
  explicit Level(const std::string& nn) {
    bc::registerAllClasses(registry);
    std::string dir = BALLCHAIN_ASSETS_DIR;
    auto load = bc::loadSceneFile(registry, bc::assets::scenes(dir) / (nn + ".json"),
                                  bc::assets::prefabs(dir));
    if (!load.ok()) std::abort();
    scene = *load.scene;
    std::ifstream in(bc::assets::solutions(dir) / (nn + ".script"));
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto script = bc::parseScript(text.str(), error);
    if (!script) std::abort();
    bc::SolveOptions opt;
    opt.buildIndex = std::stoi(nn);
    shipped = bc::shotsOfScript(registry, scene, *script, opt);
    if (shipped.empty()) std::abort();
  }
};

Level& level(int n) {
  static Level twelve("12"), fourteen("14");
  return n == 12 ? twelve : fourteen;
}

// The candidates at a shot: the shipped shots before it, then each aim of a grid.
std::vector<std::vector<bc::Shot>> candidatesAtShot(int n, int shot) {
  Level& l = level(n);
  std::vector<bc::Shot> prefix(l.shipped.begin(), l.shipped.begin() + (shot - 1));
  std::vector<std::vector<bc::Shot>> out;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 6; ++c) {
      out.push_back(prefix);
      out.back().push_back({720.0f * (c + 0.5f) / 6, 1280.0f * (r + 0.5f) / 8, 0});
    }
  return out;
}

struct Cpu {
  double user = 0, sys = 0;
  Cpu operator-(const Cpu& o) const { return {user - o.user, sys - o.sys}; }
};

Cpu cpuNow() {
  Cpu c;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    c.user += double(u.ru_utime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec);
    c.sys += double(u.ru_stime.tv_sec) + 1e-6 * double(u.ru_stime.tv_usec);
  }
  return c;
}

void run(benchmark::State& state, bool branched, bc::Branching how = bc::Branching::Auto) {
  const int n = int(state.range(0));
  Level& l = level(n);
  auto candidates = candidatesAtShot(n, int(state.range(1)));
  bc::SolveOptions opt;
  opt.buildIndex = n;
  opt.threads = 1;
  opt.branching = how;
  std::uint64_t frames = 0, own = 0;
  double play = 0;
  // Frames from the candidate's own press to its end.
  auto count = [&](const bc::Simulation& s) {
    frames += s.frames;
    play += s.playSeconds;
    if (s.script.size() == 2 * candidates[0].size()) own += s.frames - s.script.end()[-2].frame;
  };
  const Cpu before = cpuNow();
  for (auto _ : state) {
    frames = own = 0;
    play = 0;
    if (branched) {
      for (auto& s : bc::simulateBranches(l.registry, l.scene, candidates, opt)) count(s);
    } else {
      for (auto& c : candidates) count(bc::simulate(l.registry, l.scene, c, opt));
    }
  }
  const Cpu used = cpuNow() - before;
  const double played = double(state.iterations() * candidates.size());
  state.SetItemsProcessed(std::int64_t(played));
  // CPU of this process and of its children, forks included. Only the sum is exact: for
  // children this short-lived the kernel splits user and system time by whole ticks.
  state.counters["cpu_ms_per_candidate"] = 1e3 * (used.user + used.sys) / played;
  // The candidate's own play, timed where it ran (the last iteration's): what is left of
  // ms_per_candidate is the fork, the shared shots' play and the bookkeeping.
  state.counters["play_ms_per_candidate"] = 1e3 * play / double(candidates.size());
  state.counters["ms_per_candidate"] =
      benchmark::Counter(double(state.iterations() * candidates.size()) * 1e-3,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["frames_per_candidate"] = double(frames) / double(candidates.size());
  state.counters["own_frames_per_candidate"] = double(own) / double(candidates.size());
}

void CandidatesBranched(benchmark::State& state) {
  run(state, true);
}
void CandidatesForked(benchmark::State& state) {
  run(state, true, bc::Branching::Fork);
}
void CandidatesReplayedFromTheLoad(benchmark::State& state) {
  run(state, false);
}

struct Level1 {
  bc::Registry registry;
  bc::SceneDesc scene;
  Level1() {
    bc::registerAllClasses(registry);
    std::string dir = BALLCHAIN_ASSETS_DIR;
    auto load =
        bc::loadSceneFile(registry, bc::assets::scenes(dir) / "01.json", bc::assets::prefabs(dir));
    if (!load.ok()) std::abort();
    scene = *load.scene;
  }
};

void SimulateOneCandidate(benchmark::State& state) {
  static Level1 level;
  bc::SolveOptions opt;
  opt.buildIndex = 1;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    auto sim = bc::simulate(level.registry, level.scene, {bc::Shot{360, 300, 0}}, opt);
    frames = sim.frames;
  }
  state.counters["frames"] = double(frames);
}

void BuildCollisionConfigurationAndDispatcher(benchmark::State& state) {
  for (auto _ : state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    benchmark::DoNotOptimize(&dispatcher);
  }
}

}  // namespace

// Forked candidates run in child processes, so only the wall clock sees them.
BENCHMARK(CandidatesBranched)
    ->ArgsProduct({{12, 14}, {1, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CandidatesForked)
    ->ArgsProduct({{12, 14}, {1, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CandidatesReplayedFromTheLoad)
    ->ArgsProduct({{12, 14}, {1, 5}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(SimulateOneCandidate)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildCollisionConfigurationAndDispatcher)->Unit(benchmark::kMillisecond);

BALLCHAIN_BENCHMARK_MAIN()
