// SPDX-License-Identifier: GPL-3.0-or-later
// Landed-ball handlers on small scenes where balls really fall, rest, get hit and move: the pin
// holds, the hit frees the ball in X and Y only, the ground lifts every constraint, and the mass a
// rest gives changes how far a hit sends the ball.
#include "play/landed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/game.h"
#include "engine/object.h"
#include "play/landed_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

constexpr double kFps = 50;  // one physics step per frame at time scale 1
constexpr float kSlopeTop = 30;
constexpr float kLowerTop = 17;
constexpr float kTilt = 20;  // degrees; the slope runs down towards -X

const Color kBlack{0, 0, 0, 1};

// The slope's top face at x = 0 is at kSlopeTop.
json slope(std::string_view name, float x) {
  return ledge(name, x, kSlopeTop, 0, {6, 0.5f, 3}, kTilt);
}

// A ball resting on the slope would lie here: centre one radius above the face, along its normal.
float slopeRestY() {
  return kSlopeTop + kBallRadius / std::cos(kTilt * 3.14159265f / 180);
}

// The slope with `member` on birincitop, a wide flat ledge below its lower end, the ground.
json slopeScene(std::string_view member, std::vector<json> extra) {
  json floor = staticBox("floor", {0, -0.25f, 0}, {200, 0.5f, 200});
  floor["tag"] = "yer";
  json objects = holders();
  for (json o : {floor, slope("slope", 0), ledge("lower", -10, kLowerTop, 0, {16, 0.5f, 6}),
                 handlerBall("birincitop", member, 0, 0, slopeRestY() - kBallRadius, 0.05f)})
    objects.push_back(o);
  for (auto& e : extra) objects.push_back(e);
  return {{"objects", objects}};
}

// An inactive ball that drops onto birincitop from `height` above its top, off centre by (dx, dz).
json dropper(std::string_view name, float dx, float dz, float height,
             std::string_view tag = "toplar") {
  return ball(name, dx, dz, slopeRestY() + kBallRadius, height, false, 0, tag);
}

struct Carrier {
  explicit Carrier(World& w)
      : o(w.obj("birincitop")),
        handler(*o.find<play::LandedBallHandler>()),
        probe(*o.find<ContactProbe>()) {}
  bool touched(std::string_view other) const { return !probe.of(other).empty(); }
  Object& o;
  play::LandedBallHandler& handler;
  ContactProbe& probe;
};

int carpiyor(const World& w) {
  return w.logCount("carpıyor");
}

// Runs frames until `done`, checking that the ball's position (or only its depth) never changes.
void holdsWhile(World& w, Object& o, bool depthOnly, const std::function<bool()>& done, int limit) {
  Vec3 at = o.position();
  for (int i = 0; i < limit && !done(); ++i) {
    w.frames(1, kFps);
    Vec3 now = o.position();
    if (depthOnly) {
      ASSERT_EQ(now.z, at.z) << "frame " << i;
    } else {
      ASSERT_EQ(now.x, at.x) << "frame " << i;
      ASSERT_EQ(now.y, at.y) << "frame " << i;
      ASSERT_EQ(now.z, at.z) << "frame " << i;
    }
  }
  EXPECT_TRUE(done()) << "gave up after " << limit << " frames";
}

// birincitop (toptespitikitop) settles on the slope and is pinned there. Balls roll past it and a
// tagged ball lands right on it: only ikincitop counts as a hit, so it does not move at all. Then
// ikincitop hits it off centre in depth: it rolls down the slope, its depth held through every
// collision, lands on the lower ledge (no new pin, still under deneme, mass from the new height)
// and rolls off onto the ground, which lifts the constraints.
TEST(LandedBall, APinnedBallHoldsUntilItsBallHitsItThenKeepsItsDepthUntilTheGround) {
  json neighbour = ball("neighbour", 0.8f, 1.0f, kSlopeTop + 0.6f, 0.2f, false);
  json control = ball("control", 20, 0, kSlopeTop, 0.05f);
  World w(registerTestClasses);
  ASSERT_TRUE(w.load(slopeScene("toptespitikitop", {slope("controlslope", 20), control, neighbour,
                                                    dropper("ucuncutop", 0, 0, 0.6f),
                                                    dropper("ikincitop", 0.05f, 0.3f, 0.6f)})
                         .dump()));
  Carrier c(w);
  runUntil(
      w, [&] { return c.handler.durursa; }, 100, kFps);
  EXPECT_EQ(c.o.body->constraints(), unsigned(kFreezePos));
  EXPECT_EQ(c.o.path(), "toppp/birincitop");
  EXPECT_EQ(c.o.body->mass(), 40.0f);
  EXPECT_FALSE(c.o.trail->visible);
  float controlStart = w.obj("control").position().x;

  w.obj("neighbour").setActive(true);
  w.obj("ucuncutop").setActive(true);
  holdsWhile(
      w, c.o, false, [&] { return w.obj("neighbour").position().x < -3; }, 300);
  EXPECT_TRUE(c.touched("ucuncutop"));
  EXPECT_FALSE(c.touched("neighbour"));
  EXPECT_FALSE(c.handler.durmazsa);
  EXPECT_EQ(carpiyor(w), 0);
  EXPECT_LT(w.obj("control").position().x, controlStart - 2);  // unpinned, the slope rolls it

  w.obj("ikincitop").setActive(true);
  runUntil(
      w, [&] { return c.touched("ikincitop"); }, 100, kFps);
  EXPECT_EQ(carpiyor(w), 1);
  EXPECT_TRUE(c.handler.durmazsa);
  EXPECT_EQ(c.o.body->constraints(), unsigned(kFreezePosZ));
  EXPECT_EQ(c.o.path(), "deneme/birincitop");
  EXPECT_EQ(c.o.render->material->color, kBlack);
  c.o.trail->visible = true;

  float y0 = c.o.position().y;
  holdsWhile(
      w, c.o, true, [&] { return c.touched("lower"); }, 400);
  EXPECT_LT(c.o.position().y, y0 - 10);
  EXPECT_EQ(c.o.body->constraints(), unsigned(kFreezePosZ));
  EXPECT_EQ(c.o.path(), "deneme/birincitop");
  EXPECT_FALSE(c.o.trail->visible);
  EXPECT_EQ(c.o.body->mass(), 80.0f);

  holdsWhile(
      w, c.o, true, [&] { return c.touched("floor"); }, 1500);
  EXPECT_EQ(c.o.body->constraints(), unsigned(kFreezeNone));
  // Only ikincitop ever counted as a hit, once per touch.
  EXPECT_EQ(carpiyor(w), int(c.probe.of("ikincitop").size()));
  EXPECT_TRUE(c.handler.durursa);
}

// A ground object ("yer") landing on the pinned ball lifts its pin: it rolls down and falls. The
// ledge below does not pin it again, but it goes back under toppp and is weighted anew.
TEST(LandedBall, AGroundContactLiftsThePinAndALaterRestDoesNotPinAgain) {
  World w(registerTestClasses);
  ASSERT_TRUE(w.load(slopeScene("toptespituctop", {dropper("clod", 0.1f, 0, 0.6f, "yer")}).dump()));
  Carrier c(w);
  runUntil(
      w, [&] { return c.handler.durursa; }, 100, kFps);
  w.frames(3, kFps);
  Vec3 pinned = c.o.position();
  EXPECT_EQ(c.o.body->mass(), 40.0f);

  w.obj("clod").setActive(true);
  runUntil(
      w, [&] { return c.touched("clod"); }, 100, kFps);
  EXPECT_EQ(c.o.body->constraints(), unsigned(kFreezeNone));
  EXPECT_TRUE(c.handler.durursa);
  EXPECT_FALSE(c.handler.durmazsa);
  c.o.trail->visible = true;

  runUntil(
      w, [&] { return c.touched("lower"); }, 400, kFps);
  EXPECT_LT(c.o.position().y, pinned.y - 10);
  EXPECT_EQ(c.o.body->constraints(), unsigned(kFreezeNone));
  EXPECT_EQ(c.o.path(), "toppp/birincitop");
  EXPECT_EQ(c.o.body->mass(), 80.0f);
  EXPECT_FALSE(c.o.trail->visible);
  EXPECT_EQ(carpiyor(w), 0);
}

// Balls fall onto ledges at nine heights and rest there for real; each gets its rung's mass.
TEST(LandedBall, RealRestsAreWeightedByTheirHeight) {
  struct Case {
    float ledgeTop;
    float mass;
  };
  const Case cases[] = {{10, 1},  {17, 80}, {21, 70}, {24, 60}, {27, 50},
                        {30, 40}, {34, 30}, {38, 20}, {45, 10}};
  json objects = holders();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    float x = float(i) * 5;
    std::string n = std::to_string(i);
    objects.push_back(ledge("ledge" + n, x, cases[i].ledgeTop, 0));
    objects.push_back(handlerBall("ball" + n, "toptespituctop", x, 0, cases[i].ledgeTop, 0.3f));
  }
  World w(registerTestClasses);
  ASSERT_TRUE(w.load(json{{"objects", objects}}.dump()));
  w.frames(60, kFps);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Object& b = w.obj("toppp/ball" + std::to_string(i));
    SCOPED_TRACE(testing::Message() << "resting at " << b.position().y);
    EXPECT_NEAR(b.position().y, cases[i].ledgeTop + kBallRadius, 0.05f);
    EXPECT_EQ(b.body->mass(), cases[i].mass);
  }
}

// The ladder's boundaries, read from a `top` placed at an exact height while the ball itself
// rests on a ledge.
TEST(LandedBall, TheLadderTestsEachHeightStrictlyInSinglePrecision) {
  auto above = [](float y) { return std::nextafter(y, std::numeric_limits<float>::infinity()); };
  struct Case {
    const char* member;
    float y;
    float mass;
  };
  const Case cases[] = {
      {"toptespitbestop", 15.6f, 1},      {"toptespitbestop", above(15.6f), 80},
      {"toptespitbestop", 20, 80},        {"toptespitbestop", above(20), 70},
      {"toptespitbestop", 23, 70},        {"toptespitbestop", 26, 60},
      {"toptespitbestop", 29, 50},        {"toptespitbestop", 33, 40},
      {"toptespitbestop", 37, 30},        {"toptespitbestop", 39, 20},
      {"toptespitbestop", above(39), 10}, {"toptespitbestop", 5000, 10},
      {"toptespitbestop", -3, 1},         {"toptespitondorttop", 15.6f, 50},
      {"toptespitondorttop", 5000, 50},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.member << " at " << k.y);
    json mark = marker("mark", true);
    mark["position"] = {3, k.y, 0};
    mark["trail"] = json::object();
    json objects = holders();
    for (json o : {mark, ledge("ledge", 0, 2, 0),
                   handlerBall("carrier", k.member, 0, 0, 2, 0.05f, {{"top", "mark"}})})
      objects.push_back(o);
    World w(registerTestClasses);
    ASSERT_TRUE(w.load(json{{"objects", objects}}.dump()));
    auto& handler = *w.obj("carrier").find<play::LandedBallHandler>();
    runUntil(
        w, [&] { return handler.durursa; }, 100, kFps);
    EXPECT_EQ(w.obj("toppp/mark").position().y, k.y);
    EXPECT_EQ(w.obj("carrier").body->mass(), k.mass);
  }
}

// The same hit sends a ball weighted 10 much further than one weighted 50.
TEST(LandedBall, ALighterBallFliesFurtherFromTheSameHit) {
  constexpr float kTop = 40;
  auto push = [&](const char* member) {
    json objects = holders();
    objects.push_back(ledge("ledge", 0, kTop, 0, {30, 0.5f, 3}));
    objects.push_back(handlerBall("carrier", member, 0, 0, kTop, 0.05f));
    // One ball frees it, landing off centre in depth only; the other is thrown along X.
    objects.push_back(ball("freer", 0, 0.35f, kTop + 2 * kBallRadius, 0.5f, false));
    objects.push_back(ball("thrown", -4, 0, kTop, 0, false));
    World w(registerTestClasses);
    EXPECT_TRUE(w.load(json{{"objects", objects}}.dump()));
    Object& carrier = w.obj("carrier");
    auto& handler = *carrier.find<play::LandedBallHandler>();
    auto& probe = *carrier.find<ContactProbe>();
    runUntil(
        w, [&] { return handler.durursa; }, 100, kFps);
    w.frames(3, kFps);
    w.obj("freer").setActive(true);
    runUntil(
        w, [&] { return handler.durmazsa; }, 100, kFps);
    w.frames(20, kFps);
    float x0 = carrier.position().x;
    EXPECT_NEAR(x0, 0, 1e-3f);
    w.obj("thrown").setActive(true);
    w.obj("thrown").body->setVelocity({8, 0, 0});
    runUntil(
        w, [&] { return !probe.of("thrown").empty(); }, 100, kFps);
    w.frames(50, kFps);
    EXPECT_EQ(carrier.body->constraints(), unsigned(kFreezePosZ));
    return std::pair{carrier.body->mass(), carrier.position().x - x0};
  };
  auto [lightMass, light] = push("toptespitonuctop");
  auto [heavyMass, heavy] = push("toptespitondorttop");
  EXPECT_EQ(lightMass, 10.0f);
  EXPECT_EQ(heavyMass, 50.0f);
  EXPECT_GT(heavy, 0.01f);
  EXPECT_GT(light, 3 * heavy);
}

// A carrier with `member` settles on a flat ledge; a ball named `hitter` waits switched off above
// it. `change` edits the carrier or adds objects before the scene loads.
class FlatLedge {
 public:
  FlatLedge(std::string_view member, json carrierFields, std::string_view hitter,
            std::string_view hitterTag = "toplar",
            const std::function<void(json& carrier, json& objects)>& change = {})
      : w(registerTestClasses), hitter_(hitter) {
    json objects = holders();
    objects.push_back(ledge("ledge", 0, kLowerTop, 0));
    objects.push_back(
        ball(hitter, 0.1f, 0, kLowerTop + 2 * kBallRadius, 1.0f, false, 0, hitterTag));
    json c = handlerBall("carrier", member, 0, 0, kLowerTop, 0.05f, carrierFields);
    if (change) change(c, objects);
    objects.push_back(c);
    json scene = {{"objects", objects}, {"materials", {{"paint", {{"color", "#3c7de8"}}}}}};
    EXPECT_TRUE(w.load(scene.dump()));
    carrier = &w.obj("carrier");
    handler = carrier->find<play::LandedBallHandler>();
  }
  void rest() {
    runUntil(
        w, [&] { return handler->durursa; }, 100, kFps);
  }
  void hit() {
    w.obj(hitter_).setActive(true);
    runUntil(
        w, [&] { return handler->durmazsa; }, 100, kFps);
  }

  World w;
  Object* carrier = nullptr;
  play::LandedBallHandler* handler = nullptr;

 private:
  std::string hitter_;
};

// One contact runs every test that matches, in order: a ground object named after the member's
// ball hits first, then lifts the constraints the hit left.
TEST(LandedBall, TheTestsOfOneContactRunInOrder) {
  FlatLedge f("toptespituctop", json::object(), "ucuncutop", "yer");
  f.rest();
  f.hit();
  EXPECT_EQ(f.carrier->body->constraints(), unsigned(kFreezeNone));
  EXPECT_EQ(carpiyor(f.w), 1);
  EXPECT_EQ(f.carrier->path(), "deneme/carrier");
}

// The hit blackens the ball's own copy of a material it shares with another ball.
TEST(LandedBall, AHitBlackensOnlyTheHitBall) {
  FlatLedge f("toptespituctop", json::object(), "birincitop", "toplar",
              [](json& carrier, json& objects) {
                json twin = trailBall("twin", 10, 0, kLowerTop, 0.05f);
                carrier["render"] = twin["render"] = {{"material", "paint"}};
                objects.push_back(twin);
              });
  Color paint = f.w.obj("twin").render->material->color;
  f.rest();
  f.hit();
  EXPECT_EQ(f.carrier->render->material->color, kBlack);
  EXPECT_EQ(f.w.obj("twin").render->material->color, paint);
  EXPECT_NE(paint, kBlack);
}

// A missing holder or ball reference is logged once; the steps that do not need it still run.
TEST(LandedBall, UnsetReferencesSkipOnlyTheStepsThatNeedThem) {
  struct Case {
    const char* member;
    const char* unset;
    const char* parentAfterRest;
    const char* parentAfterHit;
    float mass;
    const char* loggedAt;  // where the ball was when the missing reference was needed
  };
  const Case cases[] = {
      {"toptespituctop", "top", "", "", 1, "carrier"},
      {"toptespitondorttop", "top", "", "", 50, "carrier"},
      {"toptespituctop", "toppp", "", "deneme/", 80, "carrier"},
      {"toptespituctop", "deneme", "toppp/", "toppp/", 80, "toppp/carrier"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.member << " without " << k.unset);
    FlatLedge f(k.member, {{k.unset, nullptr}}, "birincitop");
    Object& carrier = *f.carrier;
    f.rest();
    EXPECT_EQ(carrier.path(), std::string(k.parentAfterRest) + "carrier");
    EXPECT_EQ(carrier.body->constraints(), unsigned(kFreezePos));
    EXPECT_EQ(carrier.body->mass(), k.mass);
    EXPECT_EQ(carrier.trail->visible, std::string(k.unset) == "top");
    f.hit();
    EXPECT_EQ(carrier.path(), std::string(k.parentAfterHit) + "carrier");
    EXPECT_EQ(carrier.body->constraints(), unsigned(kFreezePosZ));
    EXPECT_EQ(carrier.render->material->color, kBlack);
    EXPECT_EQ(carpiyor(f.w), 1);
    std::string line = std::string(k.member) + " on " + k.loggedAt + ": " + k.unset + " is not set";
    EXPECT_EQ(f.w.logCount(line), 1);
    EXPECT_EQ(f.w.logs.size(), 2u);
  }
}

}  // namespace
}  // namespace bc::test
