// SPDX-License-Identifier: GPL-3.0-or-later
// One physics step of a level-sized scene (20 balls, 30 static boards, 4 kinematic movers, a few
// behaviours per object) through the engine, with its shortcuts past Bullet and on plain Bullet,
// against bare Bullet stepping the same bodies.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

#include "app/classes.h"
#include "bare_bullet.h"
#include "bench_main.h"
#include "engine/game.h"
#include "engine/scene_file.h"

namespace {

// Each timed iteration runs 300 steps, and with a fixed step of 0.02 that is six seconds of play,
// long enough for the balls to fall from y = 14 and above onto the boards.
constexpr int kBalls = 20, kBoards = 30, kMovers = 4, kSteps = 300;

// The one source of positions for both sides: sceneJson turns it into text for the engine and
// BareWorld reads it directly, so a change here reaches both. It holds no randomness, so each run
// starts from the same scene.
struct Layout {
  struct Box {
    bc::Vec3 pos, rot, scale;
  };
  std::vector<Box> boards, movers;
  std::vector<bc::Vec3> balls;
  Layout() {
    // Six columns by five rows, with depth and tilt varied by index. Board 7 is in column 1, row
    // 1: x = 3 - 7.5 = -4.5, y = 2.5, z = 11, and its tilt is 259 % 50 - 25 = -16 degrees.
    for (int i = 0; i < kBoards; ++i)
      boards.push_back({{float(i % 6) * 3 - 7.5f, float(i / 6) * 2.5f, 10 + float(i % 3)},
                        {0, 0, float((i * 37) % 50) - 25},
                        {2.5f, 0.3f, 3}});
    for (int i = 0; i < kMovers; ++i)
      movers.push_back({{float(i) * 4 - 6, 6, 11}, {0, 0, 0}, {2, 0.3f, 2}});
    for (int i = 0; i < kBalls; ++i)
      balls.push_back({float(i % 5) * 2.8f - 6, 14 + float(i / 5) * 1.3f, 10.5f + 0.3f * (i % 3)});
  }
};

// Moves its kinematic board back and forth, as the game's movers do.
class Slide : public bc::Behaviour {
 public:
  // The tick goes up before it is used, so ticks 1 to 49 move right, 50 to 99 left, and so on.
  // BareWorld::step repeats this formula, and the two must stay the same for the comparison to
  // hold.
  void fixedUpdate() override {
    ++tick;
    object().translate({(tick / 50) % 2 ? -0.04f : 0.04f, 0, 0}, bc::Space::World);
  }
  int tick = 0;
};
class Touch : public bc::Behaviour {
 public:
  void onContact(bc::Object&) override { ++n; }
  int n = 0;
};
// Overrides no hook; it only adds to the number of behaviours an object carries.
class Idle : public bc::Behaviour {};

// Every entry before the balls ends in a comma, so the text is valid JSON only while the layout
// has at least one ball to close the list. Mover rotations are not written, so a non-zero one in
// Layout would reach only the bare world.
std::string sceneJson(const Layout& l) {
  auto v = [](bc::Vec3 p) {
    return "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z) + "]";
  };
  std::string s =
      R"({"objects": [ {"name": "ground", "scale": [40, 1, 40], "position": [0, -3, 10], "shape": {"box": {}}},)";
  for (std::size_t i = 0; i < l.boards.size(); ++i)
    s += R"({"name": "board)" + std::to_string(i) + R"(", "position": )" + v(l.boards[i].pos) +
         R"(, "rotation": )" + v(l.boards[i].rot) + R"(, "scale": )" + v(l.boards[i].scale) +
         R"(, "shape": {"box": {}}, "behaviours": [{"class": "Idle"}, {"class": "Touch"}]},)";
  for (std::size_t i = 0; i < l.movers.size(); ++i)
    s +=
        R"({"name": "mover)" + std::to_string(i) + R"(", "position": )" + v(l.movers[i].pos) +
        R"(, "scale": )" + v(l.movers[i].scale) +
        R"(, "shape": {"box": {}}, "body": {"kinematic": true}, "behaviours": [{"class": "Slide"}, {"class": "Idle"}]},)";
  for (std::size_t i = 0; i < l.balls.size(); ++i)
    s +=
        R"({"name": "ball)" + std::to_string(i) + R"(", "tag": "toplar", "position": )" +
        v(l.balls[i]) +
        R"(, "shape": {"sphere": {"radius": 0.35}}, "body": {"mass": 1}, "behaviours": [{"class": "Touch"}, {"class": "Idle"}, {"class": "Idle"}]})" +
        (i + 1 < l.balls.size() ? "," : "");
  return s + "]}";
}

struct EngineFixture {
  bc::Registry registry;
  std::optional<bc::SceneDesc> desc;
  // The classes are registered before parsing because the scene text refers to them by name.
  EngineFixture() {
    bc::registerAllClasses(registry);
    registry.add<Slide>("Slide");
    registry.add<Touch>("Touch");
    registry.add<Idle>("Idle");
    auto load = bc::parseScene(registry, sceneJson(Layout{}), "bench", "");
    desc = *load.scene;
  }
};

// Arg 0: the engine as it plays; 1: the same on plain Bullet (every BulletShortcuts off).
void EngineStep(benchmark::State& state) {
  // Static, so the scene is parsed once and both arguments build their games from the same
  // description.
  static EngineFixture fx;
  bc::GameOptions o;
  if (state.range(0) == 1) o.bullet = bc::kPlainBullet;
  state.SetLabel(state.range(0) == 1 ? "plain Bullet" : "engine shortcuts");
  for (auto _ : state) {
    // Building the game, its first frame and its teardown are kept off the clock, leaving only the
    // steps.
    state.PauseTiming();
    auto game = std::make_unique<bc::Game>(fx.registry, o);
    game->loadSceneDesc(*fx.desc, 1);
    game->frame(0);  // creation and start
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) game->frame(0.02);  // one fixed step per frame
    state.PauseTiming();
    game.reset();
    state.ResumeTiming();
  }
  // An inverted rate is time divided by steps, in seconds: one iteration of 6 ms gives 0.006 / 300
  // = 0.00002, which is 20 microseconds.
  state.counters["us_per_step"] =
      benchmark::Counter(double(state.iterations()) * kSteps,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct BareWorld : BareBullet {
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<btRigidBody*> movers;
  int tick = 0;

  // Takes ownership of the shape, which must come from new. A mass of 0 makes the body static, or
  // kinematic when asked.
  btRigidBody* add(btCollisionShape* shape, bc::Vec3 p, bc::Vec3 r, float mass, bool kinematic) {
    shapes.emplace_back(shape);
    bc::Quat q = bc::Quat::euler(r);
    btTransform t(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
    motions.push_back(std::make_unique<btDefaultMotionState>(t));
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motions.back().get(), shape, inertia);
    info.m_friction = 0.6f;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    btRigidBody* b = bodies.back().get();
    if (kinematic) {
      // Bullet reads a kinematic body's motion state only while the body is active, so it must not
      // fall asleep.
      b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      b->setActivationState(DISABLE_DEACTIVATION);
    }
    if (mass > 0) {
      // Balls never sleep either, so late steps still simulate all of them. Continuous collision
      // starts once a ball moves more than 0.175 in a step, which at 0.02 seconds is 8.75 units a
      // second.
      b->setActivationState(DISABLE_DEACTIVATION);
      b->setCcdMotionThreshold(0.35f * 0.5f);
      b->setCcdSweptSphereRadius(0.35f * 0.9f);
    }
    world.addRigidBody(b);
    return b;
  }

  // Bodies are added in the order sceneJson writes them: ground, boards, movers, balls. Box shapes
  // take half extents, hence the halved scales.
  explicit BareWorld(const Layout& l) {
    world.setGravity(btVector3(0, -9.81f, 0));
    add(new btBoxShape(btVector3(20, 0.5f, 20)), {0, -3, 10}, {}, 0, false);
    for (auto& b : l.boards)
      add(new btBoxShape(btVector3(b.scale.x / 2, b.scale.y / 2, b.scale.z / 2)), b.pos, b.rot, 0,
          false);
    for (auto& m : l.movers)
      movers.push_back(add(new btBoxShape(btVector3(m.scale.x / 2, m.scale.y / 2, m.scale.z / 2)),
                           m.pos, m.rot, 0, true));
    for (auto& p : l.balls) add(new btSphereShape(0.35f), p, {}, 1, false);
  }
  void step() {
    ++tick;
    for (btRigidBody* m : movers) {
      btTransform t;
      m->getMotionState()->getWorldTransform(t);
      t.setOrigin(t.getOrigin() + btVector3((tick / 50) % 2 ? -0.04f : 0.04f, 0, 0));
      // Only the motion state is written; Bullet fetches the new pose from it during the step
      // below and derives the mover's velocity from the change.
      m->getMotionState()->setWorldTransform(t);
    }
    // With zero substeps Bullet advances by exactly the time given, so no remainder builds up and
    // each call is one step.
    world.stepSimulation(0.02f, 0, 0.02f);
  }
};

void BareBulletStep(benchmark::State& state) {
  static Layout layout;
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<BareWorld>(layout);
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) w->step();
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  state.counters["us_per_step"] =
      benchmark::Counter(double(state.iterations()) * kSteps,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(EngineStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BareBulletStep)->Unit(benchmark::kMillisecond);

BALLCHAIN_BENCHMARK_MAIN()
