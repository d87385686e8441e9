// SPDX-License-Identifier: GPL-3.0-or-later
// The options of `ballchain run`, read by the full command line parser or, for a plain run, at
// once: a headless run is started by the thousand (tests, golden traces, surveys), and building
// every command's options costs more than the shortest runs themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bc {

struct RunArgs {
  int scene = 0;
  std::string sceneFile;
  std::string script;
  std::string replay;  // a kept attempt, played from its own start instead of a scene and script
  std::uint64_t frames = 600;
  double fps = 60;
  std::string screen = "720x1280";
  std::string trace;
  std::string dump;
  std::string dataDir;
  std::string assets;
  std::string ads;
  std::vector<std::string> set;  // KEY=VALUE, stored before the scene starts
  std::string pack;              // a level pack's folder: --scene counts its levels
  // Unnamed, a run keeps its store in memory so that it never touches the player's progress; the
  // windowless stand-in for `play` is the player's game and keeps it.
  bool playersStore = false;

  bool operator==(const RunArgs&) const = default;
};

// The ranges of --scene and --frames.
inline constexpr int kMaxScene = 1000;
inline constexpr unsigned long long kMaxFrames = 100000000ull;

// run's options, by the names given on the command line.
enum RunOption : unsigned {
  kRunScene,
  kRunSceneFile,
  kRunScript,
  kRunReplay,
  kRunFrames,
  kRunFps,
  kRunScreen,
  kRunTrace,
  kRunDump,
  kRunDataDir,
  kRunAssets,
  kRunAds,
  kRunSet,
  kRunPack,
  kRunOptionCount
};
inline constexpr std::array<std::string_view, kRunOptionCount> kRunOptions = {
    "--scene", "--scene-file", "--script",   "--replay", "--frames", "--fps", "--screen",
    "--trace", "--dump",       "--data-dir", "--assets", "--ads",    "--set", "--pack"};

// A command line `run --NAME VALUE ...` of run's own options, each given once (--set as often as
// wanted), its values as the full parser reads them and within their ranges: read into `args`
// (`sceneGiven` whether --scene was), true. Anything else (help, --NAME=VALUE, a value that
// starts with a dash, a fault) is false and left to the full parser, which says what is wrong.
bool readPlainRun(int argc, const char* const* argv, RunArgs& args, bool& sceneGiven);

}  // namespace bc
