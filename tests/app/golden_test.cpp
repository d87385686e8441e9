// SPDX-License-Identifier: GPL-3.0-or-later
// Golden traces: `ballchain run` of every shipped solution, every fixture scene and a few scripted
// paths writes exactly the committed trace and final-state dump in tests/golden/. A change meant to
// keep behaviour keeps these bytes; a change meant to alter it regenerates them on purpose with
// `scripts/update-golden` and commits the difference.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

namespace fs = std::filesystem;

fs::path goldenDir() {
  return fs::path(BALLCHAIN_TEST_SCENES).parent_path() / "golden";
}

struct GoldenCase {
  std::string name;  // golden files NAME.trace.jsonl and NAME.dump.json
  std::string args;  // after `run`, without --trace, --dump and --data-dir
};

// Fixtures without their own input script run this long without input.
constexpr int kFixtureFrames = 600;

std::vector<GoldenCase> goldenCases() {
  std::vector<GoldenCase> out;
  fs::path solutions = assets::solutions(test::assetsPath());
  std::vector<fs::path> scripts;
  for (auto& e : fs::directory_iterator(solutions))
    if (e.path().extension() == ".script") scripts.push_back(e.path());
  std::sort(scripts.begin(), scripts.end());
  for (auto& s : scripts) {
    std::string text = test::readBytes(s);
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("# frames: (\\d+)"))) {
      ADD_FAILURE() << s << " has no \"# frames:\" line";
      continue;
    }
    int level = std::stoi(s.stem().string());
    out.push_back({"level-" + s.stem().string(), "--scene " + std::to_string(level) + " --script " +
                                                     s.string() + " --frames " + m[1].str()});
  }
  std::vector<fs::path> fixtures;
  for (auto& e : fs::directory_iterator(BALLCHAIN_TEST_SCENES))
    if (e.path().extension() == ".json") fixtures.push_back(e.path());
  std::sort(fixtures.begin(), fixtures.end());
  for (auto& f : fixtures) {
    std::string args = "--scene-file " + f.string() + " --frames " + std::to_string(kFixtureFrames);
    fs::path input = goldenDir() / "input" / (f.stem().string() + ".script");
    if (fs::exists(input)) args += " --script " + input.string();
    out.push_back({"fixture-" + f.stem().string(), args});
  }
  std::string input = (goldenDir() / "input").string();
  out.push_back({"menu-to-level-2", "--scene 0 --frames 140 --script " + input + "/menu.script"});
  // A frame rate that does not divide the physics step: steps fall unevenly across frames.
  out.push_back({"fixture-tumble-37fps",
                 "--scene-file " + test::testScenePath("tumble.json") + " --frames 300 --fps 37"});
  out.push_back({"demo", "--scene 64 --frames 600"});
  // Advertising networks of their own: which events come, and in which frames, is part of the
  // trace however the SDK's thread is woken.
  out.push_back(
      {"ads-rewarded-settings", "--scene-file " + test::testScenePath("ads_rewarded.json") +
                                    " --frames 700 --ads load=1,fill=0.7,seed=3 --script " + input +
                                    "/ads-rewarded-settings.script"});
  out.push_back(
      {"ads-interstitial-settings", "--scene-file " + test::testScenePath("ads_interstitial.json") +
                                        " --frames 600 --ads load=0.4,close=1.5,seed=11 --script " +
                                        input + "/ads_interstitial.script"});
  return out;
}

bool updating() {
  const char* u = std::getenv("BALLCHAIN_UPDATE_GOLDEN");
  return u && *u && std::string(u) != "0";
}

// First differing line, for a readable failure.
std::string firstDifference(const std::string& want, const std::string& got) {
  std::size_t i = 0, line = 1;
  while (i < want.size() && i < got.size() && want[i] == got[i]) line += want[i++] == '\n';
  auto lineAt = [](const std::string& s, std::size_t at) {
    std::size_t b = s.rfind('\n', at == 0 ? 0 : at - 1);
    b = b == std::string::npos ? 0 : b + 1;
    std::size_t e = s.find('\n', at);
    return s.substr(b, e == std::string::npos ? std::string::npos : e - b);
  };
  return "line " + std::to_string(line) + "\n  golden: " + lineAt(want, i) +
         "\n  now:    " + lineAt(got, i);
}

TEST(Golden, EveryCaseWritesItsCommittedTraceAndDump) {
  auto cases = goldenCases();
  ASSERT_GE(cases.size(), 10u);
  std::set<std::string> expected;
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir d;
    fs::path trace = d / "trace.jsonl", dump = d / "dump.json";
    test::Ran r = test::runBallchain("run " + c.args + " --trace " + trace.string() + " --dump " +
                                     dump.string() + " --data-dir " + (d / "data").string());
    ASSERT_EQ(r.code, 0) << r.out;
    const std::pair<std::string, fs::path> outputs[] = {{".trace.jsonl", trace},
                                                        {".dump.json", dump}};
    for (auto& [suffix, made] : outputs) {
      fs::path golden = goldenDir() / (c.name + suffix);
      expected.insert(golden.filename().string());
      std::string now = test::readBytes(made);
      if (updating()) {
        test::writeBytes(golden, now);
        continue;
      }
      ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run scripts/update-golden";
      std::string want = test::readBytes(golden);
      EXPECT_TRUE(want == now) << golden.filename() << " differs at " << firstDifference(want, now);
    }
  }
  // A golden file without its case (a level or fixture removed) is stale.
  for (auto& e : fs::directory_iterator(goldenDir())) {
    if (!e.is_regular_file()) continue;
    std::string n = e.path().filename().string();
    if (expected.count(n)) continue;
    if (updating())
      fs::remove(e.path());
    else
      ADD_FAILURE() << n << " belongs to no golden case; run scripts/update-golden";
  }
}

}  // namespace
}  // namespace bc
