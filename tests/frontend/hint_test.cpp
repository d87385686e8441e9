// SPDX-License-Identifier: GPL-3.0-or-later
// Hints: the shipped solution's next shot while the attempt has followed it, otherwise a search
// in the background that finds an aim the level's own rules call good.
#include "frontend/hint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/level_status.h"
#include "frontend/watch.h"
#include "support/fixture.h"

namespace bc::frontend {
namespace {

// An attempt at `level` on a screen of w x h with these shots (press and release a frame apart).
Replay attemptWith(int level, int w, int h, const std::vector<Aim>& shots) {
  Replay r;
  r.start.scene = level;
  r.start.screenWidth = w;
  r.start.screenHeight = h;
  std::uint64_t f = 10;
  for (const Aim& a : shots) {
    ScriptCommand c;
    c.frame = f;
    c.kind = ScriptCommand::Kind::Press;
    c.x = a.x, c.y = a.y;
    r.script.push_back(c);
    c.frame = f + 4;
    c.kind = ScriptCommand::Kind::Release;
    r.script.push_back(c);
    f += 200;
  }
  r.frames = f;
  return r;
}

TEST(Hint, TheSolutionsNextShotWhileTheAttemptHasFollowedIt) {
  auto solution = shippedSolution(test::assetsPath(), 1);
  ASSERT_TRUE(solution);
  auto shipped = shotsOf(*solution);
  ASSERT_EQ(shipped.size(), 2u);
  // The solution's screen is 720 x 1280; the attempts' is half of it.
  Aim first{shipped[0].x / 2, shipped[0].y / 2}, second{shipped[1].x / 2, shipped[1].y / 2};
  struct Case {
    const char* name;
    std::vector<Aim> taken;
    std::optional<Aim> hint;
  } cases[] = {
      {"no shot yet", {}, first},
      {"the first shot taken", {first}, second},
      {"the first shot a few pixels off", {{first.x + 3, first.y - 2}}, second},
      {"another first shot", {{first.x + 90, first.y + 200}}, std::nullopt},
      {"every shot taken", {first, second}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hint = solutionHint(*solution, attemptWith(1, 360, 640, c.taken));
    ASSERT_EQ(hint.has_value(), c.hint.has_value());
    if (hint) {
      EXPECT_FLOAT_EQ(hint->x, c.hint->x);
      EXPECT_FLOAT_EQ(hint->y, c.hint->y);
    }
  }
}

TEST(Hint, TheSearchFindsAnAimThatLetsTheNextBallOutOrSaysThereIsNone) {
  test::World w;
  Replay fresh = attemptWith(1, 720, 1280, {});
  fresh.frames = 5;
  {
    HintSearch search(*w.game, fresh, 60);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (search.state() == HintSearch::State::Searching &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(search.state(), HintSearch::State::Found);
    EXPECT_GE(search.tried(), 1);
    // Played again in a game of its own, the aim lets the second ball out.
    test::World check;
    EXPECT_TRUE(shotWorks(*check.game, fresh, search.aim()));
    EXPECT_TRUE(check.obj("ikincitop").activeInHierarchy());
  }
  // An aim down into the ground is no hint.
  {
    test::World check;
    EXPECT_FALSE(shotWorks(*check.game, fresh, Aim{700, 1270}));
  }
  // No time to search: none found, said so.
  HintSearch none(*w.game, fresh, 0);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (none.state() == HintSearch::State::Searching && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(none.state(), HintSearch::State::NotFound);
  EXPECT_EQ(none.tried(), 0);
}

}  // namespace
}  // namespace bc::frontend
