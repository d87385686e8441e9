// SPDX-License-Identifier: GPL-3.0-or-later
// The options of `ballchain run`, read by the full command line parser or, for a plain run, at
// once: a headless run is started by the thousand (tests, golden traces, surveys), and building
// every command's options costs more than the shortest runs themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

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

// Adds the `run` command to `app`, its options written into `args`; `scene` is its --scene.
CLI::App* addRunCommand(CLI::App& app, RunArgs& args, CLI::Option*& scene);

// A command line `run --NAME VALUE ...` of run's own options, each given once (--set as often as
// wanted), its values as the full parser reads them and within their ranges: read into `args`
// (`sceneGiven` whether --scene was), true. Anything else (help, --NAME=VALUE, a value that
// starts with a dash, a fault) is false and left to the full parser, which says what is wrong.
bool readPlainRun(int argc, const char* const* argv, RunArgs& args, bool& sceneGiven);

}  // namespace bc
