// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: `ballchain run --scene 1 --frames 1` (its data folder made once) against a no-op
// program that links Bullet and SQLite alone (bench/startup/noop.cpp), each a process of its own
// started and waited for per iteration, the same pair copied as an install copies them, and the
// same run through the window program. Interleaved repetitions; compare the medians.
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

// Byte-identical copies of a program start up to a few per cent apart, each by where its pages
// happen to lie in the page cache, and the linker's own output is one such file. The "Installed"
// pair runs each program from several fresh copies in turn, as an install copies it, so that no
// single file's luck decides a ratio.
constexpr int kCopies = 6;

std::vector<std::string> installedCopies(const char* program, const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<std::string> copies;
  for (int i = 0; i < kCopies; ++i) {
    fs::path copy = dir / (fs::path(program).filename().string() + "-" + std::to_string(i));
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    copies.push_back(copy.string());
  }
  return copies;
}

fs::path scratchDir(const char* what) {
  return fs::temp_directory_path() /
         ("ballchain-startup-" + std::string(what) + "-" + std::to_string(::getpid()));
}

void NoOpBulletSqliteInstalled(benchmark::State& state) {
  fs::path dir = scratchDir("noop");
  auto copies = installedCopies(BALLCHAIN_NOOP, dir);
  std::size_t next = 0;
  for (auto _ : state) spawnAndWait(state, {copies[next++ % copies.size()]});
  fs::remove_all(dir);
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

// The copies find no assets beside them, so they are given the build tree's.
void RunSceneOneFrameInstalled(benchmark::State& state) {
  fs::path dir = scratchDir("bin");
  fs::path data = scratchDir("data");
  auto copies = installedCopies(BALLCHAIN_BINARY, dir);
  std::vector<std::string> args = {"",  "run",        "--scene",     "1",        "--frames",
                                   "1", "--data-dir", data.string(), "--assets", BALLCHAIN_ASSETS};
  std::size_t next = 0;
  args[0] = copies[0];
  spawnAndWait(state, args);
  for (auto _ : state) {
    args[0] = copies[next++ % copies.size()];
    spawnAndWait(state, args);
  }
  fs::remove_all(dir);
  fs::remove_all(data);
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
BENCHMARK(NoOpBulletSqliteInstalled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RunSceneOneFrameInstalled)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef BALLCHAIN_WINDOW_BINARY
BENCHMARK(RunSceneOneFrameWindowProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

BALLCHAIN_BENCHMARK_MAIN()
