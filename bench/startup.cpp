// Start-up: `ballchain run --scene 1 --frames 1` (a fresh data folder each time) against a no-op
// program that links Bullet and SQLite alone (bench/startup/noop.cpp), each a process of its own
// started and waited for per iteration. Interleaved repetitions; compare the medians.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void spawnAndWait(benchmark::State& state, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    state.SkipWithError(("failed: " + args[0]).c_str());
  posix_spawn_file_actions_destroy(&quiet);
}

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
