// What reusing Bullet's collision configuration and dispatcher saves the solver: one simulated
// candidate of level 1 (a fresh game, one shot, the balls left to land) against building and
// freeing the configuration and dispatcher that every simulation built before.
#include "app/solver.h"

#include <btBulletDynamicsCommon.h>

#include <string>

#include "app/classes.h"
#include "bench_main.h"
#include "engine/registry.h"
#include "engine/scene_file.h"

namespace {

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

BENCHMARK(SimulateOneCandidate)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildCollisionConfigurationAndDispatcher)->Unit(benchmark::kMillisecond);

BALLCHAIN_BENCHMARK_MAIN()
