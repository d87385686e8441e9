// SPDX-License-Identifier: GPL-3.0-or-later
// Level 30, the extra-ball level, played by `ballchain run --ads` through the advertising SDK's
// own thread: the golden ball lands and ball 2 stays on the ledge, the first play-again panel
// offers the extra ball, and what follows from watching the advert, closing it early, missing with
// the extra ball, coming back to the level, and a reward that belongs to another floor class.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kAgainDelay = 20;  // the eleven-ball extra-ball floor's D

// The golden ball into the basket; the first panel is up by frame 330.
constexpr const char* kLastBallIn = "1 press 360 160\n5 release\n";
constexpr const char* kWatch = "400 click istek\n410 ad watch\n";
constexpr const char* kExtraBallAtBall2 = "710 click hazir\n720 press 120 150\n724 release\n";
constexpr const char* kExtraBallIntoBasket = "710 click hazir\n720 press 360 160\n724 release\n";

struct Played {
  std::vector<json> trace;
  json dump;

  std::vector<json> of(const std::string& event) const {
    std::vector<json> out;
    for (const json& l : trace)
      if (l["event"] == event) out.push_back(l);
    return out;
  }
  // "active" or "interactable" events of one object switching it to `value`.
  std::vector<json> switched(const std::string& event, const std::string& object,
                             bool value) const {
    std::vector<json> out;
    for (const json& l : of(event))
      if (l["object"] == object && l["value"] == value) out.push_back(l);
    return out;
  }
  std::optional<json> ad(const std::string& what) const {
    for (const json& l : of("ad"))
      if (l["kind"] == "rewarded" && l["what"] == what) return l;
    return std::nullopt;
  }
  std::map<long, int> nextLevelLines() const {
    std::map<long, int> n;
    for (const json& l : of("log"))
      if (l["text"] == "next level") n[l["frame"].get<long>()]++;
    return n;
  }
  int counter(const std::string& floor) const {
    for (const auto& [key, value] : dump["counters"].items())
      if (key.find(floor) != std::string::npos) return value.get<int>();
    return 0;
  }
};

Played play(const std::string& script, int frames, const std::string& sceneArgs = "--scene 30",
            const std::string& ads = "load=0.5,show=3,seed=5") {
  test::TempDir d;
  test::writeBytes(d / "input.script", script);
  test::Ran r = test::runBallchain(
      "run " + sceneArgs + " --ads " + ads + " --script " + (d / "input.script").string() +
      " --frames " + std::to_string(frames) + " --trace " + (d / "t.jsonl").string() + " --dump " +
      (d / "d.json").string() + " --data-dir " + (d / "data").string());
  EXPECT_EQ(r.code, 0) << r.out;
  Played p;
  std::istringstream lines(test::readBytes(d / "t.jsonl"));
  for (std::string line; std::getline(lines, line);) p.trace.push_back(json::parse(line));
  p.dump = json::parse(test::readBytes(d / "d.json"));
  return p;
}

void expectTheOffer(const Played& p) {
  auto first = p.switched("active", "first", true);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_LT(first[0]["frame"].get<long>(), 400) << "the panel is up before the player asks";
}

TEST(ExtraBallLevel, TheRewardBringsTheExtraBallThatKnocksBall2InAndWins) {
  Played p = play(std::string(kLastBallIn) + kWatch + kExtraBallAtBall2, 900);
  expectTheOffer(p);
  auto reward = p.ad("earned-reward");
  ASSERT_TRUE(reward);
  auto ready = p.switched("interactable", "hazir", true);
  ASSERT_EQ(ready.size(), 1u);
  // The floor sees the reward state at the frame after the hand-over.
  EXPECT_EQ(ready[0]["frame"].get<long>(), (*reward)["frame"].get<long>() + 1);
  EXPECT_EQ(p.switched("interactable", "istek", false).at(0)["frame"], ready[0]["frame"]);
  auto closed = p.switched("active", "first", false);
  auto extra = p.switched("active", "artibir", true);
  ASSERT_EQ(closed.size(), 1u);
  ASSERT_EQ(extra.size(), 1u);
  EXPECT_EQ(closed[0]["frame"], 710);
  EXPECT_EQ(extra[0]["frame"], 710);

  // Ball 2 completes the count inside its own contact: Kill's line and the per-frame line share
  // the first frame of the win, one line a frame follows.
  auto lines = p.nextLevelLines();
  ASSERT_FALSE(lines.empty());
  long won = lines.begin()->first;
  EXPECT_EQ(lines.begin()->second, 2);
  EXPECT_GT(won, 724);
  for (long f = won + 1; f < 900; ++f) EXPECT_EQ(lines[f], 1) << "frame " << f;
  EXPECT_EQ(p.switched("active", "win", true).at(0)["frame"].get<long>(), won);
  auto next = p.switched("active", "next", true);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_NEAR(
      next[0]["time"].get<double>() - p.switched("active", "win", true)[0]["time"].get<double>(), 2,
      0.07);
  auto store = p.of("store");
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(store[0]["value"], 31);
  EXPECT_TRUE(p.switched("active", "again", true).empty());
  EXPECT_EQ(p.counter("zemincallballelevenodullureklam"), 3);
}

TEST(ExtraBallLevel, AnExtraBallThatKnocksNothingEndsOnTheFinalPanel) {
  Played p = play(std::string(kLastBallIn) + kWatch + kExtraBallIntoBasket, 1300);
  expectTheOffer(p);
  auto shot = p.of("shot");
  ASSERT_EQ(shot.size(), 2u);
  EXPECT_EQ(shot[1]["object"], "artibir");
  auto again = p.switched("active", "again", true);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_GE(again[0]["time"].get<double>(), shot[1]["time"].get<double>() + kAgainDelay);
  EXPECT_LE(again[0]["time"].get<double>(), shot[1]["time"].get<double>() + kAgainDelay + 3);
  EXPECT_TRUE(p.switched("active", "next", true).empty());
  EXPECT_TRUE(p.nextLevelLines().empty());
  EXPECT_TRUE(p.of("store").empty());
}

TEST(ExtraBallLevel, ClosingTheAdvertEarlyKeepsTheReadyButtonLocked) {
  Played p =
      play(std::string(kLastBallIn) + "400 click istek\n450 ad close\n" + kExtraBallAtBall2, 1100);
  expectTheOffer(p);
  ASSERT_TRUE(p.ad("closed"));
  EXPECT_FALSE(p.ad("earned-reward"));
  EXPECT_TRUE(p.switched("interactable", "hazir", true).empty());
  EXPECT_TRUE(p.switched("interactable", "istek", false).empty());
  // The tap on the locked ready button brings no extra ball, and the panel stays.
  EXPECT_TRUE(p.switched("active", "artibir", true).empty());
  EXPECT_TRUE(p.switched("active", "first", false).empty());
  EXPECT_TRUE(p.switched("active", "next", true).empty());
  EXPECT_EQ(p.counter("zemincallballelevenodullureklam"), 0);
}

TEST(ExtraBallLevel, AfterARewardTheLevelComesBackWithTheReadyButtonOn) {
  // The panel's own play-again button reloads the level once the reward is in.
  Played p = play(std::string(kLastBallIn) + kWatch + "710 click giveup\n", 730);
  auto scenes = p.of("scene");
  ASSERT_EQ(scenes.size(), 2u);
  long reloaded = scenes[1]["frame"].get<long>();
  auto ready = p.switched("interactable", "hazir", true);
  ASSERT_EQ(ready.size(), 2u);
  // The scene event closes the frame that asked for the load; the level's first frame follows.
  EXPECT_EQ(ready[1]["frame"].get<long>(), reloaded + 1);
  auto locked = p.switched("interactable", "istek", false);
  ASSERT_EQ(locked.size(), 2u);
  EXPECT_EQ(locked[1]["frame"].get<long>(), reloaded + 1);
  // The reloaded level never unlocked the request button again.
  for (const json& l : p.switched("interactable", "istek", true))
    EXPECT_LT(l["frame"].get<long>(), reloaded);
}

TEST(ExtraBallLevel, ARewardThroughAnotherFloorClassesManagerLeavesThisFloorAlone) {
  // The same level with the twelve-ball floor's manager behind the request button.
  test::TempDir d;
  std::string level = test::readBytes(fs::path(test::assetsPath()) / "scenes" / "30.json");
  std::size_t at = level.find("\"admobmanager30\"");
  ASSERT_NE(at, std::string::npos);
  level.replace(at, std::string("\"admobmanager30\"").size(), "\"admobmanager54\"");
  test::writeBytes(d / "other.json", level);
  Played p =
      play(std::string(kLastBallIn) + kWatch, 800, "--scene-file " + (d / "other.json").string());
  expectTheOffer(p);
  ASSERT_TRUE(p.ad("earned-reward"));
  EXPECT_EQ(p.counter("zemincallballtwelveodullureklam"), 3);
  EXPECT_EQ(p.counter("zemincallballelevenodullureklam"), 0);
  EXPECT_TRUE(p.switched("interactable", "hazir", true).empty());
  EXPECT_TRUE(p.switched("interactable", "istek", false).empty());
}

}  // namespace
}  // namespace bc

namespace bc {
namespace {

// The golden ball short of the basket in three ways (wide right, over the top, down the left),
// or in it: every way offers the extra ball, and the offer stays up while nothing answers it.
TEST(ExtraBallLevel, EveryShortEndAfterTheGoldenBallOffersTheExtraBallAndTheOfferStays) {
  for (const char* aim : {"700 160", "360 40", "100 600", "360 160"}) {
    SCOPED_TRACE(aim);
    Played p = play(std::string("1 press ") + aim + "\n5 release\n", 3000);
    auto first = p.switched("active", "first", true);
    ASSERT_EQ(first.size(), 1u) << "the offer, never the plain panel";
    EXPECT_LT(first[0]["frame"].get<long>(), 400);
    EXPECT_TRUE(p.switched("active", "first", false).empty()) << "it stays up";
    EXPECT_TRUE(p.switched("active", "again", true).empty());
  }
}

// A missed golden ball, the advert watched, and the extra ball missed as well: the final panel,
// with no second offer.
TEST(ExtraBallLevel, AfterAMissedGoldenBallTheUsedOfferEndsOnTheFinalPanel) {
  Played p = play(std::string("1 press 700 160\n5 release\n") + kWatch +
                      "710 click hazir\n720 press 700 160\n724 release\n",
                  1400);
  ASSERT_EQ(p.switched("active", "first", true).size(), 1u);
  EXPECT_EQ(p.switched("active", "first", false).at(0)["frame"], 710);
  auto shot = p.of("shot");
  ASSERT_EQ(shot.size(), 2u);
  EXPECT_EQ(shot[1]["object"], "artibir");
  auto again = p.switched("active", "again", true);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_GT(again[0]["frame"].get<long>(), 724);
  EXPECT_TRUE(p.of("store").empty());
}

}  // namespace
}  // namespace bc
