// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/fixture.h"

#include <cstdio>

#include "app/classes.h"
#include "engine/asset_paths.h"
#include "engine/scene_file.h"
#include "support/temp_dir.h"

namespace bc::test {

// Builds a game that tests can drive frame by frame and inspect afterwards. The constructor fills
// the registry, connects the store and the sinks, then loads the scene table. A test next loads a
// scene, from text or a file, and advances it with frames or until. Events and log lines gather in
// the vectors that events and logCount search, and they are not cleared between loads.
std::string testScenePath(const std::string& name) {
  return std::string(BALLCHAIN_TEST_SCENES) + "/" + name;
}
std::string assetsPath() {
  return BALLCHAIN_ASSETS_DIR;
}

std::vector<int> realLevels() {
  std::vector<int> out;
  for (int n = 1; n <= 63; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.json", n);
    std::string scene = readBytes(assets::scenes(assetsPath()) / name);
    // The quotes are part of the search, so "nextlevbut" does not match inside "nextlevbutt".
    for (const char* win :
         {"\"nextlevbut\"", "\"nextlevelbutton\"", "\"leveldorttopu\"", "\"nextlevbutt\""})
      if (scene.find(win) != std::string::npos) {
        out.push_back(n);
        break;
      }
  }
  return out;
}

GameOptions World::defaults() {
  GameOptions o;
  o.assetsDir = BALLCHAIN_ASSETS_DIR;
  return o;
}

World::World(std::function<void(Registry&)> extra, GameOptions options) {
  registerAllClasses(registry);
  if (extra) extra(registry);
  game = std::make_unique<Game>(registry, options);
  game->setStore(&store);
  // The sink captures this, so the World must stay at one address while the game can raise events.
  game->setEventSink([this](const GameEvent& e) {
    recorded.push_back(e);
    trace.push_back(traceLine(e));
  });
  game->setLogSink([this](const std::string& l) { logs.push_back(l); });
  game->loadSceneTable();
}

bool World::load(std::string_view json, int buildIndex) {
  auto load = parseScene(registry, json, "test scene", assets::prefabs(game->options().assetsDir));
  EXPECT_TRUE(load.ok()) << load.errors();
  // EXPECT_TRUE records a failure but carries on, so this return keeps a missing scene from being
  // dereferenced.
  if (!load.ok()) return false;
  return game->loadSceneDesc(*load.scene, buildIndex);
}

bool World::loadFile(const std::string& name, int buildIndex) {
  auto load =
      loadSceneFile(registry, testScenePath(name), assets::prefabs(game->options().assetsDir));
  EXPECT_TRUE(load.ok()) << load.errors();
  if (!load.ok()) return false;
  return game->loadSceneDesc(*load.scene, buildIndex);
}

void World::frames(int n, double fps) {
  for (int i = 0; i < n; ++i) game->frame(1.0 / fps);
}

bool World::until(const std::function<bool()>& done, int limit, double fps) {
  // With limit 3, done is tested before each of three frames and once after the last; if it
  // already holds, no frame runs.
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    game->frame(1.0 / fps);
  }
  return done();
}

Object& World::obj(std::string_view path) {
  Object* o = game->scene() ? game->scene()->findPath(path) : nullptr;
  if (!o) {
    ADD_FAILURE() << "no object " << path;
    static thread_local Object* none = nullptr;
    (void)none;
    // A reference cannot be null, so a wrong path ends the whole test process.
    std::abort();
  }
  return *o;
}

int World::logCount(std::string_view text) const {
  int n = 0;
  // Counts whole-line matches, not substrings.
  for (auto& l : logs) n += l == text;
  return n;
}

std::vector<std::string> World::events(std::string_view event) const {
  std::vector<std::string> out;
  // The closing quote stops a name from matching longer ones that start with it.
  std::string key = "\"event\":\"" + std::string(event) + "\"";
  for (auto& l : trace)
    if (l.find(key) != std::string::npos) out.push_back(l);
  return out;
}

}  // namespace bc::test
