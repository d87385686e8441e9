// SPDX-License-Identifier: GPL-3.0-or-later
// The scene loader against input built to exhaust it: prefabs that fan out, parent chains tens of
// thousands long, special files and links out of the scenes folder. Each is refused quickly with
// an error naming the file and the place; what stays within the limits loads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/limits.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

bool says(const SceneLoad& load, const std::string& text) {
  return load.errors().find(text) != std::string::npos;
}

TEST(SceneLimits, PrefabFanOutStopsAtTheObjectCap) {
  World w;
  TempDir prefabs;
  // Nine small files, each using the next ten times: eight levels give 10^8 objects.
  for (int i = 0; i < 9; ++i) {
    std::string body = R"({"name": "p)" + std::to_string(i) + R"(")";
    if (i < 8) {
      body += R"(, "children": [)";
      for (int k = 0; k < 10; ++k)
        body += std::string(k ? "," : "") + R"({"use": "p)" + std::to_string(i + 1) +
                R"(", "name": "c)" + std::to_string(k) + R"("})";
      body += "]";
    }
    writeBytes(prefabs / ("p" + std::to_string(i) + ".json"), body + "}");
  }
  std::string huds;
  for (int i = 0; i < 1200; ++i) huds += std::string(i ? "," : "") + R"({"use": "hud"})";
  struct Case {
    const char* what;
    std::string scene;
    fs::path prefabDir;
  };
  const Case cases[] = {
      {"nine files fanning out", R"({"objects": [{"use": "p0"}]})", prefabs.path()},
      {"the shipped hud 1200 times", R"({"objects": [)" + huds + "]}",
       assets::prefabs(assetsPath())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneLoad load = parseScene(w.registry, c.scene, "t.json", c.prefabDir);
    EXPECT_FALSE(load.ok());
    EXPECT_TRUE(says(load, "t.json: /objects/")) << load.errors();
    EXPECT_TRUE(says(load, "more than 10000 objects, counting those prefabs and children add"))
        << load.errors();
    EXPECT_EQ(load.diagnostics.size(), 1u);
  }
}

// Objects i of `count` in chains of `length`, each one's parent the one before; written leaf
// first when `reversed`.
std::string chains(int count, int length, bool reversed) {
  std::string s = R"({"objects": [)";
  for (int k = 0; k < count; ++k) {
    int i = reversed ? count - 1 - k : k;
    s += std::string(k ? "," : "") + R"({"name": "o)" + std::to_string(i) + "\"";
    if (i % length) s += R"(, "parent": "o)" + std::to_string(i - 1) + "\"";
    s += "}";
  }
  return s + "]}";
}

// Behaviours are capped per scene, counted across objects: one more than the cap is refused at
// the first behaviour over it, and the cap itself loads and starts (safety nets, which look at the
// whole scene, and bundle checks, which read the bundle).
TEST(SceneLimits, BehavioursPerSceneStopAtTheirCap) {
  auto scene = [](std::size_t count, const char* cls) {
    nlohmann::json objects = nlohmann::json::array();
    constexpr std::size_t kHolders = 1000;
    for (std::size_t i = 0; i < kHolders; ++i) {
      nlohmann::json list = nlohmann::json::array();
      for (std::size_t k = i; k < count; k += kHolders) list.push_back({{"class", cls}});
      objects.push_back({{"name", "h" + std::to_string(i)}, {"behaviours", list}});
    }
    return nlohmann::json{{"objects", objects}}.dump();
  };
  World w;
  SceneLoad over = parseScene(w.registry, scene(kMaxSceneBehaviours + 1, "kurtarici"), "many.json",
                              assetsPath() + "/scenes/prefabs");
  EXPECT_FALSE(over.ok());
  // Counted in file order: holder 0 carries 51, the others 50 each, so the last one is over.
  const std::string place = "/objects/999/behaviours/49";
  EXPECT_TRUE(says(over, "many.json: " + place + ": error: more than " +
                             std::to_string(kMaxSceneBehaviours) + " behaviours in one scene"))
      << over.errors().substr(0, 300);
  for (const char* cls : {"kurtarici", "loadAssetBundles"}) {
    SCOPED_TRACE(cls);
    World full;
    ASSERT_TRUE(full.load(scene(kMaxSceneBehaviours, cls)));
    full.frames(2);
    EXPECT_TRUE(full.logs.empty()) << full.logs.front();
    int started = 0;
    for (auto& o : full.game->scene()->objects())
      for (auto& b : o->behaviours()) started += b->started();
    EXPECT_EQ(started, int(kMaxSceneBehaviours));
  }
}

TEST(SceneLimits, LongParentChainsAreRefusedAndShortOnesLoadInAnyOrder) {
  World w;
  SceneLoad deep = parseScene(w.registry, chains(9999, 9999, false), "t.json", ".");
  EXPECT_FALSE(deep.ok());
  EXPECT_TRUE(says(deep, "t.json: /objects/33/parent: error: objects nested deeper than 32 levels"))
      << deep.errors();
  // As many objects as a scene may hold, in chains as deep as allowed, children written first.
  for (bool reversed : {false, true}) {
    SceneLoad ok = parseScene(w.registry, chains(9999, 33, reversed), "t.json", ".");
    ASSERT_TRUE(ok.ok()) << ok.errors();
    const auto& objs = ok.scene->objects;
    ASSERT_EQ(objs.size(), 9999u);
    for (std::size_t i = 0; i < objs.size(); ++i) ASSERT_LT(objs[i].parent, int(i)) << i;
  }
}

TEST(SceneLimits, SpecialFilesAreRefusedWithoutReadingOrWaiting) {
  World w;
  TempDir tmp;
  fs::create_directory(tmp / "folder.json");
  ASSERT_EQ(::mkfifo((tmp / "fifo.json").c_str(), 0600), 0);
  writeBytes(tmp / "huge.json", "{}");
  fs::resize_file(tmp / "huge.json", kMaxSceneBytes + 1);  // sparse: nothing is written
  struct Case {
    fs::path file;
    const char* message;
  };
  const Case cases[] = {
      {tmp / "folder.json", "is a directory"},
      {tmp / "fifo.json", "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {tmp / "huge.json", "is larger than 16777216 bytes"},
      {tmp / "missing.json", "cannot open the file"},
  };
  for (const Case& c : cases) {
    SceneLoad load = loadSceneFile(w.registry, c.file, assets::prefabs(assetsPath()));
    EXPECT_FALSE(load.ok());
    EXPECT_TRUE(says(load, c.file.string() + ": error: " + c.message)) << load.errors();
  }
}

TEST(SceneLimits, PrefabsAreRegularFilesInsideTheirFolderWithoutRepeatedKeys) {
  World w;
  TempDir tmp;
  fs::path dir = tmp / "prefabs";
  fs::create_directory(dir);
  fs::create_directory(dir / "folder.json");
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  writeBytes(tmp / "secret.json", R"({"name": "secret"})");
  fs::create_symlink(tmp / "secret.json", dir / "out.json");
  writeBytes(dir / "good.json", R"({"name": "good"})");
  fs::create_symlink("good.json", dir / "alias.json");
  writeBytes(dir / "twice.json", "{\"name\": \"a\",\n \"name\": \"b\"}");
  struct Case {
    const char* use;
    const char* message;  // null: loads
  };
  const Case cases[] = {
      {"folder", "is a directory"},
      {"fifo", "is not a regular file"},
      {"out", "is a link leading out of"},
      {"twice", "twice.json:/name): key \"name\" is given twice in one object"},
      {"alias", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.use);
    SceneLoad load = parseScene(
        w.registry, R"({"objects": [{"use": ")" + std::string(c.use) + R"("}]})", "t.json", dir);
    if (!c.message) {
      EXPECT_TRUE(load.ok()) << load.errors();
      continue;
    }
    EXPECT_FALSE(load.ok());
    EXPECT_TRUE(says(load, "t.json: /objects/0/use: error: prefab \"" + std::string(c.use)))
        << load.errors();
    EXPECT_TRUE(says(load, c.message)) << load.errors();
  }
}

// Parsed prefabs are kept from one load to the next; an edit between loads is still seen, whether
// it was made long ago or just now, kept the file's size and time or not, and a prefab turned bad
// or into a link leading out says so.
TEST(SceneLimits, APrefabEditedBetweenLoadsIsReadAfresh) {
  World w;
  TempDir tmp;
  fs::path dir = tmp / "prefabs", file = dir / "crate.json";
  fs::create_directory(dir);
  auto tagOf = [&]() -> std::string {
    SceneLoad load = parseScene(w.registry, R"({"objects": [{"use": "crate"}]})", "t.json", dir);
    return load.ok() ? load.scene->objects[0].tag : load.errors();
  };
  auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  writeBytes(file, R"({"name": "crate", "tag": "one"})");
  fs::last_write_time(file, old);
  EXPECT_EQ(tagOf(), "one");
  EXPECT_EQ(tagOf(), "one");
  // The same size, another time of change.
  writeBytes(file, R"({"name": "crate", "tag": "two"})");
  fs::last_write_time(file, old + std::chrono::seconds(1));
  EXPECT_EQ(tagOf(), "two");
  // The same size and the same time of change as the copy kept: the bytes tell them apart.
  writeBytes(file, R"({"name": "crate", "tag": "six"})");
  fs::last_write_time(file, old + std::chrono::seconds(1));
  EXPECT_EQ(tagOf(), "six");
  // Changed just now, twice within the file system's tick: neither is kept.
  writeBytes(file, R"({"name": "crate", "tag": "new"})");
  EXPECT_EQ(tagOf(), "new");
  writeBytes(file, R"({"name": "crate", "tag": "now"})");
  EXPECT_EQ(tagOf(), "now");
  writeBytes(file, R"({"name": "crate", "tag": "now")");
  fs::last_write_time(file, old);
  EXPECT_NE(tagOf().find("malformed JSON"), std::string::npos);
  // Kept from before, then swapped for a link leading out: refused all the same.
  writeBytes(file, R"({"name": "crate", "tag": "one"})");
  fs::last_write_time(file, old);
  EXPECT_EQ(tagOf(), "one");
  writeBytes(tmp / "secret.json", R"({"name": "crate", "tag": "out"})");
  fs::last_write_time(tmp / "secret.json", old);
  fs::remove(file);
  fs::create_symlink(tmp / "secret.json", file);
  EXPECT_NE(tagOf().find("is a link leading out of"), std::string::npos) << tagOf();
}

// A prefab kept long enough to be trusted by its stamp, then edited in place to the same size and
// given its old modification time back: the inode's change time still tells.
TEST(SceneLimits, AKeptPrefabEditedToTheSameSizeAndTimeIsReadAfresh) {
  World w;
  TempDir tmp;
  fs::path dir = tmp / "prefabs", file = dir / "crate.json";
  fs::create_directory(dir);
  auto tagOf = [&]() -> std::string {
    SceneLoad load = parseScene(w.registry, R"({"objects": [{"use": "crate"}]})", "t.json", dir);
    return load.ok() ? load.scene->objects[0].tag : load.errors();
  };
  writeBytes(file, R"({"name": "crate", "tag": "one"})");
  auto written = fs::last_write_time(file);
  // Past the file system's coarsest tick, so that the parsed prefab is kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(tagOf(), "one");
  EXPECT_EQ(tagOf(), "one");
  writeBytes(file, R"({"name": "crate", "tag": "two"})");
  fs::last_write_time(file, written);
  EXPECT_EQ(tagOf(), "two");
}

}  // namespace
}  // namespace bc::test
