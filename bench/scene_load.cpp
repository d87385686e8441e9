// Loading a scene whose objects hang in parent chains as deep as the loader allows, against the
// same number of objects side by side; both at 1,000 and at 10,000 objects (the most a scene may
// hold). Linear loading keeps the chain-to-flat ratio flat as the count grows tenfold.
#include <string>

#include "app/classes.h"
#include "bench_main.h"
#include "engine/limits.h"
#include "engine/scene_file.h"

namespace {

// `count` objects; with `chained`, each one's parent is the one before, in chains of the deepest
// tree allowed, written leaf first so that every object waits for its parent.
std::string scene(int count, bool chained) {
  const int length = bc::kMaxObjectDepth + 1;
  std::string s = R"({"objects": [)";
  for (int k = 0; k < count; ++k) {
    int i = count - 1 - k;
    s += std::string(k ? "," : "") + R"({"name": "o)" + std::to_string(i) + "\"";
    if (chained && i % length) s += R"(, "parent": "o)" + std::to_string(i - 1) + "\"";
    s += "}";
  }
  return s + "]}";
}

void Load(benchmark::State& state, bool chained) {
  static bc::Registry* registry = [] {
    auto* r = new bc::Registry;
    bc::registerAllClasses(*r);
    return r;
  }();
  std::string text = scene(static_cast<int>(state.range(0)), chained);
  for (auto _ : state) {
    bc::SceneLoad load = bc::parseScene(*registry, text, "bench.json", ".");
    if (!load.ok()) state.SkipWithError(load.errors().c_str());
    benchmark::DoNotOptimize(load);
  }
}

void ChainedScene(benchmark::State& state) {
  Load(state, true);
}
void FlatScene(benchmark::State& state) {
  Load(state, false);
}

}  // namespace

BENCHMARK(ChainedScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(FlatScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BALLCHAIN_BENCHMARK_MAIN()
