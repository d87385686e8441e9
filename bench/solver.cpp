// What the solver pays per candidate. A candidate is the shots kept so far plus one more; it is
// simulated from a fork of one play of the kept shots (simulateBranches), so its cost should not
// grow with the shots before it. Level 12 (six balls) with the same 48 aims at shot 1 and at
// shot 5 (after the first four shipped shots), branched and, as the baseline, each replayed from
// the scene load (simulate). Also: one level-1 candidate, and building the collision configuration
// and dispatcher that worlds take from a pool instead.
#include "app/solver.h"

#include <btBulletDynamicsCommon.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/classes.h"
#include "bench_main.h"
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
    auto load = bc::loadSceneFile(registry, dir + "/scenes/" + nn + ".json", dir + "/scenes/prefabs");
    if (!load.ok()) std::abort();
    scene = *load.scene;
    std::ifstream in(dir + "/solutions/" + nn + ".script");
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

Level& level12() {
  static Level level("12");
  return level;
}

// The candidates of one prefix: the first `before` shipped shots, then each aim of a grid.
std::vector<std::vector<bc::Shot>> candidatesAtShot(int shot) {
  Level& l = level12();
  std::vector<bc::Shot> prefix(l.shipped.begin(), l.shipped.begin() + (shot - 1));
  std::vector<std::vector<bc::Shot>> out;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 6; ++c) {
      out.push_back(prefix);
      out.back().push_back({720.0f * (c + 0.5f) / 6, 1280.0f * (r + 0.5f) / 8, 0});
    }
  return out;
}

void run(benchmark::State& state, bool branched, bc::Branching how = bc::Branching::Auto) {
  Level& l = level12();
  auto candidates = candidatesAtShot(int(state.range(0)));
  bc::SolveOptions opt;
  opt.buildIndex = 12;
  opt.threads = 1;
  opt.branching = how;
  std::uint64_t frames = 0;
  for (auto _ : state) {
    frames = 0;
    if (branched) {
      for (auto& s : bc::simulateBranches(l.registry, l.scene, candidates, opt)) frames += s.frames;
    } else {
      for (auto& c : candidates) frames += bc::simulate(l.registry, l.scene, c, opt).frames;
    }
  }
  state.SetItemsProcessed(std::int64_t(state.iterations() * candidates.size()));
  state.counters["ms_per_candidate"] = benchmark::Counter(
      double(state.iterations() * candidates.size()) * 1e-3,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["frames_per_candidate"] = double(frames) / double(candidates.size());
}

void CandidatesBranched(benchmark::State& state) { run(state, true); }
void CandidatesForked(benchmark::State& state) { run(state, true, bc::Branching::Fork); }
void CandidatesReplayedFromTheLoad(benchmark::State& state) { run(state, false); }

struct Level1 {
  bc::Registry registry;
  bc::SceneDesc scene;
  Level1() {
    bc::registerAllClasses(registry);
    std::string dir = BALLCHAIN_ASSETS_DIR;
    auto load = bc::loadSceneFile(registry, dir + "/scenes/01.json", dir + "/scenes/prefabs");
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

BENCHMARK(CandidatesBranched)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CandidatesForked)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CandidatesReplayedFromTheLoad)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SimulateOneCandidate)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildCollisionConfigurationAndDispatcher)->Unit(benchmark::kMillisecond);

BALLCHAIN_BENCHMARK_MAIN()
