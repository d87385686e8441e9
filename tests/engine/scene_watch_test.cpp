// SPDX-License-Identifier: GPL-3.0-or-later
// Hot reload: an edit to the scene file or to a prefab it uses reloads the scene in place, a
// broken edit keeps the last good scene with its errors, and the camera stays where it was.
#include "engine/scene_watch.h"

#include <gtest/gtest.h>

#include "engine/scene.h"
#include "engine/scene_file.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScene = R"({"objects": [
  {"name": "camera", "position": [0, 6, -14], "camera": {}},
  {"use": "crate", "name": "one"}]})";

class Watch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(assets / "scenes" / "prefabs");
    edit(assets / "scenes" / "prefabs" / "crate.json", R"({"name": "crate", "tag": "box"})");
    edit(assets / "scenes" / "prefabs" / "unused.json", R"({"name": "unused"})");
    edit(scene(), kScene);
    GameOptions o;
    o.assetsDir = assets.path();
    world = std::make_unique<World>(nullptr, o);
    ASSERT_TRUE(world->game->loadSceneFile(scene(), 5));
    EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Unchanged);  // takes the scene on
  }
  fs::path scene() const { return assets / "scenes" / "level.json"; }
  // Written, and dated a second on from the last edit: file times tick coarser than a test runs.
  void edit(const fs::path& file, const std::string& text) {
    writeBytes(file, text);
    stamp += std::chrono::seconds(1);
    fs::last_write_time(file, stamp);
  }
  SceneWatcher& watcher() {
    if (!watch) watch = std::make_unique<SceneWatcher>(*world->game);
    return *watch;
  }
  Game& game() { return *world->game; }

  TempDir assets;
  fs::file_time_type stamp = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::unique_ptr<World> world;
  std::unique_ptr<SceneWatcher> watch;
};

TEST_F(Watch, AnEditToTheSceneOrAPrefabItUsesReloadsInPlace) {
  EXPECT_EQ(watcher().watched(),
            (std::vector<fs::path>{scene(), assets / "scenes" / "prefabs" / "crate.json"}));
  std::uint64_t loads = game().sceneLoads();
  EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Unchanged);

  edit(scene(), R"({"objects": [{"name": "camera", "position": [0, 6, -14], "camera": {}},
    {"use": "crate", "name": "one"}, {"use": "crate", "name": "two"}]})");
  EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Reloaded);
  EXPECT_EQ(game().sceneLoads(), loads + 1);
  EXPECT_EQ(game().sceneIndex(), 5);  // the same build index: Restart still restarts it
  EXPECT_NE(game().scene()->find("two"), nullptr);

  edit(assets / "scenes" / "prefabs" / "crate.json", R"({"name": "crate", "tag": "ssss"})");
  EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Reloaded);
  EXPECT_EQ(game().scene()->find("two")->tag(), "ssss");

  // A prefab the scene does not use changes nothing.
  edit(assets / "scenes" / "prefabs" / "unused.json", R"({"name": "unused", "tag": "x"})");
  EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Unchanged);
  EXPECT_EQ(watcher().reloads(), 2);
}

TEST_F(Watch, ABrokenEditKeepsTheLastGoodSceneAndSaysWhereUntilFixed) {
  struct Case {
    const char* what;
    std::string text;
    fs::path file;  // where the error is placed
    std::string where, message;
  } cases[] = {
      {"malformed JSON", R"({"objects": [)", "level.json", "1:14", ""},
      {"an unknown class",
       R"({"objects": [{"name": "x", "behaviours": [{"class": "nosuchclass"}]}]})", "level.json",
       "/objects/0/behaviours/0/class", "nosuchclass"},
      {"a missing prefab", R"({"objects": [{"use": "nosuchprefab"}]})", "level.json",
       "/objects/0/use", "nosuchprefab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t loads = game().sceneLoads();
    edit(scene(), c.text);
    ASSERT_EQ(watcher().poll(), SceneWatcher::Result::Failed);
    ASSERT_FALSE(watcher().errors().empty());
    const Diagnostic& d = watcher().errors().front();
    EXPECT_EQ(d.file, (assets / "scenes" / c.file).string());
    EXPECT_EQ(d.where, c.where);
    EXPECT_NE(d.message.find(c.message), std::string::npos) << d.message;
    // The old scene plays on, and the broken file is not read again until it changes.
    EXPECT_EQ(game().sceneLoads(), loads);
    EXPECT_NE(game().scene()->find("one"), nullptr);
    game().frame(1.0 / 60);
    EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Unchanged);
    EXPECT_FALSE(watcher().errors().empty());
  }
  edit(scene(), kScene);
  EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Reloaded);
  EXPECT_TRUE(watcher().errors().empty());
}

TEST_F(Watch, TheCameraStaysUnlessTheEditMovesIt) {
  Object* cam = game().scene()->mainCamera();
  ASSERT_NE(cam, nullptr);
  cam->setPosition({3, 4, 5});  // moved while playing
  edit(scene(), std::string(kScene) + " ");
  ASSERT_EQ(watcher().poll(), SceneWatcher::Result::Reloaded);
  EXPECT_EQ(game().scene()->mainCamera()->position(), (Vec3{3, 4, 5}));

  edit(scene(), R"({"objects": [{"name": "camera", "position": [1, 2, -20], "camera": {}},
    {"use": "crate", "name": "one"}]})");
  ASSERT_EQ(watcher().poll(), SceneWatcher::Result::Reloaded);
  EXPECT_EQ(game().scene()->mainCamera()->position(), (Vec3{1, 2, -20}));
}

TEST_F(Watch, AnotherSceneTheGameLoadsIsWatchedInstead) {
  fs::path other = assets / "scenes" / "other.json";
  edit(other, R"({"objects": [{"name": "lone"}]})");
  ASSERT_TRUE(game().loadSceneFile(other, 6));
  EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Unchanged);
  EXPECT_EQ(watcher().watched(), std::vector<fs::path>{other});
  edit(scene(), std::string(kScene) + " ");  // the old scene's file no longer counts
  EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Unchanged);
  edit(other, R"({"objects": [{"name": "lone"}, {"name": "pair"}]})");
  EXPECT_EQ(watcher().poll(), SceneWatcher::Result::Reloaded);
  EXPECT_EQ(game().sceneIndex(), 6);
  EXPECT_NE(game().scene()->find("pair"), nullptr);
}

}  // namespace
}  // namespace bc::test
