// SPDX-License-Identifier: GPL-3.0-or-later
// The level as the solver, the window and the safety net see it: the status answers and the shots
// recorded as event values, over level 1 played with its shipped solution.
#include "engine/level_status.h"

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

TEST(LevelStatus, FollowsLevelOneFromItsFirstShotToTheWin) {
  World w;
  ASSERT_TRUE(w.game->loadScene(1));
  LevelStatus level(*w.game);
  ASSERT_EQ(level.goals().size(), 1u);
  EXPECT_EQ(level.goals()[0].object->name(), "basket");
  w.frames(1);
  EXPECT_TRUE(level.launcherReady());
  EXPECT_FALSE(level.won());
  EXPECT_EQ(level.ballsCounted(), 0);
  EXPECT_EQ(level.ballsNeeded(), 2);
  EXPECT_EQ(level.ballsLeft(), 2);

  std::string error;
  auto script = parseScript(readBytes(assetsPath() + "/solutions/01.script"), error);
  ASSERT_TRUE(script) << error;
  bool readyBetweenShots = false;
  // One frame at a time; each call replays the script's earlier commands, which leaves the
  // pointer as the script has it at that frame.
  for (int f = 0; f < 200 && !level.won(); ++f) {
    runFrames(*w.game, *script, 1, 60);
    readyBetweenShots = readyBetweenShots || (f > 10 && level.launcherReady());
  }
  EXPECT_TRUE(readyBetweenShots) << "ball 2 waits once ball 1 has called it";
  EXPECT_TRUE(level.won());
  EXPECT_EQ(level.ballsCounted(), 2);
  EXPECT_EQ(level.ballsLeft(), 0);
  EXPECT_FALSE(level.launcherReady()) << "both balls are shot";

  std::vector<std::string> shot;
  for (auto& e : w.recorded)
    if (auto* s = e.as<event::Shot>()) {
      EXPECT_EQ(w.game->scene()->objects()[s->object.id]->name(), s->object.label);
      shot.push_back(s->object.label);
    }
  EXPECT_EQ(shot, (std::vector<std::string>{"birincitop", "ikincitop"}));
}

}  // namespace
}  // namespace bc::test
