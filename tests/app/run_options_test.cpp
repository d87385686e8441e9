// SPDX-License-Identifier: GPL-3.0-or-later
// A plain `run` command line is read at once, without the full parser: whatever it takes it must
// read as the full parser does, and whatever the full parser would refuse or read otherwise it
// must leave to it.
#include "app/run_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/run_command.h"

namespace bc {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out{"ballchain"};
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w == "''" ? "" : w);
  return out;
}

std::vector<const char*> argvOf(const std::vector<std::string>& w) {
  std::vector<const char*> argv;
  for (auto& s : w) argv.push_back(s.c_str());
  return argv;
}

struct Read {
  RunArgs args;
  bool sceneGiven = false;
};

// What the full parser makes of the line, none when it refuses it.
std::optional<Read> byFullParser(const std::vector<std::string>& w) {
  CLI::App app;
  app.require_subcommand(0, 1);
  Read r;
  CLI::Option* scene = nullptr;
  addRunCommand(app, r.args, scene);
  auto argv = argvOf(w);
  try {
    app.parse(int(argv.size()), argv.data());
  } catch (const CLI::ParseError&) {
    return std::nullopt;
  }
  r.sceneGiven = scene->count() > 0;
  return r;
}

std::optional<Read> atOnce(const std::vector<std::string>& w) {
  auto argv = argvOf(w);
  Read r;
  if (!readPlainRun(int(argv.size()), argv.data(), r.args, r.sceneGiven)) return std::nullopt;
  return r;
}

TEST(RunOptions, APlainRunIsReadAsTheFullParserReadsIt) {
  const char* lines[] = {
      "run",
      "run --scene 1 --frames 1",
      "run --scene 0 --frames 0 --fps 1",
      "run --scene 1000 --frames 100000000 --fps 100000",
      "run --scene 010 --frames 0x20",  // the full parser reads C's bases
      "run --scene +7",
      "run --fps 37.5 --scene 3",
      "run --fps 1e9",
      "run --fps 5e-324",
      "run --fps nan",
      "run --fps inf",
      "run --fps 0.1",
      "run --scene-file level.json --script a.script --trace - --dump d.json",
      "run --replay r.replay --data-dir some/where --assets assets --screen 540x960",
      "run --pack mypack --scene 2 --ads fill=0.9,load=1.5,seed=7",
      "run --set a=1 --set b=2 --scene 4 --set a=3",
      "run --trace run --dump play",
      "run --scene 5 --script x.script --frames 4000 --trace out.jsonl --data-dir d --set k=1",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    auto w = words(line);
    auto full = byFullParser(w);
    ASSERT_TRUE(full.has_value()) << "the full parser takes it";
    auto quick = atOnce(w);
    ASSERT_TRUE(quick.has_value()) << "read at once";
    // NaN is no equal of itself: compare the frame rates apart.
    EXPECT_TRUE(std::isnan(full->args.fps) ? std::isnan(quick->args.fps)
                                           : quick->args.fps == full->args.fps);
    quick->args.fps = full->args.fps = 0;
    EXPECT_TRUE(quick->args == full->args);
    EXPECT_EQ(quick->sceneGiven, full->sceneGiven);
    EXPECT_EQ(quick->args.scene, full->args.scene);
    EXPECT_EQ(quick->args.frames, full->args.frames);
    EXPECT_EQ(quick->args.set, full->args.set);
  }
}

TEST(RunOptions, AnythingElseIsLeftToTheFullParser) {
  const char* lines[] = {
      // Other commands and help.
      "", "play", "check --scene 1", "run --help", "run -h", "--version", "run --version",
      // Faults the full parser names.
      "run --scene", "run --scene 1001", "run --scene -1", "run --scene x", "run --scene 1.5",
      "run --frames 100000001", "run --frames -1", "run --fps sixty", "run --fps ''",
      "run --scene 1 --scene 2", "run --scene 1 --scene-file a.json",
      "run --script a.script --replay r.replay", "run --pack p --scene-file a.json",
      "run --bogus 1", "run --scene 1 stray", "run --set a=1 b=2",
      // Forms the full parser takes but which are not read at once.
      "run --scene=1", "run --trace --frames", "run --scene 1 -- --frames 2", "run --set -k=1"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(atOnce(words(line)).has_value());
  }
}

}  // namespace
}  // namespace bc
