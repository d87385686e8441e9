// SPDX-License-Identifier: GPL-3.0-or-later
// A player who plays the whole game from the menu in one sitting with a fresh store, level 1 to
// 63 through the next-level buttons (and one play-again on the way), meets the interstitial
// schedule: an advert comes at each scheduled level transition, in the frame of that tap, and
// closes with its close button. The finale's button shows the summary, whose own button leads
// back to a menu with every level open and the record at the last level.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <vector>

#include "ads/interstitial.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

// Frames the advert stays up before the script closes it: past its close button's 2 s.
constexpr int kAdFrames = 150;

std::string twoDigits(int n, const char* suffix) {
  char name[24];
  std::snprintf(name, sizeof name, "%02d%s", n, suffix);
  return name;
}

constexpr int kLastLevel = 63;

// The real levels from 1 on without a gap; a placeholder has no goal floor.
int lastRealLevel() {
  int n = 0;
  for (int level : test::realLevels())
    if (level == n + 1) ++n;
  return n;
}

bool scheduled(int count) {
  for (const ads::ScheduleEntry& e : ads::kSchedule)
    if (e.count == count) return true;
  return false;
}

struct Playthrough {
  int lastLevel = 0;
  std::string script;
  std::map<int, int> transitionAt;  // the frame of each counted tap, by count
  int frames = 0;
  int menuAt = 0;  // the frame of the summary's menu tap, once the game is played through
};

// From the menu into level 1; a miss there and its play-again; then each level's shipped shots
// from the frame after its load, and its next-level button once the script says the win is up.
Playthrough playthrough() {
  Playthrough p;
  p.lastLevel = lastRealLevel();
  std::ostringstream s;
  s << "0 click level1\n2 press 719 142\n6 release\n60 click retry\n";
  int count = 1, base = 61;
  p.transitionAt[count] = 60;
  for (int n = 1; n <= p.lastLevel; ++n) {
    std::string name = twoDigits(n, ".script");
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
    if (n == kLastLevel) {
      // The finale: its button shows the summary, and the summary's leads to the menu.
      p.menuAt = click + 200;
      s << p.menuAt << " click hud/next/summary/menu\n";
      base = p.menuAt + 1;
      break;
    }
    p.transitionAt[++count] = click;
    base = click + 1;
    // The advert holds the game; the frame of its closing is the next level's first.
    if (scheduled(count)) {
      base += kAdFrames;
      s << base << " ad close\n";
    }
  }
  p.script = s.str();
  p.frames = base + 10;
  return p;
}

TEST(Playthrough, TheWholeGameInOneSittingMeetsTheInterstitialsAndEndsAtAnOpenMenu) {
  Playthrough p = playthrough();
  ASSERT_EQ(p.lastLevel, kLastLevel) << "every level is real";
  test::TempDir dir;
  test::writeBytes(dir / "play.script", p.script);
  test::Ran r = test::runBallchain(
      "run --scene 0 --ads fill=1 --script " + (dir / "play.script").string() + " --frames " +
      std::to_string(p.frames) + " --trace " + (dir / "trace.jsonl").string() + " --dump " +
      (dir / "dump.json").string() + " --data-dir " + (dir / "data").string());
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
  // The menu, level 1 twice (the play-again), every level in turn, and the menu again.
  std::vector<int> expected = {0, 1, 1};
  for (int n = 2; n <= kLastLevel; ++n) expected.push_back(n);
  expected.push_back(0);
  EXPECT_EQ(scenes, expected) << "every level won and left by its next-level button";
  std::vector<int> due;
  for (auto [count, frame] : p.transitionAt)
    if (scheduled(count)) due.push_back(frame);
  EXPECT_GE(due.size(), 2u);
  EXPECT_EQ(shows, due);
  // Every next-level and play-again tap counted: a level whose buttons do not would shift the
  // schedule for every level after it.
  auto dump = nlohmann::json::parse(test::readBytes(dir / "dump.json"));
  EXPECT_EQ(dump["counters"]["admobGecis.gecis"], p.transitionAt.rbegin()->first);
  EXPECT_EQ(dump["stored"]["gelinenLevel"], kLastLevel) << "the record at the last level";
  int open = 0;
  for (auto& o : dump["objects"])
    if (std::regex_match(o["path"].get<std::string>(), std::regex("level\\d+")) &&
        o["button"]["interactable"] == true)
      ++open;
  EXPECT_EQ(open, kLastLevel) << "every level open in the menu";
  ASSERT_EQ(closes.size(), shows.size());
  for (std::size_t i = 0; i < shows.size(); ++i)
    EXPECT_EQ(closes[i], shows[i] + 1 + kAdFrames) << "the script's close button closes it";
}

}  // namespace
}  // namespace bc
