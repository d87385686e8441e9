// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_options.h"

#include <CLI/CLI.hpp>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace bc {

namespace {

// The ranges the full parser checks.
constexpr int kMaxScene = 1000;
constexpr unsigned long long kMaxFrames = 100000000ull;

enum Opt : unsigned {
  kScene,
  kSceneFile,
  kScript,
  kReplay,
  kFrames,
  kFps,
  kScreen,
  kTrace,
  kDump,
  kDataDir,
  kAssets,
  kAds,
  kSet,
  kPack,
  kOptCount
};
constexpr std::array<std::string_view, kOptCount> kNames = {
    "--scene", "--scene-file", "--script",   "--replay", "--frames", "--fps", "--screen",
    "--trace", "--dump",       "--data-dir", "--assets", "--ads",    "--set", "--pack"};

}  // namespace

CLI::App* addRunCommand(CLI::App& app, RunArgs& ra, CLI::Option*& sceneOpt) {
  auto* run = app.add_subcommand("run", "play scenes headless with a scripted pointer");
  sceneOpt = run->add_option(std::string(kNames[kScene]), ra.scene, "build index")
                 ->check(CLI::Range(0, kMaxScene));
  auto* sceneFileOpt =
      run->add_option(std::string(kNames[kSceneFile]), ra.sceneFile, "scene file to run")
          ->excludes(sceneOpt);
  auto* scriptOpt = run->add_option(std::string(kNames[kScript]), ra.script, "pointer script");
  run->add_option(std::string(kNames[kReplay]), ra.replay,
                  "a kept attempt (replays/NN-last.replay) to play again")
      ->excludes(scriptOpt);
  run->add_option(std::string(kNames[kFrames]), ra.frames, "frames to play")
      ->check(CLI::Range(0ull, kMaxFrames));
  run->add_option(std::string(kNames[kFps]), ra.fps, "real frames per second");
  run->add_option(std::string(kNames[kScreen]), ra.screen, "screen size WxH");
  run->add_option(std::string(kNames[kTrace]), ra.trace,
                  "trace file (JSON Lines), - for standard output");
  run->add_option(std::string(kNames[kDump]), ra.dump, "final state (JSON)");
  run->add_option(std::string(kNames[kDataDir]), ra.dataDir, "folder of the stored progress");
  run->add_option(std::string(kNames[kAssets]), ra.assets, "assets folder");
  run->add_option(std::string(kNames[kAds]), ra.ads,
                  "advertising settings, e.g. fill=0.9,load=1.5,seed=7");
  run->add_option(std::string(kNames[kSet]), ra.set,
                  "store KEY=VALUE before the scene starts (repeatable)");
  run->add_option(std::string(kNames[kPack]), ra.pack,
                  "level pack folder: --scene N is its level N (1 by default)")
      ->excludes(sceneFileOpt);
  return run;
}

bool readPlainRun(int argc, const char* const* argv, RunArgs& args, bool& sceneGiven) {
  if (argc < 2 || std::strcmp(argv[1], "run") != 0) return false;
  RunArgs r;
  unsigned given = 0;
  for (int i = 2; i < argc; i += 2) {
    std::string_view name = argv[i];
    unsigned k = 0;
    while (k < kOptCount && kNames[k] != name) ++k;
    if (k == kOptCount || i + 1 == argc) return false;
    const std::string value = argv[i + 1];
    // A dash may start the next option; "-" alone is standard output.
    if (value.empty() || (value[0] == '-' && value != "-")) return false;
    if (k != kSet && (given & (1u << k))) return false;
    given |= 1u << k;
    switch (k) {
      case kScene:
        if (!CLI::detail::lexical_cast(value, r.scene) || r.scene < 0 || r.scene > kMaxScene)
          return false;
        break;
      case kFrames: {
        unsigned long long frames = 0;
        if (!CLI::detail::lexical_cast(value, frames) || frames > kMaxFrames) return false;
        r.frames = frames;
        break;
      }
      case kFps:
        if (!CLI::detail::lexical_cast(value, r.fps)) return false;
        break;
      case kSceneFile:
        r.sceneFile = value;
        break;
      case kScript:
        r.script = value;
        break;
      case kReplay:
        r.replay = value;
        break;
      case kScreen:
        r.screen = value;
        break;
      case kTrace:
        r.trace = value;
        break;
      case kDump:
        r.dump = value;
        break;
      case kDataDir:
        r.dataDir = value;
        break;
      case kAssets:
        r.assets = value;
        break;
      case kAds:
        r.ads = value;
        break;
      case kSet:
        r.set.push_back(value);
        break;
      case kPack:
        r.pack = value;
        break;
    }
  }
  auto both = [given](Opt a, Opt b) { return (given >> a & 1u) && (given >> b & 1u); };
  if (both(kScene, kSceneFile) || both(kReplay, kScript) || both(kPack, kSceneFile)) return false;
  args = std::move(r);
  sceneGiven = given >> kScene & 1u;
  return true;
}

}  // namespace bc
