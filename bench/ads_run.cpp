// SPDX-License-Identifier: GPL-3.0-or-later
// A headless run with advertising settings of its own against the same run with the defaults:
// level 30 (whose rewarded-advert manager loads an advert as it starts) idle for 6,000 frames
// through `ballchain run`, each a process of its own. The SDK's thread is woken only for events
// that are due, so the settings should cost next to nothing.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"
#include "spawn.h"

namespace {

namespace fs = std::filesystem;

void run(benchmark::State& state, const std::vector<std::string>& extra) {
  fs::path data = fs::temp_directory_path() / ("ballchain-ads-run-" + std::to_string(::getpid()));
  std::vector<std::string> args = {BALLCHAIN_BINARY, "run",  "--scene",    "30",
                                   "--frames",       "6000", "--data-dir", data.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  for (auto _ : state) spawnAndWait(state, args);
  fs::remove_all(data);
}

void Level30(benchmark::State& state) {
  run(state, {});
}
void Level30WithAdSettings(benchmark::State& state) {
  run(state, {"--ads", "load=0.5,fill=0.8,close=2,seed=7"});
}

}  // namespace

BENCHMARK(Level30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Level30WithAdSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

BALLCHAIN_BENCHMARK_MAIN()
