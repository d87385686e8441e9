// A player who misses is offered the play-again panel: in every level, a shot into the far side
// and a shot that falls short bring the panel up within the goal floor's own play-again delay, so
// no miss leaves the player with only Restart.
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
    {1, 700, 20, 15},  {2, 700, 20, 15}, {3, 700, 20, 15},  {4, 700, 20, 15},  {5, 700, 20, 15},
    {6, 700, 20, 15},  {7, 700, 20, 15}, {8, 700, 20, 15},  {9, 700, 20, 15},  {10, 700, 20, 15},
    {11, 700, 20, 15}, {12, 20, 20, 18}, {13, 700, 20, 18}, {14, 700, 20, 18}, {15, 700, 20, 18},
};

struct Outcome {
  std::optional<double> shot, panel;
  bool won = false;
};

Outcome play(int level, int x, int y) {
  test::TempDir dir;
  test::writeBytes(dir / "miss.script",
                   "1 press " + std::to_string(x) + " " + std::to_string(y) + "\n5 release\n");
  // 400 frames at 60 fps and time scale 4 are 26 game-clock seconds, past every delay.
  test::Ran r = test::runBallchain("run --scene " + std::to_string(level) + " --script " +
                                   (dir / "miss.script").string() + " --frames 400 --trace - " +
                                   "--data-dir " + (dir / "data").string());
  EXPECT_EQ(r.code, 0) << r.out;
  Outcome o;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != '{') continue;
    auto j = nlohmann::json::parse(line);
    if (j["event"] == "shot" && !o.shot) o.shot = j["time"].get<double>();
    if (j["event"] == "active" && j["value"] == true && j["object"] == "again" && !o.panel)
      o.panel = j["time"].get<double>();
    if (j["event"] == "active" && j["value"] == true && j["object"] == "next") o.won = true;
  }
  return o;
}

TEST(Misses, FarAndShortShotsBringUpThePlayAgainPanelInTime) {
  for (const Miss& m : kMisses) {
    // Straight down at the foot of the screen: the ball drops off the pedestal onto the chute.
    for (auto [x, y, kind] : {std::tuple{m.farX, m.farY, "far"}, std::tuple{360, 1100, "short"}}) {
      SCOPED_TRACE("level " + std::to_string(m.level) + ", " + kind + " shot");
      Outcome o = play(m.level, x, y);
      ASSERT_TRUE(o.shot) << "the ball was not shot";
      ASSERT_TRUE(o.panel) << "no play-again panel";
      EXPECT_LE(*o.panel - *o.shot, m.delay);
      EXPECT_FALSE(o.won);
    }
  }
}

}  // namespace
}  // namespace bc
