// SPDX-License-Identifier: GPL-3.0-or-later
// A player who plays levels 1 to 24 from the menu in one sitting, through the next-level buttons
// (and one play-again on the way), meets the interstitial schedule: an advert comes at the 10th
// and the 25th level transition, in the frame of that tap, and closes with its close button.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <vector>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

constexpr int kLastLevel = 24;
// Frames the advert stays up before the script closes it: past its close button's 2 s.
constexpr int kAdFrames = 150;

struct Playthrough {
  std::string script;
  std::map<int, int> transitionAt;  // the frame of each counted tap, by count
  int frames = 0;
};

// From the menu into level 1; a miss there and its play-again; then each level's shipped shots
// from the frame after its load, and its next-level button once the script says the win is up.
Playthrough playthrough() {
  Playthrough p;
  std::ostringstream s;
  s << "0 click level1\n2 press 719 142\n6 release\n60 click retry\n";
  int count = 1, base = 61;
  p.transitionAt[count] = 60;
  for (int n = 1; n <= kLastLevel; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.script", n);
    std::string text = test::readBytes(test::assetsPath() + "/solutions/" + name);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex("# frames: (\\d+)"))) << name;
    int frames = std::stoi(m[1].str());
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::size_t space = line.find(' ');
      s << std::stoi(line.substr(0, space)) + base << line.substr(space) << "\n";
    }
    int click = base + frames;
    s << click << " click next\n";
    p.transitionAt[++count] = click;
    base = click + 1;
    // The advert holds the game; the frame of its closing is the next level's first.
    if (count == 10 || count == 25) {
      base += kAdFrames;
      s << base << " ad close\n";
    }
  }
  p.script = s.str();
  p.frames = base + 10;
  return p;
}

TEST(Playthrough, LevelsOneToTwentyFourShowTheInterstitialsAtTheScheduledTransitions) {
  Playthrough p = playthrough();
  test::TempDir dir;
  test::writeBytes(dir / "play.script", p.script);
  test::Ran r =
      test::runBallchain("run --scene 0 --ads fill=1 --script " + (dir / "play.script").string() +
                         " --frames " + std::to_string(p.frames) + " --trace " +
                         (dir / "trace.jsonl").string() + " --data-dir " + (dir / "data").string());
  ASSERT_EQ(r.code, 0) << r.out;

  std::vector<int> scenes, shows, closes;
  std::istringstream trace(test::readBytes(dir / "trace.jsonl"));
  std::string line;
  while (std::getline(trace, line)) {
    auto e = nlohmann::json::parse(line);
    if (e["event"] == "scene") scenes.push_back(e["index"]);
    if (e["event"] == "ad" && e["kind"] == "interstitial") {
      if (e["what"] == "show") shows.push_back(e["frame"]);
      if (e["what"] == "closed") closes.push_back(e["frame"]);
    }
  }
  // The menu, level 1 twice (the play-again), every level in turn, and the level after the last.
  std::vector<int> expected = {0, 1, 1};
  for (int n = 2; n <= kLastLevel + 1; ++n) expected.push_back(n);
  EXPECT_EQ(scenes, expected) << "every level won and left by its next-level button";
  EXPECT_EQ(shows, (std::vector<int>{p.transitionAt[10], p.transitionAt[25]}));
  ASSERT_EQ(closes.size(), shows.size());
  for (std::size_t i = 0; i < shows.size(); ++i)
    EXPECT_EQ(closes[i], shows[i] + 1 + kAdFrames) << "the script's close button closes it";
}

}  // namespace
}  // namespace bc
