// SPDX-License-Identifier: GPL-3.0-or-later
// Recorded attempts play again to the same trace, also after a trip through the data folder; the
// shelf keeps the last and the best of each level; damaged and foreign files are refused.
#include "engine/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "adsdk/game_link.h"
#include "engine/replay_files.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

std::vector<ScriptCommand> solution(int level) {
  char name[16];
  std::snprintf(name, sizeof name, "/%02d.script", level);
  std::string error;
  auto s = parseScript(test::readBytes(test::assetsPath() + "/solutions" + name), error);
  EXPECT_TRUE(s) << error;
  return s ? *s : std::vector<ScriptCommand>{};
}

// Plays a replay in a fresh game; the trace up to where the next scene would begin to load.
std::vector<std::string> replayed(const Replay& r) {
  test::World b;
  adsdk::attach(*b.game, {});
  std::size_t cut = std::string::npos;
  int loads = 0;
  Game::InputTap tap;
  tap.sceneLoading = [&] {
    if (loads++ == 1) cut = b.trace.size();
  };
  b.game->setInputTap(tap);
  ReplayPlayer player;
  std::string error;
  EXPECT_TRUE(player.begin(*b.game, r, error)) << error;
  while (player.step()) {
  }
  EXPECT_EQ(player.played(), r.frames);
  if (cut < b.trace.size()) b.trace.resize(cut);
  return b.trace;
}

struct Attempt {
  const char* name;
  bool loadInFrame;  // through a requested load, as a button's, rather than between frames
  bool varyPacing;   // frames of a window's uneven lengths, rather than 1/60 s each
};

TEST(Replay, ARecordedAttemptPlaysAgainToTheSameTraceAlsoFromTheDataFolder) {
  const Attempt cases[] = {
      {"loaded between frames, even frames", false, false},
      {"loaded by a frame, uneven frames", true, true},
  };
  const int level = 2;
  auto shots = solution(level);
  ASSERT_FALSE(shots.empty());
  std::vector<std::string> evenTrace;
  for (const Attempt& c : cases) {
    SCOPED_TRACE(c.name);
    test::World a;
    adsdk::attach(*a.game, {});
    std::vector<Replay> done;
    std::vector<std::size_t> bounds;  // trace size as each attempt ended
    AttemptRecorder rec(*a.game, [&](Replay& r) {
      done.push_back(r);
      bounds.push_back(a.trace.size());
    });
    // The game has a past: the menu, then a first attempt at the level that shoots elsewhere, so
    // the clock, the counters and the store are not as a fresh game has them.
    ASSERT_TRUE(a.game->loadScene(0));
    a.frames(20);
    ASSERT_TRUE(a.game->loadScene(level));
    a.game->setPointerInput(true, 600, 1100);
    a.frames(200);
    a.game->setPointerInput(false, 600, 1100);
    a.frames(50);
    std::size_t from;
    if (c.loadInFrame) {
      a.game->requestScene(level);
      a.game->frame(1.0 / 60);
    } else {
      ASSERT_TRUE(a.game->loadScene(level));
    }
    ASSERT_EQ(done.size(), 2u);
    from = bounds.back();
    // The shipped solution, frame numbers from this load on, then a tap on the next-level button.
    std::uint64_t first = a.game->time().frameCount;
    std::size_t next = 0;
    double dt = 1.0 / 60;
    for (std::uint64_t f = 0; f < 700; ++f) {
      while (next < shots.size() && shots[next].frame <= f)
        applyScriptCommand(*a.game, shots[next++], dt);
      if (f == 690) a.game->click(a.obj("next"));
      double uneven = f % 7 == 3 ? 1.0 / 30 : f % 5 == 1 ? 1.0 / 144 : 1.0 / 61.3;
      a.game->frame(c.varyPacing ? uneven : dt);
      if (done.size() == 3) break;
    }
    EXPECT_EQ(a.game->time().frameCount - first, 691u);
    ASSERT_EQ(done.size(), 3u) << "the next-level button did not end the attempt";
    std::vector<std::string> original(a.trace.begin() + static_cast<std::ptrdiff_t>(from),
                                      a.trace.begin() + static_cast<std::ptrdiff_t>(bounds.back()));
    Replay attempt = done.back();
    ASSERT_EQ(attempt.start.scene, level);
    EXPECT_EQ(attempt.frames, 691u);
    ASSERT_GT(original.size(), 10u);
    EXPECT_EQ(original.front().find("\"event\":\"scene\""), original.front().find("\"event\""));
    // Uneven frames play differently, so the recording has to carry their lengths.
    if (c.varyPacing) {
      EXPECT_NE(original, evenTrace);
    }
    evenTrace = original;
    EXPECT_EQ(replayed(attempt), original);

    // Kept in the data folder and read back by a shelf of a later run.
    test::TempDir dir;
    attempt.won = true;
    attempt.balls = 2;
    {
      ReplayShelf shelf(dir / "replays", [](const std::string& m) { ADD_FAILURE() << m; });
      ASSERT_TRUE(shelf.keep(attempt));
    }
    std::vector<std::string> logs;
    ReplayShelf later(dir / "replays", [&](const std::string& m) { logs.push_back(m); });
    auto back = later.load(level, ReplayShelf::Which::Last);
    ASSERT_TRUE(back);
    EXPECT_EQ(replayText(*back), replayText(attempt));
    EXPECT_EQ(replayed(*back), original);
    EXPECT_EQ(later.bestBalls(), (std::map<int, int>{{level, 2}}));
    EXPECT_TRUE(logs.empty());
  }
}

TEST(Replay, ASolutionReplayWinsAsTheShippedScriptDoes) {
  auto r = solutionReplay(1, solution(1), 200);
  test::World b;
  ReplayPlayer player;
  std::string error;
  ASSERT_TRUE(player.begin(*b.game, r, error)) << error;
  bool won = false;
  while (player.step())
    if (b.game->scene()->findPath("next")->activeInHierarchy()) won = true;
  EXPECT_TRUE(won);
}

Replay smallAttempt(int level) {
  Replay r;
  r.start.scene = level;
  r.start.time.time = 12.5;
  r.start.time.frameCount = 700;
  r.start.counters["zeminleviki.die"] = 2;
  r.start.store = {{"gelinenLevel", 4}, {"a key with spaces", -3}};
  ScriptCommand c;
  c.kind = ScriptCommand::Kind::Step;
  c.seconds = 1.0 / 61.3;
  r.script.push_back(c);
  c.kind = ScriptCommand::Kind::Press;
  c.frame = 3;
  c.x = 100.25f, c.y = 7.0f / 3;
  r.script.push_back(c);
  r.frames = 9;
  r.won = true;
  r.balls = 3;
  return r;
}

TEST(Replay, TheTextComesBackBitForBit) {
  Replay r = smallAttempt(5);
  std::string error;
  auto back = parseReplay(replayText(r), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(replayText(*back), replayText(r));
  EXPECT_EQ(back->start.time.time, 12.5);
  EXPECT_EQ(back->start.time.frameCount, 700u);
  EXPECT_EQ(back->start.counters.at("zeminleviki.die"), 2);
  EXPECT_EQ(back->start.store, r.start.store);
  ASSERT_EQ(back->script.size(), 2u);
  EXPECT_EQ(back->script[0].seconds, 1.0 / 61.3);
  EXPECT_EQ(back->script[1].y, 7.0f / 3);
  EXPECT_TRUE(back->won);
  EXPECT_EQ(back->balls, 3);
}

TEST(Replay, DamagedAndForeignFilesAreRefusedWithAReason) {
  std::string good = replayText(smallAttempt(3));
  std::string changed = good;
  changed[changed.find("press 100.25") + 6] = '9';
  std::string extraLine = good;
  extraLine.insert(extraLine.find("# end"), "5 release\n");
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  } cases[] = {
      {"empty", "", "not a replay"},
      {"a pointer script", test::readBytes(test::assetsPath() + "/solutions/01.script"),
       "not a replay"},
      {"binary", std::string("\0\xff\x13# ballchain", 13), "not a replay"},
      {"cut short", good.substr(0, good.size() / 2), "cut short"},
      {"a number changed", changed, "damaged"},
      {"a line added", extraLine, "damaged"},
      {"a later version", "# ballchain replay 2\n" + good.substr(good.find('\n') + 1),
       "not a replay"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(parseReplay(c.text, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(Replay, TheShelfKeepsTheLastAndTheBestAndRemovesWhatIsNotItsOwn) {
  test::TempDir dir;
  std::vector<std::string> logs;
  auto shelf = std::make_unique<ReplayShelf>(dir / "replays",
                                             [&](const std::string& m) { logs.push_back(m); });
  struct Step {
    int level;
    bool won;
    int balls;
    int bestAfter;  // 0: none kept
  } steps[] = {
      {3, false, 5, 0}, {3, true, 4, 4}, {3, true, 6, 4}, {3, true, 3, 3},
      {3, false, 1, 3}, {3, true, 3, 3}, {7, true, 2, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("level " + std::to_string(s.level) + " balls " + std::to_string(s.balls));
    Replay r = smallAttempt(s.level);
    r.won = s.won;
    r.balls = s.balls;
    ASSERT_TRUE(shelf->keep(r));
    auto last = shelf->load(s.level, ReplayShelf::Which::Last);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->balls, s.balls);
    auto best = shelf->bestBalls();
    EXPECT_EQ(best.count(s.level) ? best[s.level] : 0, s.bestAfter);
  }
  // A later run reads the best counts from the files, and tidies what is not the shelf's.
  test::writeBytes(dir / "replays" / "03-last.replay.part", "half");
  test::writeBytes(dir / "replays" / "notes.txt", "x");
  test::writeBytes(dir / "replays" / "09-best.replay", "# ballchain replay 1\ngarbage\n");
  test::writeBytes(dir / "replays" / "12-last.replay", replayText(smallAttempt(4)));
  shelf = std::make_unique<ReplayShelf>(dir / "replays",
                                        [&](const std::string& m) { logs.push_back(m); });
  logs.clear();
  EXPECT_EQ(shelf->bestBalls(), (std::map<int, int>{{3, 3}, {7, 2}}));
  EXPECT_EQ(logs.size(), 1u);                               // the broken best of level 9
  EXPECT_FALSE(shelf->load(12, ReplayShelf::Which::Last));  // a file of level 4 under 12's name
  EXPECT_FALSE(shelf->load(9, ReplayShelf::Which::Best));
  EXPECT_FALSE(shelf->has(12, ReplayShelf::Which::Last));  // refused files go
  ASSERT_TRUE(shelf->keep(smallAttempt(5)));
  namespace fs = std::filesystem;
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir / "replays")) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"03-best.replay", "03-last.replay", "05-best.replay",
                                          "05-last.replay", "07-best.replay", "07-last.replay"}));
}

}  // namespace
}  // namespace bc
