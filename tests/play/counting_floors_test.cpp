// SPDX-License-Identifier: GPL-3.0-or-later
// The contact-counting floors in play: balls dropped from different heights fall onto the floor in
// a known order, the floor's probe records each contact, and the trace tells what happened when.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/goal_floor.h"
#include "core/roster.h"
#include "engine/game.h"
#include "engine/object.h"
#include "play/play_support.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

using nlohmann::json;

// The floor box is 0.5 thick and centred on y = 0, so its top lies at 0.25; drop heights are
// measured from there.
constexpr float kFloorTop = 0.25f;
constexpr float kLevelTimeScale = 4;
// One frame moves the game clock on by 4/60 s, about 0.067 s. Timers fire on a frame, so the tests
// accept one up to a frame late.
constexpr double kFrame = kLevelTimeScale / 60.0;
constexpr double kTol = 1e-6;

struct Drop {
  std::string name;
  float height;  // above the floor: a higher ball lands later
  // The tag that the floors count. A drop tagged otherwise can still run a member's name block.
  std::string tag = "toplar";
};

// `member` on a wide floor, `fields` naming the objects "win" and "again" (switched off), and
// the drops side by side.
json floorScene(std::string_view member, const json& fields, const std::vector<Drop>& drops,
                float bounce = 0) {
  json floor = staticBox("floor", {0, 0, 0}, {24, 0.5f, 24}, {}, bounce);
  // The probe is listed after the member, and the tests read a win whose trace index is below the
  // contact's as one made inside that contact, so keep this order.
  floor["behaviours"] = {{{"class", member}, {"fields", fields}}, {{"class", "contactprobe"}}};
  json objects = {floor, marker("win", false), marker("again", false)};
  // Drops start at x = -9 and stand 3 apart: the fourth is at 0 and a seventh would be at 9, on a
  // floor that ends at 12.
  for (std::size_t i = 0; i < drops.size(); ++i)
    objects.push_back(ball(drops[i].name, -9.0f + 3.0f * float(i), 0, kFloorTop, drops[i].height,
                           true, bounce, drops[i].tag));
  return {{"objects", objects}};
}

class Floor {
 public:
  Floor(std::string_view member, const json& fields, const std::vector<Drop>& drops,
        float bounce = 0)
      : w(registerTestClasses) {
    ok = w.load(floorScene(member, fields, drops, bounce).dump());
    // The time scale is set only once the scene has loaded. A test must assert `ok` before it
    // calls floor() or probe(), because both dereference what they find.
    if (ok) w.game->setTimeScale(kLevelTimeScale);
  }
  // Finds the member through its base class, so one helper serves zeminlevuc, zeminlevdort and
  // zeminscr alike.
  core::GoalFloorBase& floor() { return *w.obj("floor").find<core::GoalFloorBase>(); }
  ContactProbe& probe() { return *w.obj("floor").find<ContactProbe>(); }
  // Runs until `name` has touched the floor `n` times; the time of its first touch.
  double until(std::string_view name, std::size_t n = 1) {
    // The limit of 600 ends the wait if the ball never gets its n touches. The result is the time
    // of the first touch even when n is 2, and 0 when there was no touch.
    runUntil(
        w, [&] { return probe().of(name).size() >= n; }, 600);
    return probe().of(name).empty() ? 0 : probe().of(name)[0].time;
  }
  // The other object of each contact, in contact order.
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (auto& t : probe().touches) out.push_back(t.other);
    return out;
  }
  // Only frames that logged get an entry, so begin() and rbegin() are the first and last of them.
  // Reading another frame with [] adds a zero entry, so take the two ends before looping.
  std::map<std::uint64_t, int> logsPerFrame() {
    std::map<std::uint64_t, int> out;
    for (auto& e : events(w, "log"))
      if (e.line["text"] == "next level") out[e.frame]++;
    return out;
  }

  World w;
  bool ok = false;
};

// The win object hangs on a differently named field in each of these three members. `die` is left
// unset, and the expected counts below start from 0.
const json kZeminlevuc = {{"nextlevelbutton", "win"}, {"Play_again", "again"}};
const json kZeminlevdort = {{"leveldorttopu", "win"}, {"Play_again", "again"}};
const json kZeminscr = {{"nextlevbutt", "win"}, {"Play_again", "again"}};

// --- zeminlevuc: the named ball's second, untested increment -------------------------------------

TEST(ZeminlevucOrders, BallFourLastWinsAtOnceAndItsCheckShowsThePanelBesideTheButton) {
  // Rising heights fix the landing order. Balls 1 to 3 make the count 3; ball 4's tagged block
  // makes it 4, which is N and wins, and its name block then makes it 5.
  Floor f("zeminlevuc", kZeminlevuc,
          {{"birincitop", 0.3f}, {"ikincitop", 0.8f}, {"ucuncutop", 1.5f}, {"dorttop", 3}});
  ASSERT_TRUE(f.ok);
  double ball4 = f.until("dorttop");
  EXPECT_EQ((std::vector<std::string>{"birincitop", "ikincitop", "ucuncutop", "dorttop"}),
            f.order());
  EXPECT_EQ(f.floor().die, 5);  // 4 tested, then 5 untested
  auto contact = contactEvent(f.w, "dorttop");
  auto win = activeEvents(f.w, "win", true);
  ASSERT_EQ(win.size(), 1u);
  EXPECT_LT(win[0].index, contact->index);
  EXPECT_EQ(f.w.store.getInt("gelinenLevel", 0), 4);
  EXPECT_EQ(f.w.logCount("next level"), 1);
  EXPECT_TRUE(activeEvents(f.w, "again").empty());

  // Runs one second past the check that ball 4 started. The check finds 5 rather than 4, so the
  // panel appears although the level is won, and the win object stays on.
  runUntil(
      f.w, [&] { return f.w.game->time().time > ball4 + 16; }, 400);
  auto again = activeEvents(f.w, "again", true);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_GE(again[0].time, ball4 + 15 - kTol);
  EXPECT_LE(again[0].time, ball4 + 15 + kFrame + kTol);
  EXPECT_TRUE(f.w.obj("win").activeSelf());
  EXPECT_TRUE(f.w.obj("again").activeSelf());
  EXPECT_EQ(f.w.logCount("next level"), 1);
}

TEST(ZeminlevucOrders, BallFourFirstLetsBallTwoWinAndTheCheckWinsAgain) {
  // Ball 4 counts twice, giving 2 with neither step reaching 4. Ball 1 makes it 3, and ball 2's
  // tested increment makes it 4 and wins.
  Floor f("zeminlevuc", kZeminlevuc,
          {{"dorttop", 0.3f}, {"birincitop", 1.0f}, {"ikincitop", 2.5f}});
  ASSERT_TRUE(f.ok);
  double ball4 = f.until("dorttop");
  f.until("birincitop");
  EXPECT_EQ(f.floor().die, 3);
  EXPECT_TRUE(activeEvents(f.w, "win").empty());
  f.until("ikincitop");
  EXPECT_EQ(f.floor().die, 4);
  auto win = activeEvents(f.w, "win", true);
  ASSERT_EQ(win.size(), 1u);
  EXPECT_LT(win[0].index, contactEvent(f.w, "ikincitop")->index);
  EXPECT_EQ(f.w.logCount("next level"), 1);

  runUntil(
      f.w, [&] { return f.w.game->time().time > ball4 + 16; }, 400);
  EXPECT_TRUE(activeEvents(f.w, "again").empty()) << "the check found 4 and took the win branch";
  EXPECT_EQ(f.w.logCount("next level"), 1) << "the check's win writes no line";
  // The check's win adds no second store to the one ball 2 caused.
  EXPECT_EQ(events(f.w, "store").size(), 1u);
}

// A block named like ball 4 but untagged runs the name block alone: 1, untested, and a check.
TEST(ZeminlevucOrders, AnUntaggedNamesakeRunsOnlyTheNameBlock) {
  Floor f("zeminlevuc", kZeminlevuc, {{"dorttop", 0.3f, "Untagged"}});
  ASSERT_TRUE(f.ok);
  double landed = f.until("dorttop");
  EXPECT_EQ(f.floor().die, 1);
  // The check finds 1 where 4 is needed, so the panel is the expected outcome.
  runUntil(
      f.w, [&] { return f.w.game->time().time > landed + 16; }, 400);
  EXPECT_EQ(activeEvents(f.w, "again", true).size(), 1u);
  EXPECT_TRUE(activeEvents(f.w, "win").empty());
}

// --- zeminlevdort: ball 5 before ball 4 wins only through the check ----------------------------

struct LateCase {
  const char* what;
  bool ball4After;  // ball 4 lands after ball 5, before the check
  int die;
  bool won;
};

// gtest finds this overload by argument-dependent lookup and prints the description for a failing
// case instead of the struct's raw bytes.
void PrintTo(const LateCase& c, std::ostream* os) {
  *os << c.what;
}

class ZeminlevdortBallFive : public testing::TestWithParam<LateCase> {};

TEST_P(ZeminlevdortBallFive, WinsOnlyThroughTheCheckAndOnlyIfNothingElseLands) {
  const LateCase& c = GetParam();
  // Balls 1 to 3 make 3, ball 5's tagged block tests 4, and its name block adds an untested 5. If
  // ball 4 follows, it tests 6, so no tested count is ever N, which is 5.
  std::vector<Drop> drops = {
      {"birincitop", 0.3f}, {"ikincitop", 0.6f}, {"ucuncutop", 1.0f}, {"bestop", 2}};
  if (c.ball4After) drops.push_back({"dorttop", 6});
  Floor f("zeminlevdort", kZeminlevdort, drops);
  ASSERT_TRUE(f.ok);
  double ball5 = f.until("bestop");
  EXPECT_EQ(f.floor().die, 5);
  EXPECT_TRUE(activeEvents(f.w, "win").empty()) << "the count of 5 came from the untested block";
  runUntil(
      f.w, [&] { return f.w.game->time().time > ball5 + 16; }, 400);

  // Ball 4 must land before the check at 15 s, or the panel would not show that its extra count
  // spoiled the win.
  if (c.ball4After) {
    EXPECT_LT(f.probe().of("dorttop").at(0).time, ball5 + 15);
  }
  EXPECT_EQ(f.floor().die, c.die);
  auto win = activeEvents(f.w, "win", true);
  auto again = activeEvents(f.w, "again", true);
  ASSERT_EQ(win.size(), c.won ? 1u : 0u);
  ASSERT_EQ(again.size(), c.won ? 0u : 1u);
  // Win and panel are two outcomes of the same check, so one time window fits both cases.
  const Event& e = c.won ? win[0] : again[0];
  EXPECT_GE(e.time, ball5 + 15 - kTol);
  EXPECT_LE(e.time, ball5 + 15 + kFrame + kTol);
  EXPECT_EQ(events(f.w, "store").size(), c.won ? 1u : 0u);
  // The log line belongs to a win inside a contact. Here the check either wins silently or shows
  // the panel, so neither case logs.
  EXPECT_EQ(f.w.logCount("next level"), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZeminlevdortBallFive,
                         testing::Values(LateCase{"nothing after ball 5", false, 5, true},
                                         LateCase{"ball 4 after ball 5", true, 6, false}));

// --- zeminscr: the every-frame Kill ----------------------------------------------------------

TEST(Zeminscr, LogsEveryFrameWhileTheCountIsTwoAndStopsAtThree) {
  // Ball 2 is the named ball and counts twice, so it alone reaches N = 2. Ball 1 falls from much
  // higher and takes the count to 3 later.
  Floor f("zeminscr", kZeminscr, {{"ikincitop", 0.3f}, {"birincitop", 5}});
  ASSERT_TRUE(f.ok);
  f.until("ikincitop");
  EXPECT_EQ(f.floor().die, 2);
  f.until("birincitop");
  // Ten more frames give a log line that wrongly continued at 3 the chance to show up.
  f.w.frames(10);
  EXPECT_EQ(f.floor().die, 3);

  std::uint64_t two = contactEvent(f.w, "ikincitop")->frame;
  std::uint64_t three = contactEvent(f.w, "birincitop")->frame;
  // Makes sure the stretch at 2 lasts more than ten frames; otherwise the per-frame loop below
  // would prove little.
  ASSERT_GT(three, two + 10);
  auto logs = f.logsPerFrame();
  EXPECT_EQ(logs.begin()->first, two);
  // Contacts come before the frame hook, so the frame where ball 2 lands already logs and the
  // frame where ball 1 lands no longer does.
  EXPECT_EQ(logs.rbegin()->first, three - 1);
  for (std::uint64_t fr = two; fr < three; ++fr) EXPECT_EQ(logs[fr], 1) << "frame " << fr;
  auto win = activeEvents(f.w, "win", true);
  // Kill runs again on each frame at 2, yet the trace shows a single activation.
  ASSERT_EQ(win.size(), 1u);
  EXPECT_EQ(win[0].frame, two);
  EXPECT_EQ(f.w.store.getInt("gelinenLevel", 0), 2);
}

TEST(Zeminscr, ABounceCountsAgain) {
  // The bounce of 0.8 goes to both floor and ball. The first contact makes the count 1 and the
  // second makes it 2, which wins.
  Floor f("zeminscr", kZeminscr, {{"birincitop", 2}}, 0.8f);
  ASSERT_TRUE(f.ok);
  f.until("birincitop", 2);
  auto second = contactEvent(f.w, "birincitop", 1);
  ASSERT_TRUE(second);
  auto win = activeEvents(f.w, "win", true);
  ASSERT_EQ(win.size(), 1u);
  EXPECT_LT(win[0].index, second->index) << "the second contact's own Kill wins";
  EXPECT_GT(win[0].index, contactEvent(f.w, "birincitop", 0)->index);
  f.w.frames(60);
  // How many bounces fit into 60 frames is not fixed, so the count is compared with the probe's
  // touches instead of a number.
  EXPECT_EQ(f.floor().die, int(f.probe().of("birincitop").size()));
}

// --- zemincallballfiveslashtwo: a tagged contact takes ball 5's launcher out of play ------------

struct LauncherCase {
  const char* what;
  bool ball1Falls;
  int shots;
};

void PrintTo(const LauncherCase& c, std::ostream* os) {
  *os << c.what;
}

class FiveSlashTwoLauncher : public testing::TestWithParam<LauncherCase> {};

TEST_P(FiveSlashTwoLauncher, AReleaseAfterBallOneLandsShootsNothing) {
  const LauncherCase& c = GetParam();
  TempDir d;
  json scene = json::parse(readBytes(testScenePath("counting_launcher.json")));
  // Iterates by reference because the parsed scene is edited before it is written out. Switching
  // ball 1 off leaves the release in the script as the thing under test.
  for (json& o : scene["objects"])
    if (o["name"] == "birincitop") o["active"] = c.ball1Falls;
  writeBytes(d / "scene.json", scene.dump());
  // The golden run of the fixture uses the same input.
  std::string script = (std::filesystem::path(BALLCHAIN_TEST_SCENES).parent_path() / "golden" /
                        "input" / "counting_launcher.script")
                           .string();
  Ran r = runBallchain("run --scene-file " + (d / "scene.json").string() + " --script " + script +
                       " --frames 60 --trace " + (d / "trace").string() + " --dump " +
                       (d / "dump.json").string() + " --data-dir " + (d / "data").string());
  ASSERT_EQ(r.code, 0) << r.out;

  int shots = 0;
  std::istringstream trace(readBytes(d / "trace"));
  // The trace holds one JSON object per line; the comparison adds 1 for a shot and 0 otherwise.
  for (std::string line; std::getline(trace, line);) shots += json::parse(line)["event"] == "shot";
  EXPECT_EQ(shots, c.shots);
  json dump = json::parse(readBytes(d / "dump.json"));
  for (const json& o : dump["objects"]) {
    if (o["name"] == "bestop") {
      // A shot frees the ball's body, so a body that is still kinematic means the launcher did not
      // fire.
      EXPECT_EQ(o["body"]["kinematic"], c.shots == 0);
      // A launcher also disables itself at its shot, so only the kept body tells them apart.
      EXPECT_EQ(o["behaviours"][0]["enabled"], false);
    }
    if (o["name"] == "floor") {
      // With ball 1 off the count stays 0, so the ball that was shot adds nothing within these 60
      // frames.
      EXPECT_EQ(o["behaviours"][0]["fields"]["die"], c.ball1Falls ? 1 : 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FiveSlashTwoLauncher,
                         testing::Values(LauncherCase{"ball 1 lands first", true, 0},
                                         LauncherCase{"nothing lands", false, 1}));

// --- zeminleviki: one class-wide counter for every floor, across scene loads ---------------------

TEST(Zeminleviki, TheThirdTaggedContactSinceTheGameStartedLogsOnce) {
  World w;
  // A counter that does not exist yet reads as 0, without being created by the lookup.
  auto counter = [&] {
    auto it = w.game->classCounters().find("zeminleviki.die");
    return it == w.game->classCounters().end() ? 0 : it->second;
  };
  // Two floors, one ball and one untagged block each time: 2, then 4, then 6.
  for (int load = 1; load <= 3; ++load) {
    SCOPED_TRACE(testing::Message() << "load " << load);
    ASSERT_TRUE(w.loadFile("counting_leviki.json"));
    w.frames(90);
    EXPECT_EQ(counter(), 2 * load);
    // The third count falls in the second load, which goes from 2 to 4. The line is logged there
    // once and not again on the way to 6. One World must serve all three loads for the counter to
    // carry over.
    EXPECT_EQ(w.logCount("next level"), load == 1 ? 0 : 1);
  }
  EXPECT_TRUE(w.events("active").empty());
  EXPECT_TRUE(w.events("store").empty());
}

}  // namespace
}  // namespace bc::test
