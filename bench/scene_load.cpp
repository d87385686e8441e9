// SPDX-License-Identifier: GPL-3.0-or-later
// Loading scenes. A generated level of about 120 KB (stations of prefab instances with overrides,
// nested children and behaviours with references, as real levels have) and real levels, each
// loaded through the engine (parse, checks, prefabs, the live scene and its Bullet world) against
// a raw nlohmann parse of the same text plus the same Bullet bodies and shapes built directly.
// Then chained against flat objects, at 1,000 and 10,000 (the most a scene may hold): linear
// loading keeps that ratio flat as the count grows tenfold. And many behaviours of one class,
// loaded and started, at 4,000 and 32,000.
#include <btBulletDynamicsCommon.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/classes.h"
#include "bench_main.h"
#include "engine/asset_paths.h"
#include "engine/game.h"
#include "engine/limits.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/store.h"

namespace {

using json = nlohmann::json;

const bc::Registry& registry() {
  static bc::Registry* r = [] {
    auto* out = new bc::Registry;
    bc::registerAllClasses(*out);
    return out;
  }();
  return *r;
}

const std::string kPrefabs = bc::assets::prefabs(BALLCHAIN_ASSETS_DIR).string();

json at(float x, float y, float z) {
  return json::array({x, y, z});
}

// One station: a holder with a chain board, a goal basket, two ledges, two walls and three balls,
// 22 objects, all but the walls prefab instances.
json station(int k) {
  std::string s = std::to_string(k);
  auto f = float(k);
  json ch = json::array();
  ch.push_back({{"use", "board"},
                {"name", "board" + s},
                {"position", at(-1, 3.2f, 15)},
                {"rotation", at(16, 0, 0)},
                {"scale", at(3, 0.3f, 3.5f)},
                {"behaviours",
                 {{{"class", "uctopcagirma"},
                   {"fields",
                    {{"m_MyAudioSource", "./knock"},
                     {"m_MyAudioSources", "./chime"},
                     {"ikincitop", "s" + s + "b2"},
                     {"ucuncutopp", "s" + s + "b3"}}}},
                  {{"class", "solsagjharelet"}}}}});
  ch.push_back({{"use", "basket"},
                {"name", "basket" + s},
                {"position", at(0, 0.15f, 19)},
                {"scale", at(14, 0.3f, 4)},
                {"behaviours",
                 {{{"class", "zemincallballthree"},
                   {"fields",
                    {{"kayit", 6},
                     {"nextlevbut", "hud/next"},
                     {"Play_again", "hud/again"},
                     {"m_MyAudioSource", "hud/win"}}}}}}});
  for (const char* side : {"a", "b"}) {
    float x = side[0] == 'a' ? -4.0f : 4.0f;
    ch.push_back({{"use", "ledge"}, {"name", "ledge" + s + side}, {"position", at(x, 2, 12)}});
    ch.push_back({{"name", "wall" + s + side},
                  {"position", at(x, 1, 11)},
                  {"scale", at(6, 2, 0.4f)},
                  {"shape", {{"box", json::object()}}},
                  {"render", {{"color", "#b8b2a6"}}}});
  }
  for (int b = 1; b <= 3; ++b) {
    json ball = {{"use", b == 3 ? "lastball" : "ball"},
                 {"name", "s" + s + "b" + std::to_string(b)},
                 {"position", at(0, 0.95f, 0)}};
    if (b > 1) ball["active"] = false;
    if (b == 2) ball["render"] = {{"color", "#3c7de8"}};
    ch.push_back(ball);
  }
  return {{"name", "station" + s}, {"position", at(f * 20, 0, f * 3)}, {"children", ch}};
}

// About 120 KB written as level files are, one value a line.
constexpr int kStations = 52;

std::string generatedLevel() {
  json objects = json::array({{{"use", "camera"}}, {{"use", "field"}}});
  for (int k = 0; k < kStations; ++k) objects.push_back(station(k));
  objects.push_back({{"use", "hud"},
                     {"children",
                      {{{"name", "title"}, {"label", {{"text", "Generated"}}}},
                       {{"name", "restart"},
                        {"button", {{"onClick", {{{"method", "loadscenfive"}}}}}},
                        {"behaviours", {{{"class", "loadscene5"}}}}}}}});
  json scene = {{"comment", "A generated level of many stations."}, {"objects", objects}};
  return scene.dump(1);
}

std::string levelText(const char* file) {
  std::ifstream in(std::string(BALLCHAIN_ASSETS_DIR) + "/scenes/" + file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A game that loads scenes from text, as a scene load in play does once the file is read.
struct Loader {
  bc::MemoryStore store;
  std::unique_ptr<bc::Game> game;
  explicit Loader(const bc::BulletShortcuts& bullet = {}) {
    bc::GameOptions o;
    o.assetsDir = BALLCHAIN_ASSETS_DIR;
    o.bullet = bullet;
    game = std::make_unique<bc::Game>(registry(), o);
    game->setStore(&store);
  }
  bool load(const std::string& text, std::string& error) {
    bc::SceneLoad load = bc::parseScene(registry(), text, "bench.json", kPrefabs);
    if (!load.ok()) {
      error = load.errors();
      return false;
    }
    return game->loadSceneDesc(*load.scene, -1);
  }
};

// One Bullet body as the engine built it.
struct BodyShape {
  int shapeType;
  btVector3 dims;  // box half extents; sphere radius in x; capsule radius, half height
  btTransform pose;
  float mass;
  float friction, restitution, linearDamping, angularDamping;
  int flags;
  btVector3 linearFactor, angularFactor;
  float ccdThreshold, ccdRadius;
};

// Every body of the scene, switched-off ones included: the engine builds those too.
std::vector<BodyShape> bodiesOf(const std::string& text) {
  Loader l;
  std::string error;
  if (!l.load(text, error)) std::abort();
  for (auto& o : l.game->scene()->objects()) o->setActive(true);
  std::vector<bc::Object*> none;
  l.game->scene()->physics().syncIn(none);
  std::vector<BodyShape> out;
  auto& objs = l.game->scene()->physics().bullet().getCollisionObjectArray();
  for (int i = 0; i < objs.size(); ++i) {
    btRigidBody* b = btRigidBody::upcast(objs[i]);
    const btCollisionShape* s = b->getCollisionShape();
    BodyShape body{};
    body.shapeType = s->getShapeType();
    if (body.shapeType == BOX_SHAPE_PROXYTYPE)
      body.dims = static_cast<const btBoxShape*>(s)->getHalfExtentsWithoutMargin();
    else if (body.shapeType == SPHERE_SHAPE_PROXYTYPE)
      body.dims = {static_cast<const btSphereShape*>(s)->getRadius(), 0, 0};
    else if (body.shapeType == CAPSULE_SHAPE_PROXYTYPE)
      body.dims = {static_cast<const btCapsuleShape*>(s)->getRadius(),
                   static_cast<const btCapsuleShape*>(s)->getHalfHeight(), 0};
    else
      std::abort();
    body.pose = b->getWorldTransform();
    body.mass = b->getInvMass() > 0 ? float(1 / b->getInvMass()) : 0.0f;
    body.friction = float(b->getFriction());
    body.restitution = float(b->getRestitution());
    body.linearDamping = float(b->getLinearDamping());
    body.angularDamping = float(b->getAngularDamping());
    body.flags = b->getCollisionFlags();
    body.linearFactor = b->getLinearFactor();
    body.angularFactor = b->getAngularFactor();
    body.ccdThreshold = float(b->getCcdMotionThreshold());
    body.ccdRadius = float(b->getCcdSweptSphereRadius());
    out.push_back(body);
  }
  return out;
}

// The baseline: parse, then the world with its shapes, motion states and bodies, built directly.
// The collision setup is kept across loads, as the engine keeps its own.
void rawParseAndBuild(const std::string& text, const std::vector<BodyShape>& wanted) {
  static btDefaultCollisionConfiguration config;
  static btCollisionDispatcher dispatcher(&config);
  json root = json::parse(text);
  benchmark::DoNotOptimize(root);
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btDefaultMotionState>> motions;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  for (const BodyShape& s : wanted) {
    if (s.shapeType == BOX_SHAPE_PROXYTYPE)
      shapes.push_back(std::make_unique<btBoxShape>(s.dims));
    else if (s.shapeType == SPHERE_SHAPE_PROXYTYPE)
      shapes.push_back(std::make_unique<btSphereShape>(s.dims.x()));
    else
      shapes.push_back(std::make_unique<btCapsuleShape>(s.dims.x(), 2 * s.dims.y()));
    motions.push_back(std::make_unique<btDefaultMotionState>(s.pose));
    btVector3 inertia(0, 0, 0);
    if (s.mass > 0) shapes.back()->calculateLocalInertia(s.mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(s.mass, motions.back().get(), shapes.back().get(),
                                                  inertia);
    info.m_friction = s.friction;
    info.m_restitution = s.restitution;
    info.m_linearDamping = s.linearDamping;
    info.m_angularDamping = s.angularDamping;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    btRigidBody* b = bodies.back().get();
    b->setCollisionFlags(s.flags);
    b->setLinearFactor(s.linearFactor);
    b->setAngularFactor(s.angularFactor);
    b->setCcdMotionThreshold(s.ccdThreshold);
    b->setCcdSweptSphereRadius(s.ccdRadius);
    world.addRigidBody(b);
  }
  for (auto& b : bodies) world.removeRigidBody(b.get());
}

const std::string& textOf(int which) {
  static const std::string texts[] = {generatedLevel(), levelText("05.json"), levelText("22.json")};
  return texts[which];
}
const char* const kNames[] = {"generated", "05.json", "22.json"};

void EngineLoad(benchmark::State& state) {
  const std::string& text = textOf(int(state.range(0)));
  state.SetLabel(std::string(kNames[state.range(0)]) + ", " + std::to_string(text.size()) +
                 " bytes");
  Loader l;
  std::string error;
  for (auto _ : state)
    if (!l.load(text, error)) state.SkipWithError(error.c_str());
  state.counters["objects"] = double(l.game->scene()->objects().size());
}

// The two halves of EngineLoad: reading the text into a scene description, and building the live
// scene and its world from one (the previous scene's teardown included).
void EngineParseOnly(benchmark::State& state) {
  const std::string& text = textOf(int(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  for (auto _ : state) {
    bc::SceneLoad load = bc::parseScene(registry(), text, "bench.json", kPrefabs);
    if (!load.ok()) state.SkipWithError(load.errors().c_str());
    benchmark::DoNotOptimize(load);
  }
}

// The baseline's parse alone, to set against EngineParseOnly.
void RawParseOnly(benchmark::State& state) {
  const std::string& text = textOf(int(state.range(0)));
  state.SetLabel(kNames[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text));
}

// Arg 1 of 3 or more: the same on plain Bullet (every BulletShortcuts off).
void EngineBuildOnly(benchmark::State& state) {
  const bool plain = state.range(0) >= 3;
  const std::string& text = textOf(int(state.range(0) % 3));
  state.SetLabel(std::string(kNames[state.range(0) % 3]) + (plain ? ", plain Bullet" : ""));
  bc::SceneLoad load = bc::parseScene(registry(), text, "bench.json", kPrefabs);
  if (!load.ok()) {
    state.SkipWithError(load.errors().c_str());
    return;
  }
  Loader l(plain ? bc::kPlainBullet : bc::BulletShortcuts{});
  for (auto _ : state)
    if (!l.game->loadSceneDesc(*load.scene, -1)) state.SkipWithError("load failed");
}

void RawParseAndWorld(benchmark::State& state) {
  const std::string& text = textOf(int(state.range(0)));
  std::vector<BodyShape> wanted = bodiesOf(text);
  state.SetLabel(std::string(kNames[state.range(0)]) + ", " + std::to_string(wanted.size()) +
                 " bodies");
  for (auto _ : state) rawParseAndBuild(text, wanted);
}

// `count` objects; with `chained`, each one's parent is the one before, in chains of the deepest
// tree allowed, written leaf first so that every object waits for its parent.
std::string scene(int count, bool chained) {
  const int length = bc::kMaxObjectDepth + 1;
  std::string s = R"({"objects": [)";
  for (int k = 0; k < count; ++k) {
    int i = count - 1 - k;
    s += std::string(k ? "," : "") + R"({"name": "o)" + std::to_string(i) + "\"";
    if (chained && i % length) s += R"(, "parent": "o)" + std::to_string(i - 1) + "\"";
    s += "}";
  }
  return s + "]}";
}

void Load(benchmark::State& state, bool chained) {
  std::string text = scene(static_cast<int>(state.range(0)), chained);
  for (auto _ : state) {
    bc::SceneLoad load = bc::parseScene(registry(), text, "bench.json", ".");
    if (!load.ok()) state.SkipWithError(load.errors().c_str());
    benchmark::DoNotOptimize(load);
  }
}

void ChainedScene(benchmark::State& state) {
  Load(state, true);
}
void FlatScene(benchmark::State& state) {
  Load(state, false);
}

// `count` behaviours of one class on 1,000 objects, loaded and started (the first frame runs every
// start): start-up is linear when the time grows eightfold from 4,000 to 32,000.
const char* const kManyClasses[] = {"kurtarici", "loadAssetBundles"};

std::string manyBehaviours(const char* cls, int count) {
  constexpr int kHolders = 1000;
  json objects = json::array();
  for (int i = 0; i < kHolders; ++i) {
    json list = json::array();
    for (int k = i; k < count; k += kHolders) list.push_back({{"class", cls}});
    objects.push_back({{"name", "h" + std::to_string(i)}, {"behaviours", list}});
  }
  return json{{"objects", objects}}.dump();
}

void ManyBehaviours(benchmark::State& state) {
  const char* cls = kManyClasses[state.range(0)];
  std::string text = manyBehaviours(cls, int(state.range(1)));
  state.SetLabel(std::string(cls) + ", " + std::to_string(text.size()) + " bytes");
  std::string error;
  for (auto _ : state) {
    Loader l;
    if (!l.load(text, error)) state.SkipWithError(error.c_str());
    l.game->frame(1.0 / 60);
  }
}

}  // namespace

BENCHMARK(ManyBehaviours)->ArgsProduct({{0, 1}, {4000, 32000}})->Unit(benchmark::kMillisecond);
BENCHMARK(EngineLoad)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawParseAndWorld)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineParseOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawParseOnly)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineBuildOnly)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChainedScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(FlatScene)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BALLCHAIN_BENCHMARK_MAIN()
