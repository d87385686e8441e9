// Start-up: `ballchain run --scene 1 --frames 1` (a fresh data folder each time) against a no-op
// program that links Bullet and SQLite alone (bench/startup/noop.cpp), each a process of its own
// started and waited for per iteration. Interleaved repetitions; compare the medians.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench_main.h"
#include "spawn.h"

namespace {

namespace fs = std::filesystem;

void NoOpBulletSqlite(benchmark::State& state) {
  for (auto _ : state) spawnAndWait(state, {BALLCHAIN_NOOP});
}

void RunSceneOneFrame(benchmark::State& state) {
  fs::path data = fs::temp_directory_path() / ("ballchain-startup-" + std::to_string(::getpid()));
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(data);
    state.ResumeTiming();
    spawnAndWait(state, {BALLCHAIN_BINARY, "run", "--scene", "1", "--frames", "1", "--data-dir",
                         data.string()});
  }
  fs::remove_all(data);
}

}  // namespace

BENCHMARK(NoOpBulletSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RunSceneOneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

BALLCHAIN_BENCHMARK_MAIN()
