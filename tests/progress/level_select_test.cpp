// SPDX-License-Identifier: GPL-3.0-or-later
// The level select and the resume button, against the stored settings.
#include "progress/level_select.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/record.h"
#include "support/fixture.h"

namespace bc::test {
namespace {

// Six buttons; b4 is locked by the level data, and element 5 of the list is empty, so b6 opens
// level 7.
constexpr const char* kSelect = R"({"objects": [
    {"name": "select", "behaviours": [{"class": "levelyonetimi", "fields":
        {"buttonlarım": ["b1", "b2", "b3", "b4", "b5", null, "b6"]}}]},
    {"name": "b1", "button": {}}, {"name": "b2", "button": {}}, {"name": "b3", "button": {}},
    {"name": "b4", "button": {"interactable": false}}, {"name": "b5", "button": {}},
    {"name": "b6", "button": {}}]})";

// One stored record and the button states it must give. An empty record means the key is never
// written, which is not the same as a stored 0.
struct SelectCase {
  const char* what;
  std::optional<int> record;
  std::vector<bool> interactable;  // b1..b6 after start
};

// A button stays usable when its level is at or below the record. A missing record acts as 1,
// while a stored 0 or -3 locks even b1. Locking is one-way: b4 stays off at records 5 and 100
// because the level data switched it off.
TEST(LevelSelect, LocksEveryLevelAboveTheRecord) {
  const SelectCase cases[] = {
      {"fresh install", std::nullopt, {true, false, false, false, false, false}},
      {"record 1", 1, {true, false, false, false, false, false}},
      {"record 5", 5, {true, true, true, false, true, false}},
      {"record 0", 0, {false, false, false, false, false, false}},
      {"record below 0", -3, {false, false, false, false, false, false}},
      {"record 7 opens b6", 7, {true, true, true, false, true, true}},
      {"record above the buttons", 100, {true, true, true, false, true, true}},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    if (c.record) w.store.setInt(core::kKeyReached, *c.record);
    // Seeding the record goes through the same store, so the counter is zeroed here and the later
    // check sees only writes made by the level select.
    w.store.writes = 0;
    ASSERT_TRUE(w.load(kSelect, 0));
    w.frames(1);
    int changed = 0;
    for (int k = 1; k <= 6; ++k) {
      bool now = w.obj("b" + std::to_string(k)).button->interactable;
      EXPECT_EQ(now, c.interactable[k - 1]) << "b" << k;
      // Compares with the state in the level data, where only b4 starts off. At record 5 only b6
      // (level 7) differs, giving 1; at record 1 b2, b3, b5 and b6 differ, giving 4.
      changed += (k == 4 ? false : true) != now;
    }
    // One event per real change: locking b4, which is already off, must not be traced.
    EXPECT_EQ(static_cast<int>(w.events("interactable").size()), changed);
    EXPECT_EQ(w.store.writes, 0);
    EXPECT_TRUE(w.logs.empty());
  }
}

TEST(LevelSelect, EmptyListChangesNothing) {
  World w;
  ASSERT_TRUE(w.load(R"({"objects": [
      {"name": "select", "behaviours": [{"class": "levelyonetimi", "fields": {"buttonlarım": []}}]},
      {"name": "b1", "button": {}}]})"));
  w.frames(2);
  EXPECT_TRUE(w.obj("b1").button->interactable);
  EXPECT_TRUE(w.events("interactable").empty());
}

TEST(LevelSelect, MenuAfterARecordOfFive) {
  World w;
  w.store.setInt(core::kKeyReached, 5);
  // Loads the menu from the scene table instead of inline JSON, so this also covers how its 63
  // buttons are wired to the level select.
  ASSERT_TRUE(w.game->loadScene(0));
  w.frames(1);
  for (int n = 1; n <= 63; ++n)
    EXPECT_EQ(w.obj("level" + std::to_string(n)).button->interactable, n <= 5) << "level " << n;
}

// The stored resume value and what one click on the resume button must leave behind.
struct ResumeCase {
  const char* what;
  std::optional<int> tut;
  int scene;  // where the click leads
  int yukle;
  int logs;
};

// A missing key reads as 0 and leads to the menu. For 99 and -1 there is no scene to load, so the
// game stays in scene 0 with one log line, yet the counter still holds the value that was read.
TEST(Resume, LoadsTheSceneStoredUnderTut) {
  const ResumeCase cases[] = {
      {"no tut", std::nullopt, 0, 0, 0},      {"tut 0", 0, 0, 0, 0},         {"tut 7", 7, 7, 7, 0},
      {"tut not in the table", 99, 0, 99, 1}, {"tut below 0", -1, 0, -1, 1},
  };
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    if (c.tut) w.store.setInt(core::kKeyResume, *c.tut);
    ASSERT_TRUE(w.game->loadScene(0));
    w.frames(1);
    w.game->click(w.obj("resume"));
    w.frames(2);
    EXPECT_EQ(w.game->sceneIndex(), c.scene);
    // Class-wide: it keeps the value read across the scene load.
    EXPECT_EQ(w.game->classCounter("yuklekaydedileni", "yukle"), c.yukle);
    EXPECT_EQ(static_cast<int>(w.logs.size()), c.logs);
    // Resuming only reads the setting; a store event here would mean the click had written it
    // back.
    EXPECT_TRUE(w.events("store").empty());
  }
}

}  // namespace
}  // namespace bc::test
