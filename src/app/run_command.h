// SPDX-License-Identifier: GPL-3.0-or-later
// The run command of the full command line parser; readPlainRun (run_options.h) reads its plain
// lines alike.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "app/run_options.h"

namespace bc {

// Adds the `run` command to `app`, its options written into `ra`; `sceneOpt` is its --scene.
inline CLI::App* addRunCommand(CLI::App& app, RunArgs& ra, CLI::Option*& sceneOpt) {
  // The options keep references to the fields of `ra`, so `ra` must stay alive and in place until
  // the command line has been parsed.
  auto* run = app.add_subcommand("run", "play scenes headless with a scripted pointer");
  sceneOpt = run->add_option(std::string(kRunOptions[kRunScene]), ra.scene, "build index")
                 ->check(CLI::Range(0, kMaxScene));
  // An exclusion needs the other option's pointer, so --scene has to be added first. It works in
  // both directions, and readPlainRun repeats each such pair by hand: a pair changed here must
  // change there too.
  auto* sceneFileOpt =
      run->add_option(std::string(kRunOptions[kRunSceneFile]), ra.sceneFile, "scene file to run")
          ->excludes(sceneOpt);
  auto* scriptOpt =
      run->add_option(std::string(kRunOptions[kRunScript]), ra.script, "pointer script");
  run->add_option(std::string(kRunOptions[kRunReplay]), ra.replay,
                  "a kept attempt (replays/NN-last.replay) to play again")
      ->excludes(scriptOpt);
  // Both bounds are inclusive and must have the same type for the template, hence 0ull rather than
  // 0.
  run->add_option(std::string(kRunOptions[kRunFrames]), ra.frames, "frames to play")
      ->check(CLI::Range(0ull, kMaxFrames));
  run->add_option(std::string(kRunOptions[kRunFps]), ra.fps, "real frames per second");
  run->add_option(std::string(kRunOptions[kRunScreen]), ra.screen, "screen size WxH");
  run->add_option(std::string(kRunOptions[kRunTrace]), ra.trace,
                  "trace file (JSON Lines), - for standard output");
  run->add_option(std::string(kRunOptions[kRunDump]), ra.dump, "final state (JSON)");
  run->add_option(std::string(kRunOptions[kRunDataDir]), ra.dataDir,
                  "folder of the stored progress");
  run->add_option(std::string(kRunOptions[kRunAssets]), ra.assets, "assets folder");
  run->add_option(std::string(kRunOptions[kRunAds]), ra.ads,
                  "advertising settings, e.g. fill=0.9,load=1.5,seed=7");
  // As a vector, this also takes several values after one name. For `--set A=1 B=2`, readPlainRun
  // meets B=2 where it expects a name and returns false, leaving the line to this parser.
  run->add_option(std::string(kRunOptions[kRunSet]), ra.set,
                  "store KEY=VALUE before the scene starts (repeatable)");
  // Excludes --scene-file but not --scene, which picks the level within the pack.
  run->add_option(std::string(kRunOptions[kRunPack]), ra.pack,
                  "level pack folder: --scene N is its level N (1 by default)")
      ->excludes(sceneFileOpt);
  return run;
}

}  // namespace bc
