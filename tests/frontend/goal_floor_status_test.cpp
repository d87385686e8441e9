// SPDX-License-Identifier: GPL-3.0-or-later
// Every goal-floor family answers the one level status, whatever its level data calls the win
// object: a table over every registered class, and a level on a contact-counting floor whose win
// field is not "nextlevbut", played with real balls, shown as won by the window and measured by
// `difficulty`.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ads/extra_ball.h"
#include "app/difficulty.h"
#include "engine/game.h"
#include "engine/level_status.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "frontend/status.h"
#include "play/counting_floors.h"
#include "play/goal_floors.h"
#include "play/play_support.h"

namespace bc::test {
namespace {

using nlohmann::json;

struct Family {
  std::string winField;
  std::vector<std::string> panels;  // the offer first where there is one
  int balls;
};

// What each family's own table says: the classes that must answer, with their win field, panels
// and ball count.
std::map<std::string, Family> familyTables() {
  std::map<std::string, Family> all;
  for (auto& r : play::goalFloorSpecs())
    all[std::string(r.name)] = {"nextlevbut", {"Play_again"}, r.balls};
  for (auto& r : play::countingFloorSpecs())
    all[std::string(r.name)] = {std::string(r.winField), {"Play_again"}, r.balls};
  for (auto& r : ads::extraBallFloorSpecs())
    all[std::string(r.name)] = {"nextlevbut", {"Play_againfirst", "Play_again"}, r.balls};
  return all;
}

// The floor with `cls`, each of its plain reference fields naming a switched-off marker of the
// field's own name.
json floorScene(const ClassInfo& cls) {
  json fields = json::object(), objects = json::array();
  for (auto& f : cls.fields)
    if (f.kind == FieldKind::Ref && f.needs == Needs::Object) {
      fields[f.name] = f.name;
      objects.push_back(marker(f.name, false));
    }
  json floor = staticBox("floor", {0, 0, 0}, {6, 0.5f, 6});
  floor["behaviours"] = {{{"class", cls.name}, {"fields", fields}}};
  objects.push_back(floor);
  return {{"objects", objects}};
}

TEST(GoalFloorStatus, EveryRegisteredGoalFloorClassAnswersWithItsOwnWinObjectAndPanels) {
  World probe;
  const auto tables = familyTables();
  int floors = 0;
  for (const ClassInfo* cls : probe.registry.all()) {
    SCOPED_TRACE(cls->name);
    auto it = tables.find(cls->name);
    bool answers = dynamic_cast<GoalFloor*>(cls->make().get()) != nullptr;
    EXPECT_EQ(answers, cls->goalFloor);
    EXPECT_EQ(answers, it != tables.end()) << "goal floors are exactly the families' rows";
    if (!answers || it == tables.end()) continue;
    ++floors;
    const Family& fam = it->second;

    World w;
    std::string text = floorScene(*cls).dump();
    ASSERT_TRUE(w.load(text));
    w.frames(1);
    LevelStatus level(*w.game);
    ASSERT_EQ(level.goals().size(), 1u);
    EXPECT_EQ(level.ballsNeeded(), fam.balls);
    EXPECT_EQ(level.ballsCounted(), 0);
    ASSERT_NE(level.winButton(), nullptr);
    EXPECT_EQ(level.winButton()->name(), fam.winField);
    GoalFloor::Panels panels = level.goals()[0].floor->playAgainPanels();
    for (std::size_t i = 0; i < panels.size(); ++i)
      EXPECT_EQ(panels[i] ? panels[i]->name() : "", i < fam.panels.size() ? fam.panels[i] : "");

    // Each panel shows as the play-again state until the win, which hides it.
    for (const std::string& p : fam.panels) {
      w.obj(p).setActive(true);
      EXPECT_TRUE(frontend::readLevel(*w.game->scene()).playAgain) << p;
      EXPECT_TRUE(level.inPlayAgainPanel(w.obj(p)));
      w.obj(p).setActive(false);
    }
    w.obj(fam.panels.back()).setActive(true);
    w.obj(fam.winField).setActive(true);
    frontend::LevelStatus shown = frontend::readLevel(*w.game->scene());
    EXPECT_TRUE(shown.won);
    EXPECT_FALSE(shown.playAgain) << "a won level shows no play-again panel";
    EXPECT_EQ(shown.panelObjects.count(&w.obj(fam.panels.back())), 1u);

    SceneLoad desc = parseScene(w.registry, text, "floor", assetsPath() + "/scenes/prefabs");
    ASSERT_TRUE(desc.ok()) << desc.errors();
    EXPECT_TRUE(describeLevel(*desc.scene, 1).hasGoal);
  }
  EXPECT_EQ(floors, int(tables.size()));
}

TEST(GoalFloorStatus, ALevelOnAContactCountingFloorShowsItsWinAndIsMeasured) {
  // zeminlevdort wins on "leveldorttopu": five contacts, then its own check 15 s after ball 5.
  json floor = staticBox("floor", {0, 0, 0}, {24, 0.5f, 24});
  floor["behaviours"] = {
      {{"class", "zeminlevdort"},
       {"fields", {{"leveldorttopu", "leveldorttopu"}, {"Play_again", "again"}}}}};
  json objects = {floor, marker("leveldorttopu", false), marker("again", false)};
  const char* balls[] = {"birincitop", "ikincitop", "ucuncutop", "bestop"};
  const float heights[] = {0.3f, 0.6f, 1.0f, 2.0f};
  for (int i = 0; i < 4; ++i)
    objects.push_back(ball(balls[i], -6.0f + 3.0f * float(i), 0, 0.25f, heights[i]));
  std::string text = json{{"objects", objects}}.dump();

  World w(registerTestClasses);
  ASSERT_TRUE(w.load(text));
  w.game->setTimeScale(4);
  LevelStatus level(*w.game);
  runUntil(
      w, [&] { return level.won(); }, 600);
  EXPECT_GT(w.game->time().time, 15.0) << "won through its own check after ball 5";
  EXPECT_EQ(level.ballsCounted(), 5);
  EXPECT_EQ(level.ballsNeeded(), 5);
  EXPECT_FALSE(level.playAgainShown());
  frontend::LevelStatus shown = frontend::readLevel(*w.game->scene());
  EXPECT_TRUE(shown.won) << "the window shows the banner";
  EXPECT_EQ(shown.counted, 5);

  SceneLoad desc = parseScene(w.registry, text, "level", assetsPath() + "/scenes/prefabs");
  ASSERT_TRUE(desc.ok()) << desc.errors();
  DifficultyRow row = describeLevel(*desc.scene, 7);
  EXPECT_TRUE(row.hasGoal) << "difficulty keeps the level in its table";
}

TEST(GoalFloorStatus, ThePanelSaysHowManyBallsMadeIt) {
  EXPECT_EQ(frontend::madeItText(5, 7), "5 of 7 balls made it");
  EXPECT_EQ(frontend::madeItText(0, 1), "0 of 1 ball made it");
}

}  // namespace
}  // namespace bc::test
