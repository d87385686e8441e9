// SPDX-License-Identifier: GPL-3.0-or-later
// Out-of-field detectors and their removers: every member against its own copy of the tables,
// then balls that really fall and fly out of the field on small scenes.
#include "play/out_of_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/roster.h"
#include "engine/game.h"
#include "engine/object.h"
#include "play/play_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

// Expected facts for one detector class, written out here so the tests don't lean on the tables
// they check. `renamedBall` is the number of the ball whose field has a name of its own; 0 means
// none, as ball numbers start at 1. `renamedLast` moves that field behind Play_again.
struct DetectorRow {
  const char* name;
  int balls;
  float limit;
  int renamedBall = 0;
  const char* renamedField = "";
  bool renamedLast = false;
};

// The order matters: the last table test compares these names position by position with
// play::detectorSpecs(). Each name also becomes a test name, so it must be unique and made of
// letters and digits. The limits differ between 48 and 51 even for classes with the same number of
// balls, so a limit can't be worked out from the ball count.
const DetectorRow kDetectorRows[] = {
    {"detectlevone", 2, 48},
    {"detectlevon", 2, 51},
    {"uctopyanmatespit", 3, 48},
    {"detectlevtr", 4, 48},
    {"detectfour", 5, 48},
    {"detectlevfive", 6, 48},
    {"detectlevsevven", 7, 48},
    {"detectleveight", 8, 48},
    {"detectlevnine", 9, 48},
    {"detectlevtenn", 10, 48},
    {"detectleveleven", 11, 48},
    {"detectlevtwelve", 12, 48},
    {"detectlevthirteen", 13, 48},
    {"detect14", 14, 48, 14, "onudort", true},
    {"detectlevfourteen", 14, 48},
    {"detectlevfifteen", 15, 48},
    {"detectlevsixteen", 16, 48},
    {"detectlevseventeen", 17, 48},
    {"detectleveighteen", 18, 48},
    {"detectlevnineteen", 19, 48},
    {"detectlevtwentyy", 20, 48},
    {"detectgolevseven", 20, 51, 20, "yirmi"},
    {"detectlevsevennew", 20, 51, 20, "yirmi"},
};

// Pairs a remover with the one detector it takes away.
struct RemoverRow {
  const char* name;
  const char* detector;
};

// Kept in the order of play::removerSpecs(), which the table test compares too. No row names
// detectlevone, so the remover test can put that class on the ground as the detector that must
// survive.
const RemoverRow kRemoverRows[] = {
    {"destroydetectlevnine", "detectlevnine"},
    {"destroydetectlevtenn", "detectlevtenn"},
    {"destroydetectleveleven", "detectleveleven"},
    {"destroydetectlevtwelve", "detectlevtwelve"},
    {"destroydetectlevfourteen", "detectlevfourteen"},
    {"destroydetectlevsixteen", "detectlevsixteen"},
    {"destroydetectleveighteen", "detectleveighteen"},
    {"destroydetectlevnineteen", "detectlevnineteen"},
};

// GoogleTest finds this overload through the row's namespace and prints the class name in failures
// instead of the raw bytes of the struct.
void PrintTo(const DetectorRow& r, std::ostream* os) {
  *os << r.name;
}
void PrintTo(const RemoverRow& r, std::ostream* os) {
  *os << r.name;
}

// The name the class declares for ball k, which is not always the name of the object put into it:
// detectgolevseven takes ball 20 through "yirmi", while the object keeps its roster name.
std::string fieldOf(const DetectorRow& r, int k) {
  return k == r.renamedBall ? r.renamedField : std::string(core::ballName(k));
}

// Declared order: ball 2, ball 1, balls 3.. in order, Play_again, then a ball declared last.
std::vector<std::string> fieldOrder(const DetectorRow& r) {
  // Ball 2 comes before ball 1 in every row. For detect14 the result is balls 2 and 1, balls 3 to
  // 13, Play_again and then "onudort", 15 names in all.
  std::vector<std::string> out = {fieldOf(r, 2), fieldOf(r, 1)};
  for (int k = 3; k <= r.balls; ++k)
    if (!(r.renamedLast && k == r.renamedBall)) out.push_back(fieldOf(r, k));
  out.emplace_back("Play_again");
  if (r.renamedLast) out.push_back(fieldOf(r, r.renamedBall));
  return out;
}

// The ground box is 0.5 high and centred on y = 0, so its upper face is at 0.25. It has to change
// together with the scale in ground().
constexpr float kGroundTop = 0.25f;

// Reaches 120 units from the centre along X and Z, far enough for a ball that crosses a limit of
// 48 or 51 to come down on it still. `behaviours` must be a JSON array, even for one class.
json ground(json behaviours) {
  json g = staticBox("ground", {0, 0, 0}, {240, 0.5f, 240});
  g["tag"] = "yer";
  g["behaviours"] = behaviours;
  return g;
}

// Listed balls hang where `depthOf(k)` puts them, out of reach; a tagged ball drops onto the
// ground to run the check.
json detectorScene(const DetectorRow& r, const std::function<float(int)>& depthOf,
                   std::string_view triggerTag = "toplar") {
  // The panel starts switched off, so that a check which finds a ball outside leaves an "active"
  // event to count.
  json fields = {{"Play_again", "again"}};
  json objects = {marker("again", false)};
  for (int k = 1; k <= r.balls; ++k) {
    std::string name(core::ballName(k));
    json b = marker(name, true);
    // The listed balls are markers without body or shape: they stay exactly at the depth given and
    // can't touch the ground themselves. Only the trigger makes a contact, and it is in none of
    // the fields, so its own position doesn't decide the result.
    b["position"] = {float(k) * 2.0f, 30.0f, depthOf(k)};
    objects.push_back(b);
    fields[fieldOf(r, k)] = name;
  }
  objects.push_back(ground({{{"class", r.name}, {"fields", fields}}}));
  objects.push_back(ball("trigger", -5, 0, kGroundTop, 0.05f, true, 0, triggerTag));
  return {{"objects", objects}};
}

// Runs until the trigger has touched the ground, then a little longer.
void dropTrigger(World& w) {
  // A resting ball has its centre at 0.25 + 0.4 = 0.65, so this waits for a height below 0.66. The
  // trigger starts at 0.70 and needs only a short fall.
  runUntil(
      w, [&] { return w.obj("trigger").position().y < kGroundTop + kBallRadius + 0.01f; }, 120);
  w.frames(5);
}

// Carries one detector row to each test; both tests run once per row.
class DetectorMember : public testing::TestWithParam<DetectorRow> {};

TEST_P(DetectorMember, DeclaresTheFieldsOfItsRowInOrder) {
  const DetectorRow& r = GetParam();
  World w;
  const ClassInfo* c = w.registry.find(r.name);
  ASSERT_NE(c, nullptr);
  std::vector<std::string> names;
  for (auto& f : c->fields) {
    EXPECT_EQ(f.kind, FieldKind::Ref) << f.name;
    names.push_back(f.name);
  }
  EXPECT_EQ(names, fieldOrder(r));
  EXPECT_NE(c->method("action"), nullptr);
  // Equality rather than a bit test: a detector that also asked for another hook, such as update,
  // would fail here.
  EXPECT_EQ(c->hooks, unsigned(kHookContact));
}

// Each listed ball alone just beyond the limit brings the panel up; all of them exactly at the
// limit do not.
TEST_P(DetectorMember, ExaminesEveryListedBallAgainstItsLimit) {
  const DetectorRow& r = GetParam();
  // The smallest float above the limit. Together with the case exactly at the limit it pins the
  // comparison to "greater than": neither "greater or equal" nor a slightly larger limit would
  // pass both.
  const float beyond = std::nextafter(r.limit, std::numeric_limits<float>::infinity());
  {
    World w;
    ASSERT_TRUE(w.load(detectorScene(r, [&](int) { return r.limit; }).dump()));
    dropTrigger(w);
    // Makes sure the depth came through the JSON text unchanged. If it had been rounded down, the
    // missing panel below would prove nothing about the limit.
    EXPECT_EQ(w.obj(core::ballName(r.balls)).position().z, r.limit);
    EXPECT_TRUE(activeEvents(w, "again").empty());
  }
  // A fresh world for each k, with the other balls at depth 0, so the panel can only come from
  // ball k. A detector that skipped one of its balls fails under that ball's number.
  for (int k = 1; k <= r.balls; ++k) {
    SCOPED_TRACE(testing::Message() << "ball " << k);
    World w;
    ASSERT_TRUE(w.load(detectorScene(r, [&](int j) { return j == k ? beyond : 0.0f; }).dump()));
    dropTrigger(w);
    EXPECT_EQ(activeEvents(w, "again", true).size(), 1u);
    // An unset field would write a log line, so an empty log shows that the names from fieldOf()
    // filled every reference.
    EXPECT_TRUE(w.logs.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DetectorMember, testing::ValuesIn(kDetectorRows),
                         [](const testing::TestParamInfo<DetectorRow>& i) { return i.param.name; });

// Carries one remover row, with its detector, to each test.
class RemoverMember : public testing::TestWithParam<RemoverRow> {};

// A release takes exactly the row's detector off `yer`, leaving any other detector there.
TEST_P(RemoverMember, TakesItsDetectorOffYerAtARelease) {
  const RemoverRow& r = GetParam();
  World w;
  const ClassInfo* c = w.registry.find(r.name);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->fields.size(), 1u);
  EXPECT_EQ(c->fields[0].name, "yer");
  EXPECT_EQ(c->hooks, unsigned(kHookUpdate));

  // Both detectors are left without fields. That is harmless here because nothing falls on the
  // ground, so neither runs its check.
  json objects = {ground({{{"class", r.detector}}, {{"class", "detectlevone"}}}),
                  {{"name", "remover"},
                   {"behaviours", {{{"class", r.name}, {"fields", {{"yer", "ground"}}}}}}}};
  ASSERT_TRUE(w.load(json{{"objects", objects}}.dump()));
  w.game->setPointerInput(true, 10, 10);
  // Holding the pointer must not remove anything; only the change from pressed to released counts,
  // and one frame after it is enough.
  w.frames(3);
  EXPECT_NE(w.obj("ground").find(r.detector), nullptr);
  w.game->setPointerInput(false, 10, 10);
  w.frames(1);
  EXPECT_EQ(w.obj("ground").find(r.detector), nullptr);
  EXPECT_NE(w.obj("ground").find("detectlevone"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, RemoverMember, testing::ValuesIn(kRemoverRows),
                         [](const testing::TestParamInfo<RemoverRow>& i) { return i.param.name; });

// Compares whole lists, detectors first and then removers. A class added to, dropped from or moved
// within the play tables fails here until the rows above are brought in line, which keeps the
// parameterised tests complete.
TEST(OutOfFieldFamily, TheTablesHoldExactlyTheseMembers) {
  std::vector<std::string> code, ours;
  for (auto& d : play::detectorSpecs()) code.emplace_back(d.name);
  for (auto& r : play::removerSpecs()) code.emplace_back(r.name);
  for (auto& d : kDetectorRows) ours.emplace_back(d.name);
  for (auto& r : kRemoverRows) ours.emplace_back(r.name);
  EXPECT_EQ(code, ours);
}

// --- Balls that really leave the field --------------------------------------------------------

constexpr float kBackWall = 48;

// Ball 1 rests near the camera; ball 2 is thrown over the back line and lands beyond it. The
// ground carries detectlevone; `extra` adds objects or behaviours.
json fieldScene(json groundBehaviours, std::vector<json> extra = {}) {
  // Ball 2 starts 4 units short of the line and 1 unit above the ground, so a throw soon after
  // loading catches it still in the air, before it has made a contact of its own.
  json objects = {marker("again", false), ground(groundBehaviours),
                  ball("birincitop", 0, 10, kGroundTop, 0),
                  ball("ikincitop", 2, 44, kGroundTop, 1.0f)};
  for (auto& e : extra) objects.push_back(e);
  return {{"objects", objects}};
}

// Fills only balls 1 and 2. A class that lists more balls can be used as well; the rest stay unset
// and are skipped.
json detectorOn(const char* cls = "detectlevone") {
  return {{"class", cls},
          {"fields",
           {{"birincitop", "birincitop"}, {"ikincitop", "ikincitop"}, {"Play_again", "again"}}}};
}

// Throws ikincitop towards +Z so it lands beyond the back line.
void throwOut(World& w) {
  // Replaces whatever speed the fall has given it. From z = 44 it needs 5 units to pass 49, about
  // 0.42 s at 12 units per second; the upward 4 keeps it in the air that long.
  w.obj("ikincitop").body->setVelocity({0, 4, 12});
}

// Until ikincitop has come down on the ground beyond the back line.
void runUntilOut(World& w) {
  runUntil(
      w,
      [&] {
        // Both conditions are needed: the depth alone is already true in flight, and the height
        // alone would also hold for a ball resting inside the field.
        Object& b = w.obj("ikincitop");
        return b.position().z > kBackWall + 1 && b.position().y < kGroundTop + kBallRadius + 0.01f;
      },
      300);
  w.frames(3);
}

TEST(OutOfField, ABallLandingBeyondTheLineBringsUpThePanelAtItsOwnContact) {
  World w(registerTestClasses);
  ASSERT_TRUE(w.load(fieldScene({detectorOn(), {{"class", "contactprobe"}}}).dump()));
  w.frames(10);  // birincitop has settled: a steady contact, no new events
  EXPECT_TRUE(activeEvents(w, "again").empty());
  throwOut(w);
  auto& probe = *w.obj("ground").find<ContactProbe>();
  runUntil(
      w, [&] { return !probe.of("ikincitop").empty(); }, 300);
  EXPECT_GT(w.obj("ikincitop").position().z, kBackWall + 1);
  w.frames(30);
  auto out = probe.of("ikincitop");

  // A single contact, even after 30 more frames: the ball touched nothing before the throw, and
  // lying on the ground afterwards brings no new events. The panel's frame can therefore be
  // compared with this one contact.
  ASSERT_EQ(out.size(), 1u);
  auto panel = activeEvents(w, "again", true);
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_EQ(panel[0].frame, out[0].frame);
  EXPECT_GT(out[0].time, 0.3);  // it flew first
}

TEST(OutOfField, OnlyTaggedContactsRunTheCheck) {
  // ikincitop lies beyond the line from the start, touching nothing; an untagged box lands on
  // the ground first, then a tagged ball.
  json parked = ball("ikincitop", 0, 60, 30, 0);
  // Kinematic, so it hangs at z = 60 without falling and never sets off the check by its own
  // contact.
  parked["body"] = {{"kinematic", true}};
  // Despite its name this is a sphere like the others; only the tag differs. It drops 0.05 and
  // `late` drops 3, so the untagged contact comes clearly first.
  json box = ball("box", 3, 0, kGroundTop, 0.05f, true, 0, "Untagged");
  json late = ball("late", -3, 0, kGroundTop, 3.0f, true, 0, "toplar");
  json objects = {marker("again", false),
                  ground({detectorOn()}),
                  marker("birincitop", true),
                  parked,
                  box,
                  late};
  World w(registerTestClasses);
  ASSERT_TRUE(w.load(json{{"objects", objects}}.dump()));
  runUntil(
      w, [&] { return w.obj("box").position().y < kGroundTop + kBallRadius + 0.01f; }, 120);
  w.frames(2);
  // ikincitop is already beyond the line at this point, so a check run by the untagged contact
  // would have shown the panel.
  EXPECT_TRUE(activeEvents(w, "again").empty());
  runUntil(
      w, [&] { return !activeEvents(w, "again", true).empty(); }, 300);
  EXPECT_LT(w.obj("late").position().y, kGroundTop + kBallRadius + 0.05f);
}

TEST(OutOfField, UnsetBallsAreSkippedWithOneLineEachAndTheOthersStillChecked) {
  // detectlevtr lists balls 1-4; balls 2 and 3 are left unset and ball 4 lies beyond the line.
  json parked = ball("dorttop", 0, 60, 30, 0);
  parked["body"] = {{"kinematic", true}};
  json det = {
      {"class", "detectlevtr"},
      {"fields", {{"birincitop", "birincitop"}, {"dorttop", "dorttop"}, {"Play_again", "again"}}}};
  json objects = {marker("again", false),
                  ground({det}),
                  ball("birincitop", 0, 10, kGroundTop, 0),
                  parked,
                  ball("a", 3, 0, kGroundTop, 0.05f),
                  ball("b", -3, 0, kGroundTop, 2.0f)};
  World w;
  ASSERT_TRUE(w.load(json{{"objects", objects}}.dump()));
  w.frames(120);  // birincitop, a and b land: three checks
  // Each of the three checks finds ball 4 outside, yet the panel is switched on once, and each
  // unset ball is reported once rather than at every check.
  EXPECT_EQ(activeEvents(w, "again", true).size(), 1u);
  EXPECT_EQ(w.logCount("detectlevtr on ground: ikincitop is not set"), 1);
  EXPECT_EQ(w.logCount("detectlevtr on ground: ucuncutop is not set"), 1);
  EXPECT_EQ(w.logs.size(), 2u);
}

// `yer` is an object name, or null to leave the reference unset. The object is always called
// "remover", so a scene with two removers has to build the second by hand.
json remover(const char* cls, json yer) {
  return {{"name", "remover"}, {"behaviours", {{{"class", cls}, {"fields", {{"yer", yer}}}}}}};
}

TEST(OutOfField, AfterAReleaseTheRemovedDetectorSeesNothing) {
  struct Case {
    const char* what;
    bool release;
    bool panel;
  };
  // The run without a release is the control: it shows that this throw does bring up the panel
  // while the detector is in place.
  for (const Case c : {Case{"no release", false, true}, Case{"after a release", true, false}}) {
    SCOPED_TRACE(c.what);
    World w;
    ASSERT_TRUE(w.load(
        fieldScene({detectorOn("detectlevnine")}, {remover("destroydetectlevnine", "ground")})
            .dump()));
    w.game->setPointerInput(true, 100, 100);
    w.frames(5);
    if (c.release) w.game->setPointerInput(false, 100, 100);
    w.frames(2);
    EXPECT_EQ(w.obj("ground").find("detectlevnine") == nullptr, c.release);
    throwOut(w);
    runUntilOut(w);
    EXPECT_EQ(activeEvents(w, "again", true).size(), c.panel ? 1u : 0u);
    // A second release finds nothing to remove.
    w.game->setPointerInput(true, 100, 100);
    // The press must last at least a frame before the release can be seen as one. In the "no
    // release" case the pointer is still down from before, and this is the first release, so the
    // detector goes here.
    w.frames(2);
    w.game->setPointerInput(false, 100, 100);
    w.frames(2);
    EXPECT_EQ(w.obj("ground").find("detectlevnine"), nullptr);
    // Looks only for lines from the remover, since detectlevnine has unset balls and writes lines
    // of its own when it checks.
    for (auto& line : w.logs) EXPECT_EQ(line.find("destroydetect"), std::string::npos) << line;
  }
}

TEST(OutOfField, ARemoverWithoutYerLogsOnceAndOneWithoutItsDetectorDoesNothing) {
  World w;
  json objects = {
      ground({{{"class", "detectlevone"}}}),
      remover("destroydetectlevnine", nullptr),
      {{"name", "other"},
       {"behaviours", {{{"class", "destroydetectlevtenn"}, {"fields", {{"yer", "ground"}}}}}}}};
  ASSERT_TRUE(w.load(json{{"objects", objects}}.dump()));
  for (int i = 0; i < 3; ++i) {
    w.game->setPointerInput(true, 1, 1);
    w.frames(2);
    w.game->setPointerInput(false, 1, 1);
    w.frames(2);
  }
  // The whole log must be this one line after three releases. That covers both halves: the unset
  // reference is reported once, and the remover whose detector is absent stays silent.
  EXPECT_EQ(w.logs, std::vector<std::string>{"destroydetectlevnine on remover: yer is not set"});
  EXPECT_NE(w.obj("ground").find("detectlevone"), nullptr);
}

}  // namespace
}  // namespace bc::test
