// SPDX-License-Identifier: GPL-3.0-or-later
// Goal floors on a small scene: balls really fall onto the floor under gravity, the floor's probe
// records each contact, and the trace tells what happened when.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/goal_floor.h"
#include "core/roster.h"
#include "engine/game.h"
#include "engine/limits.h"
#include "engine/object.h"
#include "engine/scene_file.h"
#include "play/play_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

// Each test drops named balls onto one wide static box that carries the goal-floor class under
// test and a contact probe, then judges the outcome from the order, frame and game time of traced
// events. The scene is built as JSON by ballAt and floorScene and loaded through Floor, whose
// accessors work only after a successful load. Tests run frames until a state is reached, then
// compare the sound, button, panel, log and store events with the landing that caused them. An
// event's index decides order inside one frame, where times are equal.
constexpr float kFloorTop = 0.25f;
constexpr float kLevelTimeScale = 4;
constexpr double kFps = 60;
// 4 / 60 is about 0.067 s. A delay that ends between two frames is only seen at the next one, so
// timing checks allow this much lateness.
constexpr double kFrame = kLevelTimeScale / kFps;  // game-clock seconds per frame at level speed

// The i-th spot on the floor (up to 24), far enough apart that balls never meet.
json ballAt(std::string_view name, int i, float drop, bool active = true, float bounce = 0) {
  // Six spots to a row, three units apart, with integer division choosing the row. Spot 7 is at x
  // = -6, z = -3, and spots 0 to 23 stay inside the 24 by 24 floor.
  return ball(name, -9.0f + float(i % 6) * 3.0f, -6.0f + float(i / 6) * 3.0f, kFloorTop, drop,
              active, bounce);
}

json floorScene(std::string_view member, json fields, std::vector<json> balls,
                float floorBounce = 0) {
  json f = {{"nextlevbut", "next"}, {"Play_again", "again"}, {"m_MyAudioSource", "winsound"}};
  // The caller's fields go in last, so they add to these three references or replace them.
  f.update(fields);
  // Centred on the origin and 0.5 high, so its top face lies at 0.25. This must agree with
  // kFloorTop, from which the drops are measured.
  json floor = staticBox("floor", {0, 0, 0}, {24, 0.5f, 24}, {}, floorBounce);
  // The probe is listed after the goal class. The tests count on whatever the goal class does in a
  // contact being traced before that contact's own event.
  floor["behaviours"] = {{{"class", member}, {"fields", f}}, {{"class", "contactprobe"}}};
  // The button, the panel and the sound start switched off, so that switching one on shows up as
  // an event.
  json objects = {floor, marker("next", false), marker("again", false),
                  soundObject("winsound", false, true)};
  for (auto& b : balls) objects.push_back(b);
  return {{"objects", objects}};
}

class Floor {
 public:
  Floor() : w(registerTestClasses) {}

  // The time scale is set once the scene has loaded, and a refused scene returns before the game
  // is touched.
  bool load(const json& scene) {
    if (!w.load(scene.dump())) return false;
    w.game->setTimeScale(kLevelTimeScale);
    return true;
  }
  // Looked up by the common base, so one accessor serves every goal-floor class. The result is
  // dereferenced at once, so a scene must be loaded.
  core::GoalFloorBase& floor() { return *w.obj("floor").find<core::GoalFloorBase>(); }
  ContactProbe& probe() { return *w.obj("floor").find<ContactProbe>(); }
  bool touched(std::string_view name) { return !probe().of(name).empty(); }
  // Time of the first contact only; later bounces are ignored. The ball must have landed already,
  // as at(0) needs an entry.
  double touchTime(std::string_view name) { return probe().of(name).at(0).time; }
  // "next level" lines per frame.
  std::map<std::uint64_t, int> logsPerFrame() {
    // A frame without the line gets no key, so the map's size is the number of frames that logged
    // at least once.
    std::map<std::uint64_t, int> out;
    for (auto& e : events(w, "log"))
      if (e.line["text"] == "next level") out[e.frame]++;
    return out;
  }
  int storeWrites() { return int(events(w, "store").size()); }

  World w;
};

// --- zemincallballone: which ball lands last decides where the win is found -----------------

struct OrderCase {
  const char* first;
  const char* last;
  int logs;  // "next level" lines in the whole run
  // True when the win sound is traced before the last ball's contact event, false when it follows
  // in the same frame.
  bool winInContact;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.first << " then " << c.last;
}

class ZemincallballOne : public testing::TestWithParam<OrderCase> {};

// The same two balls land in either order and `die` reaches 2 both times. What differs is whether
// the win is found inside the contact, with its log line, or by the per-frame test, without one.
TEST_P(ZemincallballOne, WinsWhereTheLastBallsBlockSays) {
  const OrderCase& c = GetParam();
  Floor f;
  ASSERT_TRUE(f.load(floorScene("zemincallballone", json::object(),
                                {ballAt(c.first, 0, 0.5f), ballAt(c.last, 1, 3.0f)})));
  runUntil(
      f.w, [&] { return f.floor().die == 2; }, 400);
  // The drops of 0.5 and 3.0 are meant to fix the order; the rest of the test means nothing if
  // they did not.
  ASSERT_LT(f.touchTime(c.first), f.touchTime(c.last));
  double ball2 = f.touchTime("ikincitop");
  // Sixteen seconds go past the check that comes 15 s after ball 2. At 4/60 s a frame that is 240
  // frames, well under the limit of 600.
  runUntil(
      f.w, [&] { return f.w.game->time().time > ball2 + 16; }, 600);

  EXPECT_EQ(f.w.logCount("next level"), c.logs);
  auto sound = activeEvents(f.w, "winsound", true);
  auto last = contactEvent(f.w, c.last);
  ASSERT_EQ(sound.size(), 1u);
  ASSERT_TRUE(last);
  EXPECT_EQ(sound[0].index < last->index, c.winInContact);
  EXPECT_EQ(sound[0].frame, last->frame);  // the per-frame test follows in the same frame

  auto button = activeEvents(f.w, "next", true);
  ASSERT_EQ(button.size(), 1u);
  // The button follows the sound by 2 s, rounded up to a frame: for a sound at 1.0 it must come
  // between 3.0 and about 3.067. The 1e-6 absorbs rounding.
  EXPECT_GE(button[0].time, sound[0].time + 2 - 1e-6);
  EXPECT_LE(button[0].time, sound[0].time + 2 + kFrame + 1e-6);
  // The check 15 s after ball 2 found the level won: no play-again panel.
  EXPECT_TRUE(activeEvents(f.w, "again").empty());
  EXPECT_EQ(f.storeWrites(), 0);  // kayit 0 never beats the missing record
}

// With birincitop last the win is found in the contact and logged once. With ikincitop last it is
// left to the per-frame test and nothing is logged.
INSTANTIATE_TEST_SUITE_P(Orders, ZemincallballOne,
                         testing::Values(OrderCase{"ikincitop", "birincitop", 1, true},
                                         OrderCase{"birincitop", "ikincitop", 0, false}));

// --- a TC member: the last ball's block order decides contact or per-frame win ---------------

struct LastBallCase {
  int last;
  bool winInContact;
};

void PrintTo(const LastBallCase& c, std::ostream* os) {
  *os << "ball " << c.last << " last";
}

class TestThenCount : public testing::TestWithParam<LastBallCase> {};

// All eight balls count whichever lands last, so `die` ends at 8 in both cases; only the place
// where the win is found changes.
TEST_P(TestThenCount, LastBallDecidesWhereTheWinIsFound) {
  const LastBallCase& c = GetParam();
  std::vector<json> balls;
  // The chosen ball falls from 3.0 and the others from 0.3, which makes it land last. Using k
  // itself as the spot leaves spot 0 empty and still keeps the balls apart.
  for (int k = 1; k <= 8; ++k)
    balls.push_back(ballAt(core::ballName(k), k, k == c.last ? 3.0f : 0.3f));
  Floor f;
  ASSERT_TRUE(f.load(floorScene("zemincallbaleight", json::object(), balls)));
  std::string last(core::ballName(c.last));
  runUntil(
      f.w, [&] { return f.touched(last); }, 400);
  // The extra frames give the per-frame test time to repeat its line.
  f.w.frames(20);

  EXPECT_EQ(f.floor().die, 8);
  for (int k = 1; k <= 8; ++k)
    if (k != c.last) {
      EXPECT_LT(f.touchTime(core::ballName(k)), f.touchTime(last));
    }
  auto sound = activeEvents(f.w, "winsound", true);
  auto contact = contactEvent(f.w, last);
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(sound[0].index < contact->index, c.winInContact);
  // Kill's line in the contact, then one line per frame from the per-frame test.
  auto logs = f.logsPerFrame();
  ASSERT_FALSE(logs.empty());
  EXPECT_EQ(logs.begin()->first, contact->frame);
  // A win in the contact logs there and again in the same frame's per-frame test, making two
  // lines. Otherwise the per-frame test alone logs, making one.
  EXPECT_EQ(logs.begin()->second, c.winInContact ? 2 : 1);
  // Compares frames that logged with frames run since the contact, the landing frame included, so
  // a single silent frame fails the test.
  EXPECT_EQ(logs.size(), f.w.game->time().frameCount - contact->frame);
  for (auto it = std::next(logs.begin()); it != logs.end(); ++it) EXPECT_EQ(it->second, 1);
}

INSTANTIATE_TEST_SUITE_P(LastBall, TestThenCount,
                         testing::Values(LastBallCase{6, false}, LastBallCase{2, true}));

// --- zemincallballfour: short at the check, won later ----------------------------------------

TEST(ZemincallballFour, ShortAfterFifteenSecondsShowsPlayAgainAndALateBallStillWins) {
  // The fourth ball is in the scene but switched off, so the count stops at 3 until the test
  // releases it.
  Floor f;
  ASSERT_TRUE(
      f.load(floorScene("zemincallballfour", json::object(),
                        {ballAt("birincitop", 0, 0.3f), ballAt("ikincitop", 1, 0.6f),
                         ballAt("ucuncutop", 2, 1.0f), ballAt("dorttop", 3, 0.5f, false)})));
  runUntil(
      f.w, [&] { return f.floor().die == 3; }, 400);
  double ball3 = f.touchTime("ucuncutop");
  // Fifteen seconds take 225 frames at level speed, so 600 is ample.
  runUntil(
      f.w, [&] { return f.w.obj("again").activeSelf(); }, 600);
  auto again = activeEvents(f.w, "again", true);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_GE(again[0].time, ball3 + 15 - 1e-6);
  EXPECT_LE(again[0].time, ball3 + 15 + kFrame + 1e-6);
  EXPECT_FALSE(f.w.obj("next").activeSelf());

  f.w.obj("dorttop").setActive(true);
  runUntil(
      f.w, [&] { return f.floor().die == 4; }, 400);
  // Two seconds for the button's delay, plus two frames of slack because both the start and the
  // end of the delay fall on frame boundaries.
  runFor(f.w, 2 + 2 * kFrame);
  EXPECT_TRUE(f.w.obj("next").activeSelf());
  EXPECT_TRUE(f.w.obj("again").activeSelf());  // nothing switches the panel off again
  EXPECT_TRUE(f.w.obj("winsound").activeSelf());
}

// --- an earlier ball's check while the last ball waits on its launcher ------------------------

// The four- and five-ball members also time ball N-1: a player still timing the last shot keeps
// the level; a last ball that never came (the chain broke) does not.
struct WaitingCase {
  const char* member;
  // The number of balls the member needs for a win; the test lands one fewer.
  int balls;
  bool lastWaits;  // on its launcher, ready to shoot; otherwise never called
};

void PrintTo(const WaitingCase& c, std::ostream* os) {
  *os << c.member << (c.lastWaits ? ", last ball waiting" : ", last ball never called");
}

class EarlierCheck : public testing::TestWithParam<WaitingCase> {};

// Both variants land the first N-1 balls and run past the 15 s check. They differ only in whether
// the last ball is active, and that alone decides if the panel appears.
TEST_P(EarlierCheck, LeavesThePanelOffOnlyWhileTheLastBallWaits) {
  const WaitingCase& c = GetParam();
  std::vector<json> balls;
  // Drops grow by 0.2 a ball, 0.5, 0.7, 0.9 and so on, so the balls land in number order and ball
  // N-1 comes last.
  for (int k = 1; k < c.balls; ++k)
    balls.push_back(ballAt(core::ballName(k), k - 1, 0.3f + 0.2f * float(k)));
  std::string last(core::ballName(c.balls));
  // Kinematic, so gravity leaves it in place, and at z = -15 it is beyond the floor's edge at -12.
  // It can't land and be counted by accident.
  balls.push_back({{"name", last},
                   {"tag", "toplar"},
                   {"active", c.lastWaits},
                   {"position", {0, 0.4f, -15}},
                   {"shape", {{"sphere", {{"radius", 0.35}}}}},
                   {"body", {{"mass", 1}, {"kinematic", true}}},
                   {"children",
                    {{{"name", "cube"}, {"position", {0, 0, -0.6}}},
                     {{"name", "aim"}, {"line", {{"visible", false}}}}}},
                   {"behaviours",
                    {{{"class", "topkodu"},
                      {"fields",
                       {{"lr", last + "/aim"},
                        {"Ccamera", "camera"},
                        {"top", last},
                        {"cube", last + "/cube"}}}}}}});
  json scene = floorScene(c.member, json::object(), balls);
  // The launcher's Ccamera field names this object, so it has to be in the scene.
  scene["objects"].push_back(
      {{"name", "camera"}, {"position", {0, 3, -25}}, {"camera", {{"fov", 60}}}});
  Floor f;
  ASSERT_TRUE(f.load(scene));
  runUntil(
      f.w, [&] { return f.floor().die == c.balls - 1; }, 400);
  double landed = f.touchTime(core::ballName(c.balls - 1));
  // Forty seconds are 600 frames, far beyond the 15 s check, so a panel that came late would still
  // be seen.
  runUntil(
      f.w, [&] { return f.w.game->time().time > landed + 40; }, 1000);
  auto again = activeEvents(f.w, "again", true);
  if (c.lastWaits) {
    EXPECT_TRUE(again.empty());
    EXPECT_TRUE(f.w.obj(last).activeSelf());
  } else {
    ASSERT_EQ(again.size(), 1u);
    EXPECT_GE(again[0].time, landed + 15 - 1e-6);
    EXPECT_LE(again[0].time, landed + 15 + kFrame + 1e-6);
  }
  EXPECT_FALSE(f.w.obj("next").activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Members, EarlierCheck,
                         testing::Values(WaitingCase{"zemincallballfour", 4, true},
                                         WaitingCase{"zemincallballfour", 4, false},
                                         WaitingCase{"zemincallbalfive", 5, true},
                                         WaitingCase{"zemincallbalfive", 5, false}),
                         [](const testing::TestParamInfo<WaitingCase>& i) {
                           // Test names may hold only letters, digits and underscores, so
                           // PrintTo's text with its comma and spaces can't be used here.
                           return std::string(i.param.member) +
                                  (i.param.lastWaits ? "_LastBallWaits" : "_LastBallNeverCame");
                         });

// --- what the floor ignores ------------------------------------------------------------------

TEST(GoalFloorCounting, BouncesCountOnceAndLookalikesNotAtAll) {
  // Another ball's name, the extra ball, a different capital, a trailing space and a non-ASCII
  // first letter: the match has to be on the exact name.
  const char* lookalikes[] = {"ucuncutop", "artibir", "Birincitop", "birincitop ", "İkincitop"};
  std::vector<json> balls = {ballAt("birincitop", 0, 2.0f, true, 0.9f)};
  for (int i = 0; i < 5; ++i) balls.push_back(ballAt(lookalikes[i], i + 1, 0.5f));
  Floor f;
  ASSERT_TRUE(f.load(floorScene("zemincallballone", json::object(), balls, 0.9f)));
  runFor(f.w, 6);

  // Without a second contact, a count of 1 would not show that repeats are ignored. Likewise the
  // lookalikes must have touched the floor.
  EXPECT_GE(f.probe().of("birincitop").size(), 2u);  // it really bounced
  for (const char* name : lookalikes) EXPECT_TRUE(f.touched(name)) << name;
  EXPECT_EQ(f.floor().die, 1);
}

// --- the per-frame repetition and the record ---------------------------------------------------

struct RecordCase {
  int stored;  // 0: no record yet
  int kayit;
  int writes;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << "stored " << c.stored << ", kayit " << c.kayit;
}

class WonFloor : public testing::TestWithParam<RecordCase> {};

// The win test goes on each frame, yet the store is written only while `kayit` is above the stored
// value. The first write makes them equal, which stops the next.
TEST_P(WonFloor, RepeatsTheLogEveryFrameAndWritesTheRecordAtMostOnce) {
  const RecordCase& c = GetParam();
  Floor f;
  // Seeded before the load; a case with 0 leaves the key absent instead of storing a zero.
  if (c.stored) f.w.store.setInt("gelinenLevel", c.stored);
  ASSERT_TRUE(f.load(floorScene("zemincallballthree", {{"kayit", c.kayit}},
                                {ballAt("birincitop", 0, 0.3f), ballAt("ikincitop", 1, 0.6f),
                                 ballAt("ucuncutop", 2, 1.0f)})));
  runUntil(
      f.w, [&] { return f.floor().die == 3; }, 400);
  std::uint64_t won = contactEvent(f.w, "ucuncutop")->frame;
  f.w.frames(40);

  auto logs = f.logsPerFrame();
  EXPECT_EQ(logs.size(), f.w.game->time().frameCount - won);
  for (auto& [frame, n] : logs) EXPECT_EQ(n, frame == won ? 2 : 1) << "frame " << frame;
  auto writes = events(f.w, "store");
  ASSERT_EQ(int(writes.size()), c.writes);
  for (auto& e : writes) EXPECT_EQ(e.line["value"], c.kayit);
  EXPECT_EQ(f.w.store.getInt("gelinenLevel", 0), std::max(c.stored, c.kayit));
}

// 7 beats a missing record and 5, so each gives one write. It loses to 9 and ties with 7, and a
// tie must not write.
INSTANTIATE_TEST_SUITE_P(Records, WonFloor,
                         testing::Values(RecordCase{0, 7, 1}, RecordCase{5, 7, 1},
                                         RecordCase{9, 7, 0}, RecordCase{7, 7, 0}));

// --- immediate-button members -------------------------------------------------------------------

struct ImmediateCase {
  const char* member;
  int balls;
};

void PrintTo(const ImmediateCase& c, std::ostream* os) {
  *os << c.member;
}

class ImmediateButton : public testing::TestWithParam<ImmediateCase> {};

// These members show the button without the 2 s delay, in the very contact that completes the
// count.
TEST_P(ImmediateButton, SwitchesTheButtonOnInTheLastContact) {
  const ImmediateCase& c = GetParam();
  std::vector<json> balls;
  for (int k = 1; k <= c.balls; ++k)
    balls.push_back(ballAt(core::ballName(k), k, k == 1 ? 3.0f : 0.4f));  // ball 1 comes last
  Floor f;
  ASSERT_TRUE(f.load(floorScene(c.member, json::object(), balls)));
  runUntil(
      f.w, [&] { return f.touched("birincitop"); }, 400);
  f.w.frames(10);

  auto button = activeEvents(f.w, "next", true);
  auto contact = contactEvent(f.w, "birincitop");
  ASSERT_EQ(button.size(), 1u);
  // The button's event comes before the contact's own, and the equal times below show both belong
  // to one frame.
  EXPECT_LT(button[0].index, contact->index);
  EXPECT_EQ(button[0].time, contact->time);
  EXPECT_TRUE(f.w.obj("winsound").activeSelf());
  EXPECT_EQ(f.w.logCount("next level"), 1);  // Kill only: there is no per-frame test
  // The scene gives no `kayit`, so 6 comes from the member itself.
  EXPECT_EQ(f.w.store.getInt("gelinenLevel", 0), 6);
  // No creation hook: the frame-rate settings are as the game started.
  EXPECT_EQ(f.w.game->settings().vSyncCount, GlobalSettings{}.vSyncCount);
  EXPECT_EQ(f.w.game->settings().targetFrameRate, GlobalSettings{}.targetFrameRate);
}

INSTANTIATE_TEST_SUITE_P(Members, ImmediateButton,
                         testing::Values(ImmediateCase{"zemincallballtwo", 3},
                                         ImmediateCase{"levelgecisuctop", 2}));

// One ball short of its three, this member shows neither button nor panel even after 40 s, unlike
// the four-ball member with its 15 s check.
TEST(ImmediateButton, ZemincallballtwoShortNeverShowsPlayAgain) {
  Floor f;
  ASSERT_TRUE(f.load(floorScene("zemincallballtwo", json::object(),
                                {ballAt("birincitop", 0, 0.3f), ballAt("ikincitop", 1, 0.3f)})));
  runFor(f.w, 40);
  EXPECT_EQ(f.floor().die, 2);
  EXPECT_FALSE(f.w.obj("again").activeSelf());
  EXPECT_FALSE(f.w.obj("next").activeSelf());
}

// Integer fields are counted on from what the level gives: a value near the end of an int would
// overflow on the first landed ball. Every integer field of every class is held to its declared
// range: `check` warns at its place, and the load clamps it.
TEST(FieldRange, EveryIntegerFieldOfEveryClassIsClampedWithAWarningAtItsPlace) {
  World w(registerTestClasses);
  int checked = 0;
  for (const ClassInfo* cls : w.registry.all())
    for (const FieldInfo& f : cls->fields) {
      if (f.kind != FieldKind::Int) continue;
      // Both ends of a 32-bit int, each of which must lie outside every declared range.
      for (long long given : {2147483647LL, -2147483648LL}) {
        SCOPED_TRACE(cls->name + "." + f.name + " = " + std::to_string(given));
        json scene = {
            {"objects",
             {{{"name", "holder"},
               {"behaviours", {{{"class", cls->name}, {"fields", {{f.name, given}}}}}}}}}};
        // Only parsed, never run, so the clamp is seen before any behaviour can change the value.
        SceneLoad load = parseScene(w.registry, scene.dump(), "range.json", ".");
        ASSERT_TRUE(load.ok()) << load.errors();
        const std::string place = "/objects/0/behaviours/0/fields/" + f.name;
        int warned = 0;
        for (auto& d : load.diagnostics) warned += d.warning && d.inPlay && d.where == place;
        EXPECT_EQ(warned, 1);
        // The scene has one field at fault, so exactly one notice must be kept, carrying file
        // name, place and severity.
        ASSERT_EQ(load.scene->notices.size(), 1u);
        EXPECT_NE(load.scene->notices[0].find("range.json: " + place + ": warning:"),
                  std::string::npos)
            << load.scene->notices[0];
        double kept = load.scene->objects[0].behaviours[0].fields[0].number;
        // A value too large is kept as the field's upper bound and one too small as its lower
        // bound.
        EXPECT_EQ(kept, given > 0 ? f.most : f.least);
        // Declared bounds must themselves stay within kMaxFieldInt, which leaves room to count on
        // without overflow.
        EXPECT_LE(f.most, kMaxFieldInt);
        EXPECT_GE(f.least, -kMaxFieldInt);
        ++checked;
      }
    }
  // Guards against passing with nothing tested, should no class have an integer field.
  EXPECT_GT(checked, 0);
}

// `die` is clamped to kMaxFieldInt at load, so one landing takes it to kMaxFieldInt + 1 rather
// than past the end of an int.
TEST(FieldRange, AGoalCountAtTheEndOfAnIntCountsOnAfterOneLogLine) {
  Floor f;
  ASSERT_TRUE(f.load(
      floorScene("zemincallballone", {{"die", 2147483647}}, {ballAt("birincitop", 0, 0.5f)})));
  runUntil(
      f.w, [&] { return f.touched("birincitop"); }, 400);
  f.w.frames(10);
  EXPECT_EQ(f.floor().die, kMaxFieldInt + 1);
  // Counted over the whole run, frames after the landing included, so a warning repeated during
  // play would fail.
  int lines = 0;
  for (auto& l : f.w.logs) lines += l.find("/fields/die: warning:") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace
}  // namespace bc::test
