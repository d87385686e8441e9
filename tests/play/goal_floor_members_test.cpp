// SPDX-License-Identifier: GPL-3.0-or-later
// Every per-ball goal floor checked against its row of the member table: what is registered, and
// how each of its balls, landing for real, is counted, tested and timed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/goal_floor.h"
#include "core/roster.h"
#include "engine/game.h"
#include "engine/object.h"
#include "play/play_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

// A stretch of consecutive balls that share one block code. The stretches of a row must add up to
// its n, or codeOf has no code for the last balls.
struct Run {
  const char* code;
  int balls;
};

// The play-again timer that a ball's landing starts, in game-clock seconds. A ball without an
// entry starts none.
struct Timer {
  int ball;
  double delay;
};

struct Row {
  const char* name;
  // The count that wins. Take it from the row and not from the name: zemincallballtwo needs 3 and
  // levelgecisuctop 2.
  int n;
  // The level number stored on a win; 0 means that no store is expected.
  int kayit;
  // A CT block wins inside the contact. After a TC or C block the win comes later in the same
  // frame, once the contact has been recorded.
  std::vector<Run> blocks;  // codes in ball order
  std::vector<Timer> againp;
  bool logsEachFrame;
  // The win button comes on in the contact instead of 2 s after the sound, and the member has no
  // nextlevel method and no Awake or Update hook.
  bool immediate;
  int slowBall;  // its landing sets the time scale to 3
};

const Row kRows[] = {
    {"zemincallballone", 2, 0, {{"CT", 1}, {"C", 1}}, {{2, 15}}, false, false, 0},
    {"zemincallballthree", 3, 0, {{"CT", 3}}, {{3, 15}}, true, false, 0},
    {"zemincallballfour", 4, 0, {{"CT", 3}, {"C", 1}}, {{3, 15}, {4, 15}}, true, false, 0},
    {"zemincallbalfive", 5, 0, {{"CT", 3}, {"C", 2}}, {{4, 15}, {5, 15}}, true, false, 0},
    {"zemincallballsix", 6, 0, {{"CT", 3}, {"TC", 3}}, {{6, 18}}, true, false, 0},
    {"zemincallballsev", 7, 0, {{"CT", 3}, {"TC", 4}}, {{7, 18}}, true, false, 0},
    {"zemincallbaleight", 8, 0, {{"CT", 3}, {"TC", 5}}, {{8, 15}}, true, false, 0},
    {"zemincallballnine", 9, 0, {{"CT", 3}, {"TC", 6}}, {{9, 15}}, true, false, 0},
    {"zemincallballten1", 10, 0, {{"CT", 3}, {"TC", 7}}, {{10, 15}}, true, false, 0},
    {"zemincallballeleven", 11, 0, {{"CT", 3}, {"TC", 8}}, {{11, 18}}, true, false, 0},
    {"zemincallbaltwelve", 12, 0, {{"CT", 3}, {"TC", 9}}, {{12, 20}}, true, false, 0},
    {"zemincallballthirteen", 13, 0, {{"CT", 3}, {"TC", 10}}, {{13, 20}}, true, false, 0},
    {"zemincallballfourteen", 14, 0, {{"CT", 3}, {"TC", 11}}, {{14, 20}}, true, false, 14},
    {"zemincallballfifteen", 15, 0, {{"CT", 3}, {"TC", 12}}, {{15, 20}}, true, false, 0},
    {"zemincallballsixteen", 16, 0, {{"CT", 3}, {"TC", 13}}, {{16, 20}}, true, false, 0},
    {"zemincallballseventeen", 17, 0, {{"CT", 3}, {"TC", 14}}, {{17, 23}}, true, false, 0},
    {"zemincallballeighteen", 18, 0, {{"CT", 3}, {"TC", 15}}, {{18, 24}}, true, false, 0},
    {"zemincallballnineteen", 19, 0, {{"CT", 3}, {"TC", 16}}, {{19, 25}}, true, false, 0},
    {"zemincallballtwentyy", 20, 0, {{"CT", 3}, {"TC", 17}}, {{20, 25}}, true, false, 0},
    {"lastleveliki", 2, 3, {{"CT", 1}, {"C", 1}}, {{2, 15}}, false, false, 0},
    {"lastleveluc", 3, 4, {{"CT", 3}}, {{3, 15}}, true, false, 0},
    {"lastleveldort", 3, 5, {{"CT", 3}}, {{3, 15}}, true, false, 0},
    {"lastlevelbes", 4, 6, {{"CT", 3}, {"C", 1}}, {{3, 15}, {4, 15}}, true, false, 0},
    {"lastlevelalti", 4, 7, {{"CT", 3}, {"C", 1}}, {{3, 15}, {4, 15}}, true, false, 0},
    {"lastlevelyedi", 5, 8, {{"CT", 3}, {"C", 2}}, {{4, 15}, {5, 15}}, true, false, 0},
    {"zemincallballtwo", 3, 6, {{"CT", 3}}, {}, false, true, 0},
    {"levelgecisuctop", 2, 6, {{"CT", 2}}, {{2, 15}}, false, true, 0},
};

void PrintTo(const Row& r, std::ostream* os) {
  *os << r.name;
}

// Walks the runs and takes each one's length off k. For zemincallballsix and k = 5, the first run
// covers 3 balls, k becomes 2, and the second run gives "TC".
std::string codeOf(const Row& r, int k) {
  for (const Run& run : r.blocks) {
    if (k <= run.balls) return run.code;
    k -= run.balls;
  }
  return "";
}

double timerOf(const Row& r, int k) {
  for (const Timer& t : r.againp)
    if (t.ball == k) return t.delay;
  // 0 stands for "no timer", so a delay in the table has to be positive.
  return 0;
}

constexpr float kFloorTop = 0.25f;
// Must differ from 3, the scale that a slow ball sets, or that change could not be seen.
constexpr float kTimeScale = 4;
constexpr double kFrame = kTimeScale / 60.0;

json memberScene(const Row& r, json fields, const std::vector<std::string>& drops) {
  json f = {{"nextlevbut", "next"}, {"Play_again", "again"}, {"m_MyAudioSource", "winsound"}};
  // Merges the caller's fields over the defaults, which is how a test presets `die`.
  f.update(fields);
  json floor = staticBox("floor", {0, 0, 0}, {12, 0.5f, 12});
  floor["behaviours"] = {{{"class", r.name}, {"fields", f}}, {{"class", "contactprobe"}}};
  json objects = {floor, marker("next", false), marker("again", false),
                  soundObject("winsound", false, true)};
  // At most three drops are used, at x = -3, 0 and 3. They share one height, so they land
  // together.
  for (std::size_t i = 0; i < drops.size(); ++i)
    objects.push_back(ball(drops[i], -3.0f + 3.0f * float(i), 0, kFloorTop, 0.5f));
  return {{"objects", objects}};
}

class GoalFloorMember : public testing::TestWithParam<Row> {};

TEST_P(GoalFloorMember, RegistersTheFieldsMethodsAndHooksOfItsRow) {
  const Row& r = GetParam();
  World w;
  const ClassInfo* c = w.registry.find(r.name);
  ASSERT_NE(c, nullptr);
  expectFields(*c, {{"kayit", FieldKind::Int},
                    {"die", FieldKind::Int},
                    {"nextlevbut", FieldKind::Ref},
                    {"Play_again", FieldKind::Ref},
                    {"m_MyAudioSource", FieldKind::Ref, Needs::Sound}});
  EXPECT_NE(c->method("againp"), nullptr);
  // The method behind the delayed button is registered only where the button is delayed.
  EXPECT_EQ(c->method("nextlevel") != nullptr, !r.immediate);
  unsigned perFrame = kHookAwake | kHookUpdate;
  // Compares both bits at once: a delayed member needs Awake and Update together, an immediate one
  // must have neither.
  EXPECT_EQ(c->hooks & perFrame, r.immediate ? 0u : perFrame);
  EXPECT_TRUE(c->hooks & kHookContact);
  EXPECT_FALSE(c->hooks & (kHookStart | kHookFixedUpdate));
}

// With the count one short, ball k alone lands: its block order decides whether the contact wins.
TEST_P(GoalFloorMember, EachBallAsTheLastOneWinsAsItsBlockOrderSays) {
  const Row& r = GetParam();
  for (int k = 1; k <= r.n; ++k) {
    SCOPED_TRACE(testing::Message() << "ball " << k);
    std::string name(core::ballName(k));
    // A new World for each ball, so that the count, stores and settings of the ball before cannot
    // leak in.
    World w(registerTestClasses);
    ASSERT_TRUE(w.load(memberScene(r, {{"die", r.n - 1}}, {name}).dump()));
    w.game->setTimeScale(kTimeScale);
    // Runs just past the 2 s button delay, with three frames to spare, and stays well short of the
    // earliest panel timer at 15 s.
    auto contact = landAndRun(w, name, 2 + 3 * kFrame);

    EXPECT_EQ(w.obj("floor").find<core::GoalFloorBase>()->die, r.n);
    std::string code = codeOf(r, k);
    ASSERT_TRUE(contact);
    auto sound = activeEvents(w, "winsound", true);
    ASSERT_EQ(sound.size(), 1u);
    // A sound before the contact's trace entry means that the contact itself won. The frame is the
    // same for all codes, so only the index tells them apart.
    EXPECT_EQ(sound[0].index < contact->index, code == "CT");
    EXPECT_EQ(sound[0].frame, contact->frame);
    auto button = activeEvents(w, "next", true);
    ASSERT_EQ(button.size(), 1u);
    if (r.immediate) {
      EXPECT_LT(button[0].index, contact->index);
    } else {
      EXPECT_GE(button[0].time, sound[0].time + 2 - 1e-6);
      EXPECT_LE(button[0].time, sound[0].time + 2 + kFrame + 1e-6);
    }

    // Kill's line in a CT contact; one line per frame from then on where the member logs.
    int perFrame = !r.immediate && r.logsEachFrame ? 1 : 0;
    auto logs = logsPerFrame(w, "next level");
    // Where the member logs each frame, a CT landing gives two lines in the contact frame and one
    // in each later frame. Without frame logs it gives one line and then none.
    for (std::uint64_t f = contact->frame; f < w.game->time().frameCount; ++f)
      EXPECT_EQ(logs[f], perFrame + (f == contact->frame && code == "CT" ? 1 : 0)) << "frame " << f;
    if (!logs.empty()) {
      // The loop above may have added zero entries, but none before the contact's frame, so an
      // earlier first entry is a real line logged too soon.
      EXPECT_GE(logs.begin()->first, contact->frame);
    }

    auto writes = events(w, "store");
    // The count stays at N for the rest of the run, yet the level must be stored only once.
    ASSERT_EQ(writes.size(), r.kayit > 0 ? 1u : 0u);
    if (r.kayit > 0) {
      EXPECT_EQ(writes[0].line["value"], r.kayit);
    }
    // `slowBall` is 0 in rows without one and k starts at 1, so those rows expect the scale to
    // stay at 4.
    EXPECT_EQ(w.game->timeScale(), k == r.slowBall ? 3.0f : kTimeScale);
    // Immediate members must leave the global settings at their defaults; the others turn vsync
    // off and ask for 600 frames per second.
    EXPECT_EQ(w.game->settings().vSyncCount, r.immediate ? GlobalSettings{}.vSyncCount : 0);
    EXPECT_EQ(w.game->settings().targetFrameRate,
              r.immediate ? GlobalSettings{}.targetFrameRate : 600);
  }
}

// From an empty count, ball k lands beside the extra ball and ball N+1: it is counted alone, and
// the play-again panel comes exactly when its row's timer says, or never.
TEST_P(GoalFloorMember, EachBallStartsThePlayAgainTimerOfItsRow) {
  const Row& r = GetParam();
  for (int k = 1; k <= r.n; ++k) {
    SCOPED_TRACE(testing::Message() << "ball " << k);
    std::string name(core::ballName(k));
    std::vector<std::string> drops = {name, "artibir"};
    // Ball N+1 shows that a ball beyond the member's own range is not counted. At the maximum
    // there is no next ball to name.
    if (r.n < core::kMaxBalls) drops.emplace_back(core::ballName(r.n + 1));
    World w(registerTestClasses);
    ASSERT_TRUE(w.load(memberScene(r, json::object(), drops).dump()));
    w.game->setTimeScale(kTimeScale);
    auto& probe = *w.obj("floor").find<ContactProbe>();
    runUntil(
        w, [&] { return !probe.of(name).empty(); }, 200);
    double landed = probe.of(name)[0].time;
    // The longest delay in the table is 25 s, so 27 s is enough to tell a missing panel from a
    // late one.
    runUntil(
        w, [&] { return w.game->time().time > landed + 27; }, 1000);

    // Without this, a count of 1 could simply mean that the other balls missed the floor.
    for (auto& d : drops) EXPECT_FALSE(probe.of(d).empty()) << d << " never landed";
    EXPECT_EQ(w.obj("floor").find<core::GoalFloorBase>()->die, 1);
    auto again = activeEvents(w, "again", true);
    double delay = timerOf(r, k);
    if (delay > 0) {
      ASSERT_EQ(again.size(), 1u);
      EXPECT_GE(again[0].time, landed + delay - 1e-6);
      EXPECT_LE(again[0].time, landed + delay + kFrame + 1e-6);
    } else {
      EXPECT_TRUE(again.empty());
    }
    // The smallest n is 2, so a single counted ball must not win.
    EXPECT_TRUE(activeEvents(w, "next").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GoalFloorMember, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& i) { return i.param.name; });

TEST(GoalFloorFamily, TheTableHasEveryMemberAndLastlevelsekizDoesNothing) {
  World w;
  for (const Row& r : kRows) EXPECT_NE(w.registry.find(r.name), nullptr) << r.name;
  // This class is registered with no fields, methods or hooks. It has no row in the table because
  // the tests above expect the shared fields and a contact hook.
  const ClassInfo* inert = w.registry.find("lastlevelsekiz");
  ASSERT_NE(inert, nullptr);
  EXPECT_TRUE(inert->fields.empty());
  EXPECT_TRUE(inert->methods.empty());
  EXPECT_EQ(inert->hooks, 0u);
}

}  // namespace
}  // namespace bc::test
