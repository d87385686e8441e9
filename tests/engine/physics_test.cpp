// SPDX-License-Identifier: GPL-3.0-or-later
// Physics on Bullet as the game uses it: freezes, kinematic switching, impulses, rays, and the
// same input giving the same result, also with several games on several threads.
#include "engine/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

constexpr const char* kSliding = R"({ "objects": [
  { "name": "floor", "scale": [40, 1, 40], "shape": { "box": {} }, "render": {} },
  { "name": "ball", "position": [0, 1.0, 0], "shape": { "sphere": { "radius": 0.5 } },
    "body": { "mass": 2 } } ] })";

TEST(Physics, FrozenAxesReallyStopMotion) {
  struct Case {
    unsigned freeze;
    Vec3 impulse;
    bool xMoves, yMoves, zMoves;
  };
  for (Case c : {Case{kFreezePosX, {10, 0, 10}, false, false, true},
                 Case{kFreezePosZ, {10, 0, 10}, true, false, false},
                 Case{kFreezePosY, {0, 10, 0}, false, false, false},
                 Case{kFreezeNone, {0, 10, 0}, false, true, false}}) {
    test::World w;
    w.load(kSliding);
    w.frames(10);
    Object& ball = w.obj("ball");
    Vec3 start = ball.position();
    // Moving first, then frozen: the freeze must also stop the motion already under way.
    ball.body->addImpulse(c.impulse);
    ball.body->setConstraints(c.freeze);
    w.frames(20);
    Vec3 d = ball.position() - start;
    EXPECT_EQ(std::fabs(d.x) > 0.05f, c.xMoves) << c.freeze;
    EXPECT_EQ(std::fabs(d.y) > 0.05f, c.yMoves) << c.freeze;
    EXPECT_EQ(std::fabs(d.z) > 0.05f, c.zMoves) << c.freeze;
  }
}

TEST(Physics, KinematicBallWaitsUntilSwitchedDynamicThenFlies) {
  test::World w;
  w.load(R"({ "objects": [
    { "name": "ball", "position": [0, 5, 0], "shape": { "sphere": { "radius": 0.2 } },
      "body": { "mass": 0.5, "kinematic": true } } ] })");
  w.frames(30);
  Object& ball = w.obj("ball");
  EXPECT_EQ(ball.position(), Vec3(0, 5, 0));
  ball.body->addImpulse({0, 0, 10});  // ignored while kinematic
  w.frames(1);
  EXPECT_EQ(ball.position(), Vec3(0, 5, 0));
  ball.body->setKinematic(false);
  ball.body->addImpulse({0, 0, 10});
  EXPECT_NEAR(ball.body->velocity().z, 10 / 0.5f, 1e-4);
  w.frames(10);
  EXPECT_GT(ball.position().z, 1.0f);
  EXPECT_LT(ball.position().y, 5.0f);
}

TEST(Physics, KinematicAndStaticBodiesFollowTheirTransform) {
  test::World w;
  w.load(R"({ "objects": [
    { "name": "board", "position": [0, 0, 0], "scale": [4, 0.2, 4], "shape": { "box": {} } },
    { "name": "ball", "position": [0, 3, 0], "shape": { "sphere": { "radius": 0.3 } },
      "body": { "mass": 1 } } ] })");
  w.frames(120);
  float rest = w.obj("ball").position().y;
  EXPECT_NEAR(rest, 0.4f, 0.05f);
  w.obj("board").translate({0, -1, 0});
  w.frames(120);
  EXPECT_NEAR(w.obj("ball").position().y, rest - 1, 0.05f);
}

TEST(Physics, RayFindsTheNearestColliderAndMissesEmptySky) {
  test::World w;
  w.load(R"({ "objects": [
    { "name": "near", "position": [0, 0, 5], "shape": { "box": {} } },
    { "name": "far", "position": [0, 0, 10], "scale": [5, 5, 1], "shape": { "box": {} } } ] })");
  w.frames(1);
  auto& phys = w.game->scene()->physics();
  auto hit = phys.raycast({0, 0, 0}, {0, 0, 1}, 1e6f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "near");
  EXPECT_NEAR(hit->point.z, 4.5f, 1e-3);
  hit = phys.raycast({2, 0, 0}, {0, 0, 1}, 1e6f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "far");
  EXPECT_FALSE(phys.raycast({0, 0, 0}, {0, 1, 0}, 1e6f));
  EXPECT_FALSE(phys.raycast({0, 0, 0}, {0, 0, 0}, 1e6f));
}

// However large or fast, a ball never passes through a wall as thin as a plane, whatever its
// distance from the wall when a step begins.
TEST(Physics, NoBallTunnelsThroughAThinWall) {
  struct Case {
    float radius, speed, wall;
  };
  const Case cases[] = {
      {0.1f, 200, 0.1f}, {1, 100, 0.2f}, {1, 2000, 0.2f}, {1, 2000, 0.02f},
      {3, 2000, 0.02f},  {0.5f, 500, 0}, {2, 100, 0.2f},
  };
  for (const Case& c : cases) {
    int through = 0;
    for (int start = 0; start < 20; ++start) {
      test::World w;
      std::string z = std::to_string(-c.radius - start * 0.37f);
      std::string wall = c.wall > 0 ? R"("scale": [40, 40, )" + std::to_string(c.wall) +
                                          R"(], "shape": { "box": {} })"
                                    : R"("rotation": [-90, 0, 0], "scale": [4, 1, 4],
                                         "shape": { "plane": {} })";
      w.load(R"({ "gravity": [0, 0, 0], "objects": [
        { "name": "wall", "position": [0, 0, 10], )" +
             wall + R"( },
        { "name": "ball", "position": [0, 0, )" +
             z + R"(], "shape": { "sphere": { "radius": )" + std::to_string(c.radius) +
             R"( } }, "body": { "mass": 1 } } ] })");
      w.frames(1);
      w.obj("ball").body->setVelocity({0, 0, c.speed});
      w.frames(40);
      through += w.obj("ball").position().z > 10;
    }
    EXPECT_EQ(through, 0) << through << " of 20: radius " << c.radius << " at " << c.speed
                          << " units/s through " << c.wall;
  }
}

// A fast ball meeting a springy pad comes back with the pair's restitution wherever a step finds
// it: Bullet's predicted contact for a fast body has no bounce, so some starting distances used
// to stop it dead. A pair that barely bounces keeps the prediction and stays dead.
TEST(Physics, AFastBallBouncesOffASpringyPadAlikeAtEveryStepPhase) {
  struct Case {
    float ball, pad;    // restitutions
    float least, most;  // of the speed it comes back with, as a share of the speed it came in
  };
  for (Case c : {Case{0.9f, 1, 0.8f, 0.95f}, Case{0.1f, 0, 0, 0.05f}}) {
    float least = 2, most = -1;
    for (int start = 0; start < 20; ++start) {
      test::World w;
      w.load(R"({ "gravity": [0, 0, 0], "objects": [
        { "name": "pad", "scale": [10, 0.3, 10], "shape": { "box": {}, "bounce": )" +
             std::to_string(c.pad) + R"( } },
        { "name": "ball", "position": [0, )" +
             std::to_string(2 + start * 0.021f) +
             R"(, 0], "shape": { "sphere": { "radius": 0.35 }, "bounce": )" +
             std::to_string(c.ball) + R"( }, "body": { "mass": 1 } } ] })");
      w.frames(1);
      w.obj("ball").body->setVelocity({0, -20, 0});
      w.frames(30);
      float back = w.obj("ball").body->velocity().y / 20;
      least = std::min(least, back);
      most = std::max(most, back);
    }
    EXPECT_GE(least, c.least) << "restitutions " << c.ball << " and " << c.pad;
    EXPECT_LE(most, c.most) << "restitutions " << c.ball << " and " << c.pad;
  }
}

// A world dropped while fast balls have predicted contacts standing frees them all, those its
// tiny pools had no room for included: the sanitizer build's leak check fails this test otherwise.
TEST(Physics, AWorldDroppedMidFlightLeavesNoPredictedContactBehind) {
  GameOptions o = test::World::defaults();
  o.bullet.collisionPoolSize = 2;
  o.bullet.pooledCollisionKits = false;
  test::World w({}, o);
  std::string balls;
  for (int i = 0; i < 8; ++i)
    balls += R"(, { "name": "b)" + std::to_string(i) + R"(", "position": [)" +
             std::to_string(i * 1.5f - 6) +
             R"(, 1, 0], "shape": { "sphere": { "radius": 0.2 } }, "body": { "mass": 1 } })";
  w.load(R"({ "gravity": [0, 0, 0], "objects": [
    { "name": "pad", "scale": [20, 0.3, 20], "shape": { "box": {} } })" +
         balls + "] }");
  w.frames(1);
  for (int i = 0; i < 8; ++i) w.obj("b" + std::to_string(i)).body->setVelocity({0, -40, 0});
  w.frames(1);
  // Still in flight, each within a step of the pad: its contact is only predicted yet.
  for (int i = 0; i < 8; ++i) EXPECT_GT(w.obj("b" + std::to_string(i)).position().y, 0.15f);
  w.game.reset();
}

// Values the loader takes (a tiny mass, an enormous gravity) must not turn a body into NaN: it
// goes back to where it was, stays there, and the log names it once.
TEST(Physics, ABodyThatBlowsUpIsPutBackFrozenAndNamedOnce) {
  struct Case {
    const char* what;
    std::string gravity, mass;
    bool heavyBlowsUp;
  };
  const Case cases[] = {
      {"tiny mass", "[0, -9.81, 0]", "1e-38", false},
      {"enormous gravity", "[0, -1e38, 0]", "1", true},
      {"enormous sideways gravity", "[1e38, 1e38, 0]", "1", true},
  };
  const std::string says =
      ": position or velocity is no longer a finite number; put back "
      "where it was and frozen";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::World w;
    w.load(R"({ "gravity": )" + c.gravity + R"(, "objects": [
      { "name": "floor", "scale": [20, 1, 20], "shape": { "box": {} } },
      { "name": "ball", "position": [0, 0.8, 0], "shape": { "sphere": { "radius": 0.5 } },
        "body": { "mass": )" +
           c.mass + R"( } },
      { "name": "heavy", "position": [3, 1, 0], "shape": { "box": {} },
        "body": { "mass": 1 } } ] })");
    w.frames(120);
    for (auto [name, start, blows] : {std::tuple{"ball", Vec3(0, 0.8f, 0), true},
                                      std::tuple{"heavy", Vec3(3, 1, 0), c.heavyBlowsUp}}) {
      Object& o = w.obj(name);
      EXPECT_TRUE(o.position().finite() && o.body->velocity().finite()) << name;
      EXPECT_LT((o.position() - start).length(), 0.6f) << name;
      EXPECT_EQ(w.logCount(name + says), blows ? 1 : 0) << name;
    }
    EXPECT_EQ(w.logs.size(), c.heavyBlowsUp ? 2u : 1u);
  }
}

// Bullet stops simulating a body whose box grows past 10^6 units in one step, far below the
// engine's own limit: such a body must be caught like one that turns non-finite, put back, named
// once, and never left with a velocity the dump cannot write.
TEST(Physics, ABodyTooFastForBulletIsPutBackFrozenAndNamedOnce) {
  struct Case {
    const char* what;
    std::string mass;
    Vec3 velocity, impulse;
  };
  const Case cases[] = {
      {"shot at 1e8 units a second", "1", {0, 0, 1e8f}, {}},
      {"shot sideways at 1e9 units a second", "1", {1e9f, 0, 0}, {}},
      {"tiny mass given a tiny impulse", "1e-38", {}, {0, 0, 1e-29f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::World w;
    w.load(R"({ "objects": [
      { "name": "floor", "scale": [20, 1, 20], "shape": { "box": {} } },
      { "name": "ball", "position": [0, 0.8, 0], "shape": { "sphere": { "radius": 0.5 } },
        "body": { "mass": )" +
           c.mass + R"( } } ] })");
    w.frames(5);
    Object& ball = w.obj("ball");
    Vec3 start = ball.position();
    if (c.velocity.length() > 0) ball.body->setVelocity(c.velocity);
    if (c.impulse.length() > 0) ball.body->addImpulse(c.impulse);
    w.frames(60);
    EXPECT_TRUE(ball.position().finite() && ball.body->velocity().finite());
    EXPECT_LT(ball.body->velocity().length(), 1.0f);
    EXPECT_LT((ball.position() - start).length(), 0.6f);
    EXPECT_EQ(w.logs.size(), 1u);
    for (const std::string& line : w.logs) {
      EXPECT_EQ(line.rfind("ball: ", 0), 0u) << line;
      EXPECT_NE(line.find("put back where it was and frozen"), std::string::npos) << line;
    }
    std::string text = dumpGame(*w.game).dump();
    auto at = text.find(R"("name":"ball")");
    auto body = text.rfind(R"("body":)", at);
    EXPECT_TRUE(at != std::string::npos && body != std::string::npos);
    if (body < at) {
      EXPECT_EQ(text.substr(body, at - body).find("null"), std::string::npos) << text.substr(body);
    }
  }
}

TEST(Physics, InactiveObjectsHaveNoBodyInTheWorld) {
  test::World w;
  w.load(R"({ "objects": [
    { "name": "floor", "scale": [10, 1, 10], "shape": { "box": {} } },
    { "name": "ball", "active": false, "position": [0, 3, 0], "shape": { "sphere": {} },
      "body": { "mass": 1 } } ] })");
  w.frames(60);
  EXPECT_EQ(w.obj("ball").position(), Vec3(0, 3, 0));
  w.obj("ball").setActive(true);
  w.frames(60);
  EXPECT_LT(w.obj("ball").position().y, 1.1f);
}

// Counts the begin-contact events of its object.
class Touches : public Behaviour {
 public:
  void onContact(Object&) override { ++count; }
  int count = 0;
};

void registerTouches(Registry& r) {
  r.add<Touches>("touches");
}

std::string boxAndBall(float top, float drop) {
  nlohmann::json scene = {{"objects",
                           {{{"name", "box"},
                             {"position", {0, top - 0.5f, 0}},
                             {"shape", {{"box", nlohmann::json::object()}}}},
                            {{"name", "ball"},
                             {"position", {0, top + 0.4f + drop, 0}},
                             {"shape", {{"sphere", {{"radius", 0.4f}}}}},
                             {"body", {{"mass", 1}}},
                             {"behaviours", {{{"class", "touches"}}}}}}}};
  return scene.dump();
}

// However gently a ball comes down, and at whatever height, it begins to touch once and then
// stays touching, through sleeping and waking.
TEST(Physics, ABallSetDownGentlyTouchesOnceAtAnyHeight) {
  for (float top : {0.5f, 2.0f, 17.0f, 40.0f, 90.0f}) {
    for (float drop : {0.0f, 0.001f, 0.05f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "surface at " << top << ", dropped " << drop);
      test::World w(registerTouches);
      ASSERT_TRUE(w.load(boxAndBall(top, drop)));
      w.frames(300);
      EXPECT_EQ(w.obj("ball").find<Touches>()->count, 1);
      EXPECT_NEAR(w.obj("ball").position().y, top + 0.4f, 2 * kRestingDepth);
      // Asleep by now; woken, it rolls on without touching anew.
      EXPECT_EQ(w.game->scene()->physics().awakeCount(), 0);
      w.obj("ball").body->setVelocity({0.2f, 0, 0});
      w.frames(30);
      EXPECT_EQ(w.obj("ball").find<Touches>()->count, 1);
      EXPECT_GT(w.obj("ball").position().x, 0.05f);
    }
  }
}

// A new mass takes effect in place: the resting contact goes on (no second begin), and the ball
// still falls like any other once its support is gone.
TEST(Physics, ANewMassKeepsTheContactAndTheFall) {
  test::World w(registerTouches);
  ASSERT_TRUE(w.load(boxAndBall(3, 0.05f)));
  w.frames(30);
  Object& ball = w.obj("ball");
  ASSERT_EQ(ball.find<Touches>()->count, 1);
  float rest = ball.position().y;
  ball.body->setMass(80);
  w.frames(30);
  EXPECT_EQ(ball.find<Touches>()->count, 1);
  EXPECT_NEAR(ball.position().y, rest, 1e-4f);
  EXPECT_EQ(ball.body->mass(), 80.0f);
  w.obj("box").setActive(false);
  w.frames(30);
  // Half a second of free fall from rest: g t^2 / 2 with the scene's gravity.
  EXPECT_NEAR(rest - ball.position().y, 0.5f * 9.81f * 0.25f, 0.1f);
}

// Resting balls sleep, and whatever moves next to them wakes them: a kinematic pusher sliding in,
// a board taken away or moved down under them.
TEST(Physics, ASleepingBallWakesForWhatMovesNextToIt) {
  constexpr const char* kScene = R"({ "objects": [
    { "name": "floor", "scale": [20, 1, 20], "shape": { "box": {} } },
    { "name": "board", "position": [0, 1.5, 0], "scale": [3, 0.2, 3], "shape": { "box": {} } },
    { "name": "ball", "position": [0, 2.1, 0], "shape": { "sphere": { "radius": 0.5 } },
      "body": { "mass": 1 } },
    { "name": "pusher", "position": [-3, 2.1, 0], "shape": { "box": {} },
      "body": { "kinematic": true } } ] })";
  struct Case {
    const char* what;
    std::function<void(test::World&)> disturb;
    Vec3 moves;  // the direction the ball must go
  };
  auto push = [](test::World& w) { w.obj("pusher").translate({0.05f, 0, 0}, Space::World); };
  for (const Case& c : {
           Case{"a pusher slides in", push, {1, 0, 0}},
           Case{"the board is switched off",
                [](test::World& w) { w.obj("board").setActive(false); },
                {0, -1, 0}},
           Case{"the board is moved down",
                [](test::World& w) {
                  w.obj("board").translate({0, -0.5f, 0});
                },
                {0, -1, 0}},
       }) {
    SCOPED_TRACE(c.what);
    test::World w;
    ASSERT_TRUE(w.load(kScene));
    w.frames(300);
    Object& ball = w.obj("ball");
    ASSERT_EQ(w.game->scene()->physics().awakeCount(), 0) << "the resting ball should sleep";
    Vec3 rest = ball.position();
    for (int i = 0; i < 60; ++i) {
      c.disturb(w);
      w.frames(1);
    }
    EXPECT_GT(dot(ball.position() - rest, c.moves), 0.3f);
  }
}

// Bullet recomputes only awake bodies' bounding boxes: whatever game code moves, sleeping or not,
// or moves while it is switched off, must be found where it went, by rays and by what falls on it.
TEST(Physics, WhatGameCodeMovesIsFoundWhereItWent) {
  for (bool switchedOff : {false, true})
    for (const char* body :
         {"", R"(, "body": { "mass": 1 })", R"(, "body": { "kinematic": true })"}) {
      SCOPED_TRACE(std::string(*body ? body : "static") + (switchedOff ? ", moved while off" : ""));
      test::World w;
      ASSERT_TRUE(w.load(std::string(R"({ "objects": [
      { "name": "floor", "scale": [40, 1, 40], "shape": { "box": {} } },
      { "name": "thing", "position": [0, 1, 0], "shape": { "box": {} })") +
                         body + R"( },
      { "name": "drop", "position": [10, 4, 0], "shape": { "sphere": { "radius": 0.3 } },
        "body": { "kinematic": true } } ] })"));
      w.frames(300);
      auto& phys = w.game->scene()->physics();
      ASSERT_EQ(phys.awakeCount(), 0);
      if (switchedOff) {
        w.obj("thing").setActive(false);
        w.frames(5);
      }
      w.obj("thing").setPosition({10, 1, 0});
      w.obj("thing").setActive(true);
      w.frames(5);
      auto there = phys.raycast({10, 3, 0}, {0, -1, 0}, kNoDistanceLimit);
      ASSERT_TRUE(there);
      EXPECT_EQ(there->object->name(), "thing");
      EXPECT_NEAR(there->point.y, 1.5f, 0.01f);
      auto before = phys.raycast({0, 10, 0}, {0, -1, 0}, kNoDistanceLimit);
      ASSERT_TRUE(before);
      EXPECT_EQ(before->object->name(), "floor");
      w.obj("drop").body->setKinematic(false);
      w.frames(120);
      EXPECT_NEAR(w.obj("drop").position().y, 1.8f, 0.05f) << "the ball lands on it";
    }
}

// With `before`, the scene is loaded over itself that many frames into its play, its balls
// tumbling and touching, so the old world goes with live contacts.
std::vector<Vec3> play(const std::string& scene, int before = 0) {
  test::World w;
  w.loadFile(scene);
  if (before) {
    w.frames(before);
    w.loadFile(scene);
  }
  w.frames(300);
  std::vector<Vec3> out;
  for (auto& o : w.game->scene()->objects()) out.push_back(o->position());
  return out;
}

TEST(Physics, SameSceneSameResultAlsoOnParallelThreads) {
  auto reference = play("tumble.json");
  std::vector<std::vector<Vec3>> results(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { results[i] = play("tumble.json"); });
  for (auto& t : threads) t.join();
  for (auto& r : results) EXPECT_EQ(r, reference);  // bit for bit
  // Worlds reuse the collision machinery of worlds gone before; a reused one changes nothing.
  EXPECT_EQ(play("tumble.json"), reference);
  // A scene loaded over one in play, in the same game, plays as a first load.
  EXPECT_EQ(play("tumble.json", 90), reference);
  // And the balls did move: the test is not vacuous.
  test::World w;
  w.loadFile("tumble.json");
  Vec3 start = w.obj("b1").position();
  EXPECT_GT((reference[w.obj("b1").id()] - start).length(), 1.0f);
}

}  // namespace
}  // namespace bc

namespace bc::test {
namespace {

// A shipped level played with its shipped solution: the final state and the whole trace.
std::string playShipped(int level, const BulletShortcuts& shortcuts) {
  GameOptions o = World::defaults();
  o.bullet = shortcuts;
  World w({}, o);
  std::string text = readBytes(assets::solution(assetsPath(), level)), why;
  auto script = parseScript(text, why);
  auto frames = text.find("# frames: ");
  if (!script || frames == std::string::npos || !w.game->loadScene(level)) {
    ADD_FAILURE() << "level " << level << ": " << why;
    return {};
  }
  runFrames(*w.game, *script, std::stoull(text.substr(frames + 10)), 60);
  std::string out = dumpGame(*w.game).dump();
  for (const std::string& line : w.trace) out += "\n" + line;
  return out;
}

// The shortcuts past plain Bullet that only save work: with any of them off, or all of them,
// shipped levels (movers, piles of sleeping balls, worlds made and dropped) play byte for byte as
// with all on. Boxes for awake bodies only is the one that changes the play (see physics.h).
TEST(BulletShortcuts, EachButTheBoxesLeavesThePlayAsPlainBulletPlaysIt) {
  auto off = [](std::function<void(BulletShortcuts&)> change) {
    BulletShortcuts s;
    change(s);
    return s;
  };
  const std::pair<const char*, BulletShortcuts> settings[] = {
      {"predictions worked out", off([](BulletShortcuts& s) { s.reusePredictions = false; })},
      {"a kit of its own", off([](BulletShortcuts& s) { s.pooledCollisionKits = false; })},
      {"Bullet's pool sizes", off([](BulletShortcuts& s) { s.collisionPoolSize = 4096; })},
      {"pools that overflow onto the heap",
       off([](BulletShortcuts& s) { s.collisionPoolSize = 4; })},
      {"bodies removed alone", off([](BulletShortcuts& s) { s.wholeWorldTeardown = false; })},
      {"plain Bullet but the boxes", off([](BulletShortcuts& s) {
         s = kPlainBullet;
         s.awakeBoxesOnly = true;
       })},
  };
  for (int level : {1, 7, 12, 20, 24}) {
    const std::string all = playShipped(level, {});
    ASSERT_FALSE(all.empty());
    for (const auto& [what, s] : settings)
      EXPECT_TRUE(playShipped(level, s) == all) << "level " << level << ", " << what;
  }
}

}  // namespace
}  // namespace bc::test
