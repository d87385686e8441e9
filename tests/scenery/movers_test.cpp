// SPDX-License-Identifier: GPL-3.0-or-later
// Moving scenery, watched call by call: a probe behaviour attached after the mover on the same
// object records the pose and the clock after every call of the mover's hook. Frames alternate
// between two lengths at time scale 2, so frame time, smoothed frame time and step length all
// differ and a step scaled by the wrong one shows.
#include "scenery/movers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "support/fixture.h"

namespace bc::test {
namespace {

struct Sample {
  Vec3 pos;
  Quat rot;
  float frameTime = 0, stepLength = 0, smoothed = 0;
};

class Probe : public Behaviour {
 public:
  void start() override { samples.push_back({object().position(), object().rotation()}); }
  void update() override { record(); }
  void fixedUpdate() override { record(); }

  std::vector<Sample> samples;  // [0]: before the first call

 private:
  void record() {
    const Time& t = game().time();
    samples.push_back({object().position(), object().rotation(), t.deltaTime, t.fixedDeltaTime,
                       t.smoothDeltaTime});
  }
};

void addProbes(Registry& r) {
  r.add<Probe>("probeframe").withoutHooks(kHookFixedUpdate);
  r.add<Probe>("probestep").withoutHooks(kHookUpdate);
}

enum class Per { Frame, Step, Smoothed, Call };

float seconds(const Sample& s, Per per) {
  switch (per) {
    case Per::Frame:
      return s.frameTime;
    case Per::Step:
      return s.stepLength;
    case Per::Smoothed:
      return s.smoothed;
    case Per::Call:
      break;
  }
  return 1;
}

// Turn from a to b about a's own axes.
Quat localTurn(Quat a, Quat b) {
  Quat d = a.conjugate() * b;
  return d.w < 0 ? Quat{-d.x, -d.y, -d.z, -d.w} : d;
}

std::string fieldList(const ClassInfo& ci) {
  std::string s;
  for (auto& f : ci.fields) s += (s.empty() ? "" : " ") + f.name;
  return s;
}

float floatField(Behaviour& b, const char* name) {
  const FieldInfo* f = b.classInfo().field(name);
  if (!f) {
    ADD_FAILURE() << "no field " << name;
    return NAN;
  }
  return f->kind == FieldKind::Int ? float(*static_cast<int*>(f->at(b)))
                                   : *static_cast<float*>(f->at(b));
}

// Rotated, so world moves and own-axis moves and turns differ.
constexpr const char* kPose = R"("position": [1, 2, 3], "rotation": [20, 30, 10])";

struct Stepped {
  World world{addProbes};
  Probe* probe = nullptr;
  Behaviour* mover = nullptr;
};

// Loads one object with `cls` (fields from `data`) and its probe; runs until `calls` calls.
void run(Stepped& s, const std::string& cls, bool everyStep, const std::string& data, int calls) {
  World& w = s.world;
  w.game->setTimeScale(2);
  std::string json = R"({"gravity": [0, 0, 0], "objects": [{"name": "m", )" + std::string(kPose) +
                     R"(, "behaviours": [{"class": ")" + cls + R"(", "fields": )" + data +
                     R"(}, {"class": ")" + (everyStep ? "probestep" : "probeframe") + R"("}]}]})";
  ASSERT_TRUE(w.load(json));
  s.mover = w.obj("m").find(cls);
  s.probe = &w.behaviour<Probe>("m");
  ASSERT_TRUE(s.mover);
  for (int i = 0; int(s.probe->samples.size()) <= calls && i < 20 * calls; ++i)
    w.game->frame(i % 2 ? 1.0 / 30 : 1.0 / 90);
  ASSERT_GT(int(s.probe->samples.size()), calls);
}

// --- Oscillators -----------------------------------------------------------------------------

enum class Along { None, WorldX, WorldY, WorldZ, OwnX, TurnOwnY };

struct Swing {
  Along along = Along::None;
  int T = 0, M = 0, R = 0;
  int firstSign = 0;
  float size = 0;  // per unit of `per`
  Per per = Per::Call;
};

struct OscillatorRow {
  const char* cls;
  bool everyStep;
  const char* fields;  // declared order
  const char* data;    // level data: junk for every value assigned at start
  Swing move, turn;
};

// Per-call component of the motion between two samples, and what is left off that axis.
void componentOf(const Sample& a, const Sample& b, Along along, float& along1, float& off) {
  if (along == Along::TurnOwnY) {
    Quat d = localTurn(a.rot, b.rot);
    along1 = 2 * std::atan2(d.y, d.w) * kRadToDeg;
    off = std::hypot(d.x, d.z);
    return;
  }
  Vec3 axis = along == Along::WorldX   ? Vec3{1, 0, 0}
              : along == Along::WorldY ? Vec3{0, 1, 0}
              : along == Along::WorldZ ? Vec3{0, 0, 1}
                                       : a.rot.rotate({1, 0, 0});
  Vec3 d = b.pos - a.pos;
  along1 = dot(d, axis);
  off = (d - axis * along1).length();
}

void checkSwing(const char* cls, const std::vector<Sample>& s, const Swing& sw, bool moves) {
  SCOPED_TRACE(std::string(cls) + (sw.along == Along::TurnOwnY ? " turn" : " move"));
  std::vector<int> runs;
  int runSign = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    float d = 0, off = 0;
    componentOf(s[i - 1], s[i], sw.along, d, off);
    float want = sw.size * seconds(s[i], sw.per);
    ASSERT_NEAR(std::fabs(d), want, 2e-5f + want * 1e-3f) << "call " << i;
    ASSERT_LT(off, 1e-4f) << "call " << i << " leaves the axis";
    if (!moves) {
      ASSERT_LT((s[i].pos - s[i - 1].pos).length(), 1e-6f) << "call " << i;
    }
    int sign = d > 0 ? 1 : -1;
    if (runs.empty()) {
      EXPECT_EQ(sign, sw.firstSign) << "direction of the first leg";
    }
    if (runs.empty() || sign != runSign) runs.push_back(0);
    runSign = sign;
    runs.back()++;
  }
  // The call on which C reaches T already takes the second-leg step (first leg T - 1 calls); the
  // call on which C reaches M + 1 still takes its step before the reset (second leg M + 2 - T).
  // From R instead of 0, later first legs are longer by -R.
  std::vector<int> want = {sw.T - 1, sw.M + 2 - sw.T, sw.T - 1 - sw.R, sw.M + 2 - sw.T, 1};
  EXPECT_EQ(runs, want);
}

int callsFor(const Swing& sw) {
  return sw.along == Along::None ? 0 : 2 * (sw.M + 2 - sw.T) + 2 * (sw.T - 1) - sw.R + 1;
}

TEST(Movers, OscillatorsFollowTheirRows) {
  using enum Along;
  constexpr const char* kJunk6 =
      R"({"hizX": 70, "hizY": 71, "hizZ": 72, "tekrar": 73, "tekrarr": 74, "xeks": 75})";
  const OscillatorRow rows[] = {
      // hizY of sagsolhareket comes from the level data (71).
      {"sagsolhareket",
       false,
       "hizX hizY hizZ tekrar tekrarr xeks",
       kJunk6,
       {WorldX, 300, 1000, -400, -1, 0.9f, Per::Frame},
       {TurnOwnY, 160, 400, 0, +1, 71, Per::Frame}},
      {"solasagadondurme",
       true,
       "hizX hizY hizZ tekrar tekrarr xeks",
       kJunk6,
       {WorldX, 190, 600, -230, -1, 0.9f, Per::Step},
       {TurnOwnY, 800, 1600, 0, +1, 10, Per::Step}},
      {"dondurmelevfour",
       false,
       "hizX hizY hizZ tekrar tekrarr xeks",
       kJunk6,
       {WorldZ, 190, 600, -230, -1, 0.9f, Per::Frame},
       {TurnOwnY, 410, 810, 0, +1, 1.9f, Per::Call}},
      {"yukarıassahareket",
       false,
       "hizX hizY hizZ tekrar tekrarr xeks",
       kJunk6,
       {WorldY, 90, 150, -200, -1, 0.9f, Per::Frame},
       {TurnOwnY, 200, 400, 0, +1, 1.9f, Per::Call}},
      {"solsagjharelet",
       true,
       "hizY tekrar tekrarr xeks",
       R"({"hizY": 71, "tekrar": 73, "tekrarr": 74, "xeks": 75})",
       {WorldX, 300, 1000, -400, -1, 0.9f, Per::Step},
       {}},
      {"solsajjdonen",
       true,
       "hizY tekrar tekrarr xeks",
       R"({"hizY": 71, "tekrar": 73, "tekrarr": 74, "xeks": 75})",
       {WorldX, 300, 1000, -400, +1, 0.9f, Per::Step},
       {}},
      {"Xekseni",
       false,
       "hizX hizY hizZ tekrar",
       R"({"hizX": 70, "hizY": 71, "hizZ": 72, "tekrar": 73})",
       {OwnX, 25, 100, -50, +1, 0.3f, Per::Call},
       {}},
      {"solvesagdonen",
       true,
       "hizX hizY hizZ tekrar tekrarr",
       R"({"hizX": 70, "hizY": 71, "hizZ": 72, "tekrar": 73, "tekrarr": 74})",
       {},
       {TurnOwnY, 800, 1600, 0, +1, 10, Per::Step}},
  };
  for (const OscillatorRow& row : rows) {
    SCOPED_TRACE(row.cls);
    Stepped s;
    const ClassInfo* ci = s.world.registry.find(row.cls);
    ASSERT_TRUE(ci);
    EXPECT_EQ(fieldList(*ci), row.fields);
    for (auto& f : ci->fields) {
      bool counter = f.name == "tekrar" || f.name == "tekrarr";
      EXPECT_EQ(f.kind, counter ? FieldKind::Int : FieldKind::Float) << f.name;
    }
    EXPECT_EQ(ci->hooks & (kHookUpdate | kHookFixedUpdate),
              row.everyStep ? kHookFixedUpdate : kHookUpdate);

    int calls = std::max(callsFor(row.move), callsFor(row.turn));
    run(s, row.cls, row.everyStep, row.data, calls);
    if (HasFatalFailure()) return;
    auto& samples = s.probe->samples;
    samples.resize(std::size_t(calls) + 1);
    if (row.move.along != None) {
      auto part = samples;
      part.resize(std::size_t(callsFor(row.move)) + 1);
      checkSwing(row.cls, part, row.move, true);
    } else {
      for (auto& x : samples) EXPECT_EQ(x.pos, samples[0].pos);
    }
    if (row.turn.along != None) {
      auto part = samples;
      part.resize(std::size_t(callsFor(row.turn)) + 1);
      checkSwing(row.cls, part, row.turn, row.move.along != None);
    } else {
      for (auto& x : samples) EXPECT_EQ(x.rot, samples[0].rot);
    }
  }
}

// --- Steady motion ---------------------------------------------------------------------------

struct SteadyRow {
  const char* cls;
  bool everyStep;
  const char* fields;
  const char* data;
  Vec3 move;  // world move per unit of `per`
  Vec3 turn;  // own-axis Euler turn per unit of `per`, degrees
  Per per;
  const char* counter;  // a public counter that counts calls, or null
};

TEST(Movers, SpinnersAndCloudFollowTheirRows) {
  const SteadyRow rows[] = {
      {"soladondurme",
       false,
       "hizX hizY hizZ",
       R"({"hizX": 30, "hizY": 50, "hizZ": 70})",
       {},
       {30, -50, 70},
       Per::Frame,
       nullptr},
      {"dondurmelewtwoterse",
       true,
       "hizX hizY hizZ",
       R"({"hizX": 30, "hizY": 50, "hizZ": 70})",
       {},
       {30, -15, 70},
       Per::Step,
       nullptr},
      {"dondurmelevtwo",
       true,
       "hizX hizY hizZ",
       R"({"hizX": 30, "hizY": 50, "hizZ": 70})",
       {},
       {30, 50, 70},
       Per::Smoothed,
       nullptr},
      {"dondurmelevthree", false, "hizY", R"({"hizY": 50})", {}, {0, 40, 0}, Per::Frame, nullptr},
      {"bulutharekat",
       false,
       "tekrarr xeks",
       R"({"tekrarr": 9, "xeks": 50})",
       {-2.9f, 0, 0},
       {},
       Per::Frame,
       "tekrarr"},
  };
  constexpr int kCalls = 300;
  for (const SteadyRow& row : rows) {
    SCOPED_TRACE(row.cls);
    Stepped s;
    const ClassInfo* ci = s.world.registry.find(row.cls);
    ASSERT_TRUE(ci);
    EXPECT_EQ(fieldList(*ci), row.fields);
    EXPECT_EQ(ci->hooks & (kHookUpdate | kHookFixedUpdate),
              row.everyStep ? kHookFixedUpdate : kHookUpdate);
    run(s, row.cls, row.everyStep, row.data, kCalls);
    if (HasFatalFailure()) return;
    auto& smp = s.probe->samples;
    for (int i = 1; i <= kCalls; ++i) {
      float t = seconds(smp[i], row.per);
      Vec3 d = smp[i].pos - smp[i - 1].pos;
      ASSERT_LT((d - row.move * t).length(), 2e-5f) << "call " << i;
      Quat want = Quat::euler(row.turn * t);
      Quat got = localTurn(smp[i - 1].rot, smp[i].rot);
      ASSERT_NEAR(got.x, want.x, 2e-5f) << "call " << i;
      ASSERT_NEAR(got.y, want.y, 2e-5f) << "call " << i;
      ASSERT_NEAR(got.z, want.z, 2e-5f) << "call " << i;
    }
    if (row.counter) {
      EXPECT_EQ(floatField(*s.mover, row.counter), float(smp.size() - 1));
    }
  }
}

// --- Values at start -------------------------------------------------------------------------

TEST(Movers, ValuesAssignedAtStartOverwriteTheLevelData) {
  struct Case {
    const char* cls;
    const char* data;
    std::vector<std::pair<const char*, float>> after;  // read back after start
  };
  const Case cases[] = {
      {"sagsolhareket",
       R"({"hizX": 5, "hizY": 6, "hizZ": 7, "xeks": 8})",
       {{"hizX", 5}, {"hizY", 6}, {"hizZ", 1}, {"xeks", 0.9f}}},
      {"solasagadondurme",
       R"({"hizX": 5, "hizY": 6, "hizZ": 7, "xeks": 8})",
       {{"hizX", 5}, {"hizY", 10}, {"hizZ", 7}, {"xeks", 0.9f}}},
      {"dondurmelevfour",
       R"({"hizX": 5, "hizY": 6, "hizZ": 7, "xeks": 8})",
       {{"hizX", 5}, {"hizY", 1.9f}, {"hizZ", 1}, {"xeks", 0.9f}}},
      {"yukarıassahareket",
       R"({"hizX": 5, "hizY": 6, "hizZ": 7, "xeks": 8})",
       {{"hizX", 5}, {"hizY", 1.9f}, {"hizZ", 1}, {"xeks", 0.9f}}},
      {"solsagjharelet", R"({"hizY": 6, "xeks": 8})", {{"hizY", 6}, {"xeks", 0.9f}}},
      {"solsajjdonen", R"({"hizY": 6, "xeks": 8})", {{"hizY", 6}, {"xeks", 0.9f}}},
      {"Xekseni",
       R"({"hizX": 5, "hizY": 6, "hizZ": 7})",
       {{"hizX", 5}, {"hizY", 0.3f}, {"hizZ", 1}}},
      {"solvesagdonen",
       R"({"hizX": 5, "hizY": 6, "hizZ": 7})",
       {{"hizX", 5}, {"hizY", 10}, {"hizZ", 7}}},
      {"soladondurme",
       R"({"hizX": 5, "hizY": 6, "hizZ": 7})",
       {{"hizX", 5}, {"hizY", 6}, {"hizZ", 7}}},
      {"dondurmelewtwoterse",
       R"({"hizX": 5, "hizY": 6, "hizZ": 7})",
       {{"hizX", 5}, {"hizY", 15}, {"hizZ", 7}}},
      {"dondurmelevtwo",
       R"({"hizX": 5, "hizY": 6, "hizZ": 7})",
       {{"hizX", 5}, {"hizY", 6}, {"hizZ", 7}}},
      {"dondurmelevthree", R"({"hizY": 6})", {{"hizY", 40}}},
      {"bulutharekat", R"({"xeks": 8})", {{"xeks", 2.9f}}},
      {"hareket", R"({"distance": 4})", {{"distance", 4}}},
      {"hareket", R"({})", {{"distance", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.data);
    World w;
    ASSERT_TRUE(w.load(std::string(R"({"objects": [{"name": "camera", "camera": {}},
        {"name": "m", "behaviours": [{"class": ")") +
                       c.cls + R"(", "fields": )" + c.data + "}]}]}"));
    w.frames(1);
    Behaviour* b = w.obj("m").find(c.cls);
    ASSERT_TRUE(b);
    for (auto& [name, value] : c.after) EXPECT_EQ(floatField(*b, name), value) << name;
  }
  EXPECT_TRUE(World().registry.find("takkıp")->fields.empty());
}

// --- Switched off ----------------------------------------------------------------------------

TEST(Movers, SwitchedOffMoverStandsStillAndResumes) {
  Stepped s;
  World& w = s.world;
  ASSERT_TRUE(w.load(R"({"objects": [{"name": "m", "behaviours": [
      {"class": "sagsolhareket"}, {"class": "probeframe"}]}]})"));
  Object& m = w.obj("m");
  Probe& probe = w.behaviour<Probe>("m");
  Behaviour& mover = *m.find("sagsolhareket");
  w.frames(100);
  m.setActive(false);
  Vec3 at = m.position();
  float counter = floatField(mover, "tekrarr");
  EXPECT_EQ(counter, 100);
  w.frames(50);
  EXPECT_EQ(m.position(), at);
  EXPECT_EQ(floatField(mover, "tekrarr"), counter);
  m.setActive(true);
  w.frames(260);
  // The first leg still lasts 299 active calls: 100 before the pause, 199 after it.
  ASSERT_EQ(probe.samples.size(), 361u);
  int firstLeg = 0;
  for (std::size_t i = 1; i < probe.samples.size(); ++i) {
    if (probe.samples[i].pos.x > probe.samples[i - 1].pos.x) break;
    ++firstLeg;
  }
  EXPECT_EQ(firstLeg, 299);
}

// --- Pointer followers -----------------------------------------------------------------------

TEST(Movers, PointerFollowersStandUnderThePointer) {
  // Camera at (1, 2, 3) turned 90 degrees about Y: it looks along +X, its right is -Z. With a
  // vertical field of view of 60 degrees the top edge of the screen is tan 30 up per unit ahead.
  const float t = std::tan(30 * kDegToRad);
  const float a = 720.0f / 1280.0f;  // aspect
  struct Case {
    const char* cls;
    const char* fields;
    float depth;  // in front of the camera
    bool held;
    float x, y;  // pointer
    int screenW, screenH;
    Vec3 want;
  };
  const Case cases[] = {
      // constructed distance, centre, not pressed
      {"hareket", "{}", 1, false, 360, 640, 720, 1280, {2, 2, 3}},
      // distance from the level data, top left, pressed
      {"hareket", R"({"distance": 5})", 5, true, 0, 0, 720, 1280, {6, 2 + 5 * t, 3 + 5 * t * a}},
      // fixed depth 19, top left
      {"takkıp", "{}", 19, true, 0, 0, 720, 1280, {20, 2 + 19 * t, 3 + 19 * t * a}},
      // square screen, bottom right
      {"takkıp", "{}", 19, false, 1000, 1000, 1000, 1000, {20, 2 - 19 * t, 3 - 19 * t}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cls) + " " + c.fields + " at " + std::to_string(c.x) + ", " +
                 std::to_string(c.y));
    World w;
    w.game->setScreenSize(c.screenW, c.screenH);
    // The follower hangs under a moved, turned parent; a second camera comes later in the file.
    ASSERT_TRUE(w.load(std::string(R"({"objects": [
        {"name": "holder", "position": [7, 7, 7], "rotation": [0, 45, 0],
         "children": [{"name": "f", "behaviours": [{"class": ")") +
                       c.cls + R"(", "fields": )" + c.fields + R"(}]}]},
        {"name": "camera", "position": [1, 2, 3], "rotation": [0, 90, 0], "camera": {"fov": 60}},
        {"name": "other", "position": [50, 0, 0], "camera": {"fov": 90}}]})"));
    w.game->setPointerInput(c.held, c.x, c.y);
    w.frames(1);
    Vec3 p = w.obj("holder/f").position();
    EXPECT_NEAR(p.x, c.want.x, 1e-4f);
    EXPECT_NEAR(p.y, c.want.y, 1e-4f);
    EXPECT_NEAR(p.z, c.want.z, 1e-4f);
    // It keeps following as the pointer moves.
    w.game->setPointerInput(c.held, float(c.screenW) / 2, float(c.screenH) / 2);
    w.frames(1);
    p = w.obj("holder/f").position();
    EXPECT_NEAR(p.x, 1 + c.depth, 1e-4f);
    EXPECT_NEAR(p.y, 2, 1e-4f);
    EXPECT_NEAR(p.z, 3, 1e-4f);
  }
}

TEST(Movers, PointerFollowerWithoutCameraStaysPut) {
  World w;
  ASSERT_TRUE(w.load(R"({"objects": [{"name": "f", "position": [1, 2, 3],
      "behaviours": [{"class": "hareket"}]}]})"));
  w.game->setPointerInput(true, 10, 10);
  w.frames(3);
  EXPECT_EQ(w.obj("f").position(), Vec3(1, 2, 3));
  EXPECT_EQ(w.logCount("hareket on f: no camera in the scene"), 1);
}

// --- In the physics --------------------------------------------------------------------------

TEST(Movers, KinematicBoardPushesABall) {
  // A kinematic wall moving towards -X (solsagjharelet's first leg, 299 physics steps of
  // 0.9 x 0.02) meets a ball resting on a static floor 1.25 units in front of it.
  World w;
  ASSERT_TRUE(w.load(R"({"objects": [
      {"name": "floor", "position": [0, -0.5, 0], "scale": [40, 1, 10], "shape": {"box": {}}},
      {"name": "ball", "position": [0, 0.5, 0], "shape": {"sphere": {"radius": 0.5}},
       "body": {"mass": 1}},
      {"name": "board", "position": [2, 1, 0], "scale": [0.5, 2, 4], "shape": {"box": {}},
       "body": {"kinematic": true}, "behaviours": [{"class": "solsagjharelet"}]}]})"));
  w.frames(299, 50);
  Object& board = w.obj("board");
  Object& ball = w.obj("ball");
  EXPECT_NEAR(board.position().x, 2 - 299 * 0.9f * 0.02f, 1e-3f);
  float face = board.position().x - 0.25f;
  EXPECT_LT(ball.position().x, face - 0.45f) << "the ball is in front of the board";
  EXPECT_LT(ball.position().x, -2.5f) << "the ball was pushed";
  EXPECT_NEAR(ball.position().y, 0.5f, 0.05f);
}

}  // namespace
}  // namespace bc::test
