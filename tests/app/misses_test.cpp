// SPDX-License-Identifier: GPL-3.0-or-later
// A player who misses is offered the play-again panel: in every level, a shot into the far side
// and a shot that falls short bring the panel up within the goal floor's own play-again delay, and
// a ball that strands the chain (in the basket without touching the board, or at rest on a rim)
// brings it up through the safety net, so no miss leaves the player with only Restart.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

struct Miss {
  int level;
  int farX, farY;  // an aim that sends the ball over everything, out to the far side
  double delay;    // the goal floor's play-again delay, game-clock seconds
};

// The far aim is a top corner of the screen, on the side away from the level's board.
const Miss kMisses[] = {
    {1, 700, 20, 15},  {2, 700, 20, 15},  {3, 700, 20, 15},  {4, 700, 20, 15},  {5, 700, 20, 15},
    {6, 700, 20, 15},  {7, 700, 20, 15},  {8, 700, 20, 15},  {9, 700, 20, 15},  {10, 700, 20, 15},
    {11, 700, 20, 15}, {12, 20, 20, 18},  {13, 700, 20, 18}, {14, 700, 20, 18}, {15, 700, 20, 18},
    {16, 700, 20, 18}, {17, 20, 20, 18},  {18, 700, 20, 18}, {19, 20, 20, 18},  {20, 20, 20, 15},
    {21, 700, 20, 15}, {22, 700, 20, 15}, {23, 20, 20, 15},  {24, 700, 20, 15}, {25, 700, 20, 15},
    {26, 700, 20, 15}, {27, 700, 20, 15}, {28, 20, 20, 15},  {29, 700, 20, 20}, {31, 700, 20, 15},
    {32, 700, 20, 18}, {33, 700, 20, 20}, {34, 700, 20, 20}, {35, 700, 20, 20}, {37, 700, 20, 20},
    {38, 700, 20, 15}, {40, 700, 20, 15}, {41, 700, 20, 15}, {42, 700, 20, 15}, {43, 700, 20, 15},
    {44, 700, 20, 20}, {46, 700, 20, 20}, {47, 700, 20, 15}, {48, 700, 20, 20}, {49, 20, 20, 15},
    {51, 700, 20, 23}, {52, 700, 20, 24}, {53, 700, 20, 23}, {54, 700, 20, 15}, {55, 700, 20, 25},
    {56, 700, 20, 15}, {57, 700, 20, 15}, {58, 700, 20, 20}, {59, 20, 20, 15},  {60, 700, 20, 25},
    {61, 700, 20, 15}, {62, 700, 20, 15}, {63, 700, 20, 25},
};

struct Outcome {
  std::optional<double> shot, panel;
  std::optional<double> offer;  // the extra-ball floor's first panel
  bool won = false;
};

std::string shotAt(int x, int y) {
  return "1 press " + std::to_string(x) + " " + std::to_string(y) + "\n5 release\n";
}

// 400 frames at 60 fps and time scale 4 are 26 game-clock seconds, past every delay.
Outcome play(int level, const std::string& script, int frames = 400) {
  test::TempDir dir;
  test::writeBytes(dir / "miss.script", script);
  test::Ran r = test::runBallchain(
      "run --scene " + std::to_string(level) + " --script " + (dir / "miss.script").string() +
      " --frames " + std::to_string(frames) + " --trace - --data-dir " + (dir / "data").string());
  EXPECT_EQ(r.code, 0) << r.out;
  Outcome o;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '{') continue;
    auto j = nlohmann::json::parse(line);
    if (j["event"] == "shot") o.shot = j["time"].get<double>();  // the last shot
    if (j["event"] == "active" && j["value"] == true && j["object"] == "again" && !o.panel)
      o.panel = j["time"].get<double>();
    if (j["event"] == "active" && j["value"] == true && j["object"] == "first" && !o.offer)
      o.offer = j["time"].get<double>();
    if (j["event"] == "active" && j["value"] == true && j["object"] == "next") o.won = true;
  }
  return o;
}

TEST(Misses, FarAndShortShotsBringUpThePlayAgainPanelInTime) {
  for (const Miss& m : kMisses) {
    // Straight down at the foot of the screen: the ball drops off the pedestal onto the chute.
    for (auto [x, y, kind] : {std::tuple{m.farX, m.farY, "far"}, std::tuple{360, 1100, "short"}}) {
      SCOPED_TRACE("level " + std::to_string(m.level) + ", " + kind + " shot");
      Outcome o = play(m.level, shotAt(x, y));
      ASSERT_TRUE(o.shot) << "the ball was not shot";
      ASSERT_TRUE(o.panel) << "no play-again panel";
      EXPECT_LE(*o.panel - *o.shot, m.delay);
      EXPECT_FALSE(o.won);
    }
  }
}

// On the extra-ball levels whose far side has no out-of-field detector, or loses it when the golden
// ball is shot, a golden ball that misses still brings the offer of the extra ball, never the
// plain panel: the safety net runs the floor's own check once the ball has rolled out and fallen
// away or come to rest. Where the golden ball comes from a chain board, the shots before it call
// it.
constexpr double kOfferWithin = 35;
struct GoldenMiss {
  int level;
  const char* before;  // the shots that call the golden ball
  int at;              // the frame of the golden ball's shot
};
// Ball 1 onto the high board and its shelf, then seven onto the board behind the basket.
const char* const kShelfThenSeven =
    "1 press 205 140\n5 release\n30 press 400 240\n34 release\n54 press 400 240\n58 release\n"
    "78 press 400 240\n82 release\n102 press 400 240\n106 release\n126 press 400 240\n"
    "130 release\n150 press 400 240\n154 release\n174 press 400 240\n178 release\n";
// Nine balls onto the board behind the basket; the ninth brings up the pane.
const char* const kNineOntoTheBoard =
    "1 press 420 240\n5 release\n25 press 420 240\n29 release\n49 press 420 240\n53 release\n"
    "73 press 420 240\n77 release\n97 press 420 240\n101 release\n121 press 420 240\n"
    "125 release\n145 press 420 240\n149 release\n169 press 420 240\n173 release\n"
    "193 press 420 240\n197 release\n";
const GoldenMiss kExtraBallLevels[] = {
    {27, kShelfThenSeven, 198},
    {30, "", 1},
    {31, kNineOntoTheBoard, 220},
    {36, "", 1},
    {39, "", 1},
    {50, "", 1},
    {53, "30 press 360 190\n34 release\n", 150},
    {56, "30 press 360 190\n34 release\n", 150},
};

TEST(Misses, AMissedGoldenBallStillBringsTheOfferOfTheExtraBall) {
  for (const GoldenMiss& g : kExtraBallLevels)
    for (auto [x, y, kind] : {std::tuple{700, 20, "far"}, std::tuple{20, 20, "far left"},
                              std::tuple{360, 1100, "short"}}) {
      SCOPED_TRACE("level " + std::to_string(g.level) + ", " + kind + " shot");
      std::string script = std::string(g.before) + std::to_string(g.at) + " press " +
                           std::to_string(x) + " " + std::to_string(y) + "\n" +
                           std::to_string(g.at + 4) + " release\n";
      Outcome o = play(g.level, script, g.at + 700);
      ASSERT_TRUE(o.shot) << "the golden ball was not shot";
      ASSERT_TRUE(o.offer) << "no offer of the extra ball";
      EXPECT_LE(*o.offer - *o.shot, kOfferWithin);
      EXPECT_FALSE(o.panel) << "the plain panel instead of the offer";
      EXPECT_FALSE(o.won);
    }
}

// Strandings that `ballchain difficulty --stranded` listed before the safety net, and two in a
// later shot. Levels 6, 9, 11 and 13 had some too; they are being reshaped, and their aims with
// them.
struct Stranding {
  int level;
  const char* script;
  const char* what;
};

const Stranding kStrandings[] = {
    {3, "1 press 195 176\n5 release\n", "ball 1 into the basket"},
    {3, "1 press 360 53\n5 release\n14 press 345 464\n18 release\n",
     "ball 2 at rest on the basket's back rim"},
    {2, "1 press 360 264\n5 release\n120 press 360 160\n124 release\n",
     "ball 1 grazes the glass, which locks ball 2"},
    {4, "1 press 465 16\n5 release\n", "ball 1 into the basket"},
    {5, "1 press 15 80\n5 release\n", "ball 1 into the basket"},
    {5, "1 press 213 94\n5 release\n19 press 15 80\n23 release\n", "ball 2 into the basket"},
    {7, "1 press 585 240\n5 release\n", "ball 1 into the basket"},
    {8, "1 press 495 240\n5 release\n", "ball 1 into the basket"},
    {14, "1 press 298 275\n5 release\n", "ball 1 into the basket"},
    {15, "1 press 15 80\n5 release\n", "ball 1 into the basket"},
    {20, "1 press 255 16\n5 release\n", "ball 1 into the basket"},
    {21, "1 press 255 112\n5 release\n", "ball 1 into the turning basket"},
};

// The flight, the ball coming to rest, and the net's 3 real seconds (12 game-clock seconds at the
// levels' time scale of 4).
constexpr double kStrandedPanelWithin = 30;

TEST(Misses, ABallThatStrandsTheChainBringsUpThePlayAgainPanel) {
  for (const Stranding& s : kStrandings) {
    SCOPED_TRACE("level " + std::to_string(s.level) + ", " + s.what);
    Outcome o = play(s.level, s.script, 700);
    ASSERT_TRUE(o.shot) << "the ball was not shot";
    ASSERT_TRUE(o.panel) << "no play-again panel";
    EXPECT_GT(*o.panel, *o.shot);
    EXPECT_LE(*o.panel - *o.shot, kStrandedPanelWithin);
    EXPECT_FALSE(o.won);
  }
}

}  // namespace
}  // namespace bc
