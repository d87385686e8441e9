// SPDX-License-Identifier: GPL-3.0-or-later
// A newcomer's first minutes, headless: from the menu into level 1, win it with the shipped
// shots, take the next-level button, and find level 2 open in the menu, after a restart too.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

namespace fs = std::filesystem;

bool interactable(const nlohmann::json& dump, const std::string& name) {
  for (auto& o : dump["objects"])
    if (o["name"] == name) return o["button"]["interactable"].get<bool>();
  ADD_FAILURE() << "no " << name << " in the dump";
  return false;
}

TEST(FirstLevel, FromTheMenuThroughLevelOneToAnOpenLevelTwo) {
  fs::path d = fs::temp_directory_path() / ("ballchain-first-" + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  // The shipped shots of level 1, moved to start after the menu tap: the tap in frame 0 loads the
  // level at the end of that frame, so the level's frame k is the run's frame k + 1.
  std::ifstream in(assets::solution(test::assetsPath(), 1));
  std::stringstream shipped;
  shipped << in.rdbuf();
  std::string text = shipped.str();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("# frames: (\\d+)")));
  const int offset = 1;
  int lastFrame = std::stoi(m[1].str()) + offset;
  std::string script = "0 click level1\n";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t sp = line.find(' ');
    script += std::to_string(std::stoi(line.substr(0, sp)) + offset) + line.substr(sp) + "\n";
  }
  script += std::to_string(lastFrame + 5) + " click next\n";
  std::ofstream(d / "play.script") << script;

  test::Ran r = test::runBallchain("run --scene 0 --script " + (d / "play.script").string() +
                                   " --frames " + std::to_string(lastFrame + 10) +
                                   " --trace - --data-dir " + (d / "data").string());
  const std::string& out = r.out;
  ASSERT_EQ(r.code, 0) << out;
  EXPECT_NE(out.find(R"("event":"scene","index":1})"), std::string::npos) << out;
  EXPECT_NE(out.find(R"("event":"store","key":"gelinenLevel","value":2})"), std::string::npos)
      << out;
  EXPECT_NE(out.find(R"("event":"scene","index":2})"), std::string::npos)
      << "the next-level button";

  // A new process: the menu opens with levels 1 and 2 and nothing above.
  test::Ran again =
      test::runBallchain("run --scene 0 --frames 3 --dump " + (d / "menu.json").string() +
                         " --data-dir " + (d / "data").string());
  ASSERT_EQ(again.code, 0) << again.out;
  std::ifstream dumpFile(d / "menu.json");
  nlohmann::json dump = nlohmann::json::parse(dumpFile);
  EXPECT_TRUE(interactable(dump, "level1"));
  EXPECT_TRUE(interactable(dump, "level2"));
  EXPECT_FALSE(interactable(dump, "level3"));
  fs::remove_all(d);
}

}  // namespace
}  // namespace bc
