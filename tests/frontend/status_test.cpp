// SPDX-License-Identifier: GPL-3.0-or-later
// What the window reads from a scene: balls left to shoot, the win, the title, and the completed
// levels of the menu; played on the real level 1 with its real shots.
#include "frontend/status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/runner.h"
#include "support/fixture.h"

namespace bc::frontend {
namespace {

std::vector<ScriptCommand> solution(const std::string& file) {
  std::ifstream in(test::assetsPath() + "/solutions/" + file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string err;
  auto s = parseScript(ss.str(), err);
  EXPECT_TRUE(s) << err;
  return s ? *s : std::vector<ScriptCommand>{};
}

TEST(LevelStatus, CountsBallsLeftUntilTheWinShowsItsNextLevelButton) {
  test::World w;
  ASSERT_TRUE(w.game->loadSceneTable());
  ASSERT_TRUE(w.game->loadScene(1));
  w.frames(1);
  LevelStatus st = readLevel(*w.game->scene());
  EXPECT_EQ(st.launchers, 2);  // the first ball waits, the second is still off
  EXPECT_FALSE(st.won);
  EXPECT_EQ(st.title, "1. Aim and shoot");

  // Shot by shot, as the solution plays it: one ball gone after the first release.
  auto script = solution("01.script");
  ASSERT_GE(script.size(), 2u);
  std::vector<int> left;
  bool won = false;
  for (std::uint64_t f = 0; f < 400 && !won; ++f) {
    runFrames(*w.game, script, 1, 60);
    st = readLevel(*w.game->scene());
    if (left.empty() || left.back() != st.launchers) left.push_back(st.launchers);
    won = st.won;
  }
  EXPECT_TRUE(won);
  EXPECT_EQ(left, (std::vector<int>{2, 1, 0}));
  EXPECT_TRUE(w.obj("hud/next").activeInHierarchy());
  EXPECT_FALSE(st.ownEndScreen) << "an ordinary level gets the banner";
}

// The last level ends the game: its win brings up the finale, with the summary in place of the
// banner, a trophy that rises when the player celebrates, and the way back to the menu.
TEST(LevelStatus, TheLastLevelsWinShowsTheFinaleWithItsSummary) {
  test::World w;
  ASSERT_TRUE(w.game->loadSceneTable());
  w.store.setInt("gelinenLevel", 63);  // as winning level 62 left it
  ASSERT_TRUE(w.game->loadScene(63));
  auto script = solution("63.script");
  LevelStatus st;
  for (std::uint64_t f = 0; f < 900 && !(st.won && w.obj("hud/next").activeInHierarchy()); ++f) {
    runFrames(*w.game, script, 1, 60);
    st = readLevel(*w.game->scene());
  }
  ASSERT_TRUE(st.won);
  ASSERT_TRUE(w.obj("hud/next").activeInHierarchy());
  w.frames(1);  // the summary's start
  EXPECT_TRUE(readLevel(*w.game->scene()).ownEndScreen);
  EXPECT_EQ(w.obj("hud/next/summary/won").label->text, "63 / 63");
  EXPECT_EQ(w.obj("hud/next/summary/shot").label->text, "20");
  EXPECT_EQ(w.store.getInt("gelinenLevel", 0), 63) << "the record stays at the last level";

  // Celebrate: the trophy grows from nothing and rises out of the basket.
  Object& trophy = w.obj("hud/next/trophy");
  float before = trophy.localScale().x;
  w.game->click(w.obj("hud/next"));
  w.frames(240);
  EXPECT_EQ(trophy.animator->triggers, std::vector<std::string>{"end"});
  EXPECT_GT(trophy.localScale().x, 10 * before);
  EXPECT_GT(trophy.position().y, w.obj("basket").position().y + 1);
  EXPECT_EQ(w.game->sceneIndex(), 63) << "celebrating loads nothing";

  w.game->click(w.obj("hud/next/summary/menu"));
  w.frames(1);
  EXPECT_EQ(w.game->sceneIndex(), 0);
}

TEST(LevelStatus, TheMenuTicksTheLevelsBelowTheRecord) {
  test::World w;
  ASSERT_TRUE(w.game->loadSceneTable());
  ASSERT_TRUE(w.game->loadScene(0));
  struct Case {
    int reached;
    std::vector<const char*> done;
  };
  for (const Case& c : {Case{1, {}}, Case{0, {}}, Case{4, {"level1", "level2", "level3"}},
                        Case{64, {"level1", "level63"}}}) {
    SCOPED_TRACE("reached " + std::to_string(c.reached));
    auto done = completedLevelButtons(*w.game->scene(), c.reached);
    EXPECT_EQ(done.size(), static_cast<std::size_t>(std::max(0, std::min(63, c.reached - 1))));
    for (const char* name : c.done) EXPECT_EQ(done.count(&w.obj(name)), 1u) << name;
    EXPECT_EQ(done.count(&w.obj("resume")), 0u);
  }
  // A level has no level select.
  ASSERT_TRUE(w.game->loadScene(1));
  EXPECT_TRUE(completedLevelButtons(*w.game->scene(), 10).empty());
}

}  // namespace
}  // namespace bc::frontend
