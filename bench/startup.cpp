// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: `ballchain run --scene 1 --frames 1` (its data folder made once) against a no-op
// program that links Bullet and SQLite alone (bench/startup/noop.cpp), each a process of its own
// started and waited for per iteration, and the same run through the window program. Interleaved
// repetitions; compare the medians.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"
#include "spawn.h"

namespace {

namespace fs = std::filesystem;

void NoOpBulletSqlite(benchmark::State& state) {
  for (auto _ : state) spawnAndWait(state, {BALLCHAIN_NOOP});
}

void runSceneOneFrame(benchmark::State& state, const char* binary) {
  // A data folder with its store already made, as a player's is after the first run.
  fs::path data = fs::temp_directory_path() / ("ballchain-startup-" + std::to_string(::getpid()));
  std::vector<std::string> args = {binary,     "run", "--scene",    "1",
                                   "--frames", "1",   "--data-dir", data.string()};
  spawnAndWait(state, args);
  for (auto _ : state) spawnAndWait(state, args);
  fs::remove_all(data);
}

void RunSceneOneFrame(benchmark::State& state) {
  runSceneOneFrame(state, BALLCHAIN_BINARY);
}

#ifdef BALLCHAIN_WINDOW_BINARY
// The same run through the window program, which links SDL, the mixer, GL, fonts and ImGui.
void RunSceneOneFrameWindowProgram(benchmark::State& state) {
  runSceneOneFrame(state, BALLCHAIN_WINDOW_BINARY);
}
#endif

}  // namespace

BENCHMARK(NoOpBulletSqlite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RunSceneOneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef BALLCHAIN_WINDOW_BINARY
BENCHMARK(RunSceneOneFrameWindowProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BALLCHAIN_BENCHMARK_MAIN()
