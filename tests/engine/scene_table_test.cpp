// SPDX-License-Identifier: GPL-3.0-or-later
// Scene loading by build index: a request that cannot be served logs one line and the current
// scene plays on; a request that can replaces the scene at the end of the frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/scene_file.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

// Counts its frames, and asks for a scene in the frame its `at` field names.
class Probe : public Behaviour {
 public:
  void update() override {
    ++frames;
    if (frames == at) game().requestScene(target);
    // Outlives the scene: what the last probe to run saw.
    game().classCounter("probe", "seen") = game().sceneIndex();
  }
  int frames = 0, at = 0, target = 0;
};

void addProbe(Registry& r) {
  r.add<Probe>("probe")
      .field("at", &Probe::at)
      .field("target", &Probe::target)
      .field("frames", &Probe::frames);
}

constexpr const char* kGood = R"({"objects": [{"name": "p", "behaviours": [{"class": "probe"}]}]})";

class SceneTable : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(assets / "scenes");
    writeBytes(assets / "scenes" / "good.json", kGood);
    writeBytes(assets / "scenes" / "broken.json", "{\"objects\": [");
    writeBytes(assets / "scenes" / "unknown.json",
               R"({"objects": [{"name": "x", "behaviours": [{"class": "nosuchclass"}]}]})");
    fs::create_directories(assets / "scenes" / "folder.json");
    writeBytes(assets.path() / "outside.json", kGood);
    // Links are followed only while they stay inside the scenes folder.
    fs::create_symlink(assets.path() / "outside.json", assets / "scenes" / "out-link.json");
    fs::create_symlink("good.json", assets / "scenes" / "in-link.json");
    // Named by mistake or on purpose, a FIFO must not stop the game waiting for a writer.
    ::mkfifo((assets / "scenes" / "fifo.json").c_str(), 0600);
    writeBytes(assets / "scenes" / "index.json", R"({"scenes": ["good.json", "missing.json",
        "broken.json", "unknown.json", "folder.json", "", "../outside.json", "good.json",
        "out-link.json", "in-link.json", "fifo.json"]})");
    GameOptions o = World::defaults();
    o.assetsDir = assets.path();
    world = std::make_unique<World>(addProbe, o);
  }
  TempDir assets;
  std::unique_ptr<World> world;
};

TEST_F(SceneTable, UnservableRequestsLogOnceAndKeepTheScene) {
  World& w = *world;
  ASSERT_TRUE(w.logs.empty());
  ASSERT_TRUE(w.game->loadScene(0));
  w.frames(2);
  for (int index : {1, 2, 3, 4, 5, 6, 8, 10, 11, 64, -1}) {
    SCOPED_TRACE(index);
    w.logs.clear();
    Object* before = &w.obj("p");
    int framesBefore = w.behaviour<Probe>("p").frames;
    w.game->requestScene(index);
    w.frames(1);
    EXPECT_EQ(w.logs.size(), 1u);
    EXPECT_EQ(w.game->sceneIndex(), 0);
    EXPECT_EQ(&w.obj("p"), before);  // the same scene, not a reload
    w.frames(1);
    EXPECT_EQ(w.behaviour<Probe>("p").frames, framesBefore + 2);
    // Loading at once fails the same way.
    w.logs.clear();
    EXPECT_FALSE(w.game->loadScene(index));
    EXPECT_EQ(w.logs.size(), 1u);
    EXPECT_EQ(&w.obj("p"), before);
  }
}

TEST_F(SceneTable, ALinkInsideTheFolderLoads) {
  World& w = *world;
  EXPECT_TRUE(w.game->loadScene(9));
  EXPECT_TRUE(w.logs.empty()) << w.logs[0];
  w.logs.clear();
  EXPECT_FALSE(w.game->loadScene(8));
  ASSERT_EQ(w.logs.size(), 1u);
  EXPECT_NE(w.logs[0].find("outside the scenes folder"), std::string::npos) << w.logs[0];
}

// The table itself is level data: a key given twice is a mistake, not a choice of the last.
TEST(SceneTableFile, AKeyGivenTwiceIsRefusedWithItsPlace) {
  TempDir assets;
  fs::create_directories(assets / "scenes");
  writeBytes(assets / "scenes" / "index.json", R"({"scenes": ["a.json"], "scenes": []})");
  GameOptions o = World::defaults();
  o.assetsDir = assets.path();
  World w({}, o);
  w.logs.clear();
  EXPECT_FALSE(w.game->loadSceneTable());
  ASSERT_EQ(w.logs.size(), 1u);
  EXPECT_NE(w.logs[0].find("/scenes: key \"scenes\" is given twice"), std::string::npos)
      << w.logs[0];
}

TEST_F(SceneTable, ARequestReplacesTheSceneAtTheEndOfTheFrame) {
  World& w = *world;
  auto load = parseScene(w.registry, R"({"objects": [
      {"name": "p", "behaviours": [{"class": "probe", "fields": {"at": 3, "target": 7}}]},
      {"name": "q", "behaviours": [{"class": "probe"}]}]})",
                         "probe scene", assets.path());
  ASSERT_TRUE(load.ok()) << load.errors();
  ASSERT_TRUE(w.game->loadSceneDesc(*load.scene, 0));
  w.frames(2);
  auto asked = w.game->time().frameCount;
  w.frames(1);                                          // p asks in this frame
  EXPECT_EQ(w.game->classCounter("probe", "seen"), 0);  // q, after p, still ran in scene 0
  EXPECT_EQ(w.game->sceneIndex(), 7);
  EXPECT_EQ(w.behaviour<Probe>("p").frames, 0);  // a fresh scene from its file
  EXPECT_TRUE(w.logs.empty());
  auto scenes = w.events("scene");
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_NE(scenes[1].find("\"frame\":" + std::to_string(asked) + ","), std::string::npos)
      << scenes[1];
}

}  // namespace
}  // namespace bc::test
