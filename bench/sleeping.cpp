// SPDX-License-Identifier: GPL-3.0-or-later
// Resting bodies through the engine against bare Bullet stepping the same bodies: level 5 once its
// winning script has played (balls lying still, movers moving) and level 5 idle, against Bullet
// with bodies that never sleep and with the engine's sleeping policy; and 100 balls falling into a
// pile and coming to rest over 6,000 steps.
// The ...Headless runs carry the advertising SDK as `ballchain run` does, its clock stepped at
// every frame boundary: with nothing due its thread is left asleep, so they should cost what the
// plain runs do.
// The engine has Bullet recompute only awake bodies' bounding boxes each step; the ...ActiveBoxes
// baselines do the same, where the plain ones keep Bullet's default of recomputing every box.
// The engine runs one physics step a frame, which puts its whole cost per frame on every step;
// the ...At60Fps runs take frames of 1/60 s as play does, several steps a frame at the level's
// time scale.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adsdk/game_link.h"
#include "app/classes.h"
#include "bare_bullet.h"
#include "bench_main.h"
#include "engine/asset_paths.h"
#include "engine/game.h"
#include "engine/runner.h"
#include "engine/scene_file.h"
#include "engine/store.h"

namespace {

constexpr int kLevel = 5;
constexpr int kWarmSteps = 600;       // after the script: the balls come to rest
constexpr int kMeasuredSteps = 600;   // per iteration, 12 game-clock seconds
constexpr int kMeasuredFrames = 180;  // per iteration at 60 frames a second

struct Registered {
  bc::Registry registry;
  Registered() { bc::registerAllClasses(registry); }
};
const bc::Registry& registry() {
  static Registered r;
  return r.registry;
}

std::vector<bc::ScriptCommand> solution() {
  std::ifstream in(bc::assets::solution(BALLCHAIN_ASSETS_DIR, kLevel));
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto script = bc::parseScript(text.str(), error);
  return script ? *script : std::vector<bc::ScriptCommand>{};
}

// Level 5 after its script (or idle), stepped one physics step a frame.
struct Level {
  bc::MemoryStore store;
  std::unique_ptr<bc::Game> game;
  explicit Level(bool played, bool withSdk = false) {
    bc::GameOptions o;
    o.assetsDir = BALLCHAIN_ASSETS_DIR;
    game = std::make_unique<bc::Game>(registry(), o);
    if (withSdk) bc::adsdk::attach(*game, bc::adsdk::Settings{});
    game->setStore(&store);
    if (!game->loadSceneTable() || !game->loadScene(kLevel)) std::abort();
    if (played) bc::runFrames(*game, solution(), 200, 60);
    step(kWarmSteps);
  }
  // n frames of one physics step each.
  void step(int n) {
    double frame = double(game->time().fixedDeltaTime) / double(game->settings().timeScale);
    for (int i = 0; i < n; ++i) game->frame(frame);
  }
  btDiscreteDynamicsWorld& bullet() { return game->scene()->physics().bullet(); }
};

// What the level's scenery does step by step, as the engine moves it: (body index, pose) for
// every kinematic or static body that moved.
using Path = std::vector<std::vector<std::pair<int, btTransform>>>;
btTransform sceneryPose(btCollisionObject* o) {
  btTransform t = o->getWorldTransform();
  if (o->isKinematicObject()) btRigidBody::upcast(o)->getMotionState()->getWorldTransform(t);
  return t;
}
Path recordScenery(Level& l, int steps) {
  Path path;
  auto& objs = l.bullet().getCollisionObjectArray();
  std::vector<btTransform> last;
  for (int i = 0; i < objs.size(); ++i) last.push_back(sceneryPose(objs[i]));
  for (int s = 0; s < steps; ++s) {
    l.step(1);
    std::vector<std::pair<int, btTransform>> moved;
    for (int i = 0; i < objs.size(); ++i) {
      if (!objs[i]->isStaticOrKinematicObject()) continue;
      btTransform t = sceneryPose(objs[i]);
      if (!(t == last[std::size_t(i)])) moved.emplace_back(i, t);
      last[std::size_t(i)] = t;
    }
    path.push_back(std::move(moved));
  }
  return path;
}

// The engine world's bodies, shapes shared, rebuilt in bare Bullet.
struct BareCopy : BareBullet {
  const Path* path = nullptr;
  std::size_t tick = 0;

  BareCopy(btDiscreteDynamicsWorld& from, bool sleeps, const Path* p, bool activeBoxes = false)
      : path(p) {
    world.setForceUpdateAllAabbs(!activeBoxes);
    world.setGravity(from.getGravity());
    world.getSolverInfo().m_linearSlop = from.getSolverInfo().m_linearSlop;
    auto& objs = from.getCollisionObjectArray();
    for (int i = 0; i < objs.size(); ++i) {
      btRigidBody* src = btRigidBody::upcast(objs[i]);
      motions.push_back(std::make_unique<btDefaultMotionState>(src->getWorldTransform()));
      float mass = src->getInvMass() > 0 ? float(1 / src->getInvMass()) : 0.0f;
      btVector3 inertia(0, 0, 0);
      if (mass > 0) src->getCollisionShape()->calculateLocalInertia(mass, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(mass, motions.back().get(),
                                                    src->getCollisionShape(), inertia);
      info.m_friction = src->getFriction();
      info.m_restitution = src->getRestitution();
      info.m_linearDamping = src->getLinearDamping();
      info.m_angularDamping = src->getAngularDamping();
      info.m_linearSleepingThreshold = src->getLinearSleepingThreshold();
      info.m_angularSleepingThreshold = src->getAngularSleepingThreshold();
      bodies.push_back(std::make_unique<btRigidBody>(info));
      btRigidBody* b = bodies.back().get();
      b->setCollisionFlags(src->getCollisionFlags());
      b->setLinearFactor(src->getLinearFactor());
      b->setAngularFactor(src->getAngularFactor());
      b->setCcdMotionThreshold(src->getCcdMotionThreshold());
      b->setCcdSweptSphereRadius(src->getCcdSweptSphereRadius());
      b->setLinearVelocity(src->getLinearVelocity());
      b->setAngularVelocity(src->getAngularVelocity());
      if (b->isKinematicObject()) {
        b->setActivationState(DISABLE_DEACTIVATION);
      } else if (mass > 0 && !sleeps) {
        b->setActivationState(DISABLE_DEACTIVATION);
      }
      world.addRigidBody(b);
    }
  }
  void step(float dt) {
    if (path && !path->empty())
      for (auto& [i, t] : (*path)[tick++ % path->size()]) {
        btRigidBody* b = bodies[std::size_t(i)].get();
        if (b->isKinematicObject()) {
          b->getMotionState()->setWorldTransform(t);
        } else {
          b->setWorldTransform(t);
          world.updateSingleAabb(b);
        }
      }
    world.stepSimulation(dt, 0, dt);
  }
};

struct LevelFixture {
  Level engine;
  Level headless;  // the same with the advertising SDK, as `ballchain run` has it
  Level at60;      // the same, run at play's frame time
  Level start;     // the bare worlds' starting state
  Level source;    // the same state again, stepped to record the kinematic path from it
  Path path;
  explicit LevelFixture(bool played)
      : engine(played), headless(played, true), at60(played), start(played), source(played) {}
  void record() {
    if (path.empty()) path = recordScenery(source, 3000);
  }
};
LevelFixture& played() {
  static LevelFixture f(true);
  return f;
}
LevelFixture& idle() {
  static LevelFixture f(false);
  return f;
}

void gameSeconds(benchmark::State& state, double dt) {
  state.counters["game_s_per_wall_s"] = benchmark::Counter(
      double(state.iterations()) * kMeasuredSteps * dt, benchmark::Counter::kIsRate);
}

void runEngine(benchmark::State& state, Level& l) {
  double dt = l.game->time().fixedDeltaTime;
  double t0 = l.game->time().fixedTime;
  for (auto _ : state) l.step(kMeasuredSteps);
  // One step a frame, whatever the level's time scale.
  if (std::abs(l.game->time().fixedTime - t0 - double(state.iterations()) * kMeasuredSteps * dt) >
      1e-3)
    state.SkipWithError("more than one physics step a frame");
  gameSeconds(state, dt);
  state.counters["awake"] = l.game->scene()->physics().awakeCount();
}

void runEngineAt60Fps(benchmark::State& state, LevelFixture& f) {
  bc::Game& g = *f.at60.game;
  double t0 = g.time().fixedTime;
  for (auto _ : state)
    for (int i = 0; i < kMeasuredFrames; ++i) g.frame(1.0 / 60);
  double played = g.time().fixedTime - t0;
  state.counters["game_s_per_wall_s"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
  state.counters["steps_per_frame"] =
      played / g.time().fixedDeltaTime / (double(state.iterations()) * kMeasuredFrames);
  state.counters["awake"] = g.scene()->physics().awakeCount();
}

void runBare(benchmark::State& state, LevelFixture& f, bool sleeps, bool activeBoxes = false) {
  float dt = f.engine.game->time().fixedDeltaTime;
  // Built from the level as it stands before the recorded path, and settled under its own policy.
  f.record();
  BareCopy bare(f.start.bullet(), sleeps, &f.path, activeBoxes);
  for (int i = 0; i < kWarmSteps; ++i) bare.step(dt);
  for (auto _ : state)
    for (int i = 0; i < kMeasuredSteps; ++i) bare.step(dt);
  gameSeconds(state, dt);
}

void Level5AfterScript(benchmark::State& s) {
  runEngine(s, played().engine);
}
void Level5AfterScriptHeadless(benchmark::State& s) {
  runEngine(s, played().headless);
}
void Level5AfterScriptBareNeverSleeping(benchmark::State& s) {
  runBare(s, played(), false);
}
void Level5AfterScriptBareSleeping(benchmark::State& s) {
  runBare(s, played(), true);
}
void Level5AfterScriptBareSleepingActiveBoxes(benchmark::State& s) {
  runBare(s, played(), true, true);
}
void Level5Idle(benchmark::State& s) {
  runEngine(s, idle().engine);
}
void Level5IdleHeadless(benchmark::State& s) {
  runEngine(s, idle().headless);
}
void Level5IdleBareSleeping(benchmark::State& s) {
  runBare(s, idle(), true);
}
void Level5IdleBareSleepingActiveBoxes(benchmark::State& s) {
  runBare(s, idle(), true, true);
}
void Level5AfterScriptAt60Fps(benchmark::State& s) {
  runEngineAt60Fps(s, played());
}
void Level5IdleAt60Fps(benchmark::State& s) {
  runEngineAt60Fps(s, idle());
}

// --- 100 balls into a pile ----------------------------------------------------------------------

constexpr int kPileBalls = 100, kPileSteps = 6000;
constexpr float kPileRadius = 0.35f;

std::string pileJson() {
  std::string s = R"({"objects": [{"name": "floor", "scale": [8, 1, 8], "shape": {"box": {}}})";
  const char* walls[] = {
      R"([4.25, 3, 0], "scale": [0.5, 6, 8])", R"([-4.25, 3, 0], "scale": [0.5, 6, 8])",
      R"([0, 3, 4.25], "scale": [8, 6, 0.5])", R"([0, 3, -4.25], "scale": [8, 6, 0.5])"};
  for (const char* w : walls)
    s += std::string(R"(, {"name": "wall", "shape": {"box": {}}, "position": )") + w + "}";
  for (int i = 0; i < kPileBalls; ++i) {
    float x = float(i % 5) * 1.1f - 2.2f + 0.05f * float(i % 3);
    float z = float((i / 5) % 4) * 1.1f - 1.65f;
    float y = 2 + float(i / 20) * 1.0f;
    s += R"(, {"name": "ball", "shape": {"sphere": {"radius": )" + std::to_string(kPileRadius) +
         R"(}}, "body": {"mass": 1}, "position": [)" + std::to_string(x) + "," + std::to_string(y) +
         "," + std::to_string(z) + "]}";
  }
  return s + "]}";
}

const bc::SceneDesc& pileScene() {
  static bc::SceneDesc desc = *bc::parseScene(registry(), pileJson(), "pile", "").scene;
  return desc;
}

std::unique_ptr<bc::Game> pileGame() {
  auto g = std::make_unique<bc::Game>(registry());
  if (!g->loadSceneDesc(pileScene(), 1)) std::abort();
  return g;
}

void Pile100Engine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto g = pileGame();
    state.ResumeTiming();
    for (int i = 0; i < kPileSteps; ++i) g->frame(g->time().fixedDeltaTime);
    state.PauseTiming();
    state.counters["awake_at_end"] = g->scene()->physics().awakeCount();
    g.reset();
    state.ResumeTiming();
  }
}

void Pile100BareNeverSleeping(benchmark::State& state) {
  auto g = pileGame();  // the same bodies, fresh, as the source of the copy
  float dt = g->time().fixedDeltaTime;
  for (auto _ : state) {
    state.PauseTiming();
    auto bare = std::make_unique<BareCopy>(g->scene()->physics().bullet(), false, nullptr);
    state.ResumeTiming();
    for (int i = 0; i < kPileSteps; ++i) bare->step(dt);
    state.PauseTiming();
    bare.reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(Level5AfterScript)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5AfterScriptHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5AfterScriptBareNeverSleeping)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5AfterScriptBareSleeping)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5AfterScriptBareSleepingActiveBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5Idle)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5IdleHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5IdleBareSleeping)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5IdleBareSleepingActiveBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5AfterScriptAt60Fps)->Unit(benchmark::kMillisecond);
BENCHMARK(Level5IdleAt60Fps)->Unit(benchmark::kMillisecond);
BENCHMARK(Pile100Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(Pile100BareNeverSleeping)->Unit(benchmark::kMillisecond);

BALLCHAIN_BENCHMARK_MAIN()
