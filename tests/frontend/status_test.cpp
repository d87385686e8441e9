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
