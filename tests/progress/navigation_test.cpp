// SPDX-License-Identifier: GPL-3.0-or-later
// Scene loaders, the ways back to the menu, quit and kirkyukle, pressed as a player would.
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace bc::test {
namespace {

// Scene with one object that carries both the button and the behaviour its click calls. The
// onClick entry names no class, so the method is looked up by name alone. Both strings go into the
// JSON unescaped and must not contain quotes or backslashes.
std::string oneButton(const std::string& cls, const std::string& method) {
  return R"({"objects": [{"name": "b", "button": {"onClick": [{"method": ")" + method +
         R"("}]}, "behaviours": [{"class": ")" + cls + R"("}]}]})";
}

struct LoaderCase {
  const char* cls;
  const char* method;
  int loads;
};

// Several classes share a method name, such as loadsceneatmisone for 61, 62 and 63, so the index
// has to come from the class and not from the method.
TEST(Navigation, EachLoaderLoadsTheIndexOfItsClass) {
  const LoaderCase cases[] = {
      {"loadscene1", "loadsceneone", 1},         {"loadscene29", "loadscenetwentnine", 29},
      {"loadscene30", "loadscenetwentnine", 30}, {"loadscene43", "loadscenekırhuc", 43},
      {"loadscene48", "loadscenekırksekiz", 48}, {"loadscene61", "loadsceneatmisone", 61},
      {"loadscene62", "loadsceneatmisone", 62},  {"loadscene63", "loadsceneatmisone", 63},
      {"mainmenuone", "backmenuone", 0},         {"mainmenusix", "backmenusix", 0},
      {"menuyedon", "kaydetvedon", 0},           {"savetwo", "kaydetvedon", 0},
  };
  for (const LoaderCase& c : cases) {
    SCOPED_TRACE(c.cls);
    World w;
    // The test scene gets index 5, which no row loads, so a click that did nothing cannot pass as
    // a successful load.
    ASSERT_TRUE(w.load(oneButton(c.cls, c.method), 5));
    w.frames(1);
    w.game->click(w.obj("b"));
    w.frames(1);
    EXPECT_EQ(w.game->sceneIndex(), c.loads);
    EXPECT_EQ(w.events("scene").size(), 2u);  // the test scene, then the one loaded
    // The two kaydetvedon methods, like every loader, store nothing.
    EXPECT_TRUE(w.events("store").empty());
    EXPECT_EQ(w.store.writes, 0);
    EXPECT_TRUE(w.logs.empty());
  }
}

// All three behaviours on the button have the method. The wanted one is in the middle, so picking
// the first or the last match would give 61 or 63 and fail.
TEST(Navigation, SharedMethodNamesArePickedByClass) {
  World w;
  ASSERT_TRUE(w.load(R"({"objects": [{"name": "b",
      "button": {"onClick": [{"class": "loadscene62", "method": "loadsceneatmisone"}]},
      "behaviours": [{"class": "loadscene61"}, {"class": "loadscene62"}, {"class": "loadscene63"}]}]})",
                     5));
  w.game->click(w.obj("b"));
  w.frames(1);
  EXPECT_EQ(w.game->sceneIndex(), 62);
}

TEST(Navigation, AClickDoesNotReachTheSameButtonOfTheNextScene) {
  // The same scene twice: a tap on the old scene's button must not press the new one's.
  World w;
  ASSERT_TRUE(w.load(oneButton("loadscene7", "loadscenseven"), 5));
  w.game->click(w.obj("b"));
  // The click is still pending here, since no frame has run since it was made. Replacing the scene
  // must drop it, even though the new scene has a button of the same name.
  ASSERT_TRUE(w.load(oneButton("loadscene7", "loadscenseven"), 5));
  w.frames(1);
  EXPECT_EQ(w.game->sceneIndex(), 5);
  // A fresh click does load level 7, which shows that the scene stayed at 5 because the old click
  // was dropped and not because the button is dead.
  w.game->click(w.obj("b"));
  w.frames(1);
  EXPECT_EQ(w.game->sceneIndex(), 7);
}

// The method has the same name as the one in loadscene48, but in this class it only sets the
// trigger on the animator given by anim.
TEST(Navigation, KirkyukleFiresEndAndLoadsNothing) {
  World w;
  ASSERT_TRUE(w.load(R"({"objects": [{"name": "door", "animator": {}},
      {"name": "b", "button": {"onClick": [{"method": "loadscenekırksekiz"}]},
       "behaviours": [{"class": "kirkyukle", "fields": {"anim": "door"}}]}]})",
                     40));
  w.game->click(w.obj("b"));
  // Three frames after a single click: the trigger must be set once per click, not once per frame.
  w.frames(3);
  EXPECT_EQ(w.obj("door").animator->triggers, std::vector<std::string>{"end"});
  w.game->click(w.obj("b"));
  w.frames(1);
  EXPECT_EQ(w.obj("door").animator->triggers, (std::vector<std::string>{"end", "end"}));
  EXPECT_EQ(w.game->sceneIndex(), 40);
  // The one scene event is the test scene's own load.
  EXPECT_EQ(w.events("scene").size(), 1u);
  EXPECT_TRUE(w.logs.empty());
}

// With no anim field each click has nothing to trigger. Three clicks give one log line in total,
// and the scene stays loaded.
TEST(Navigation, KirkyukleWithoutAnimLogsOnce) {
  World w;
  ASSERT_TRUE(w.load(oneButton("kirkyukle", "loadscenekırksekiz"), 40));
  for (int i = 0; i < 3; ++i) {
    w.game->click(w.obj("b"));
    w.frames(1);
  }
  EXPECT_EQ(w.logs.size(), 1u);
  EXPECT_EQ(w.game->sceneIndex(), 40);
}

TEST(Navigation, QuitEndsTheGameWithCodeZero) {
  World w;
  ASSERT_TRUE(w.load(oneButton("quit", "kapat"), 0));
  w.game->setTraceSink([&](const std::string& l) { w.trace.push_back(l); });
  EXPECT_FALSE(w.game->quitRequested());
  w.game->click(w.obj("b"));
  w.frames(1);
  EXPECT_TRUE(w.game->quitRequested());
  EXPECT_EQ(w.game->exitCode(), 0);
  // Must stop the test on failure, because the next line reads element 0.
  ASSERT_EQ(w.events("quit").size(), 1u);
  EXPECT_NE(w.events("quit")[0].find("\"code\":0"), std::string::npos);
}

// Every level button of the menu opens its own level, and each level leads back.
TEST(Navigation, MenuReachesEveryLevelAndBack) {
  World w;
  // With a record of 63 no level button is locked; a lower value would leave the later ones
  // unclickable.
  w.store.setInt("gelinenLevel", 63);
  for (int n = 1; n <= 63; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(w.game->loadScene(0));
    w.frames(1);
    // This reference belongs to the menu scene, so use it only before the frame below, which
    // replaces that scene with level n.
    Object& button = w.obj("level" + std::to_string(n));
    EXPECT_EQ(button.button->text, std::to_string(n));
    w.game->click(button);
    w.frames(1);
    // Fatal on a mismatch, since the next click needs the menu button of the level just opened.
    ASSERT_EQ(w.game->sceneIndex(), n);
    w.game->click(w.obj("menu"));
    w.frames(1);
    EXPECT_EQ(w.game->sceneIndex(), 0);
  }
  // Checked after the loop, so it covers all 63 round trips.
  EXPECT_TRUE(w.logs.empty());
}

}  // namespace
}  // namespace bc::test
