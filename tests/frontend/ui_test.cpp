// SPDX-License-Identifier: GPL-3.0-or-later
// Which button a press lands on: drawn rectangles in reference units, topmost first, only shown
// buttons, locked ones included (they swallow the tap without acting).
#include "frontend/ui.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace bc::frontend {
namespace {

constexpr const char* kButtons = R"({ "objects": [
  { "name": "under", "button": { "text": "a", "rect": [0, 0, 540, 960] } },
  { "name": "over", "button": { "text": "b", "rect": [270, 480, 540, 480] } },
  { "name": "locked", "button": { "text": "c", "rect": [0, 1500, 540, 200], "interactable": false } },
  { "name": "hud", "active": false },
  { "name": "hidden", "parent": "hud", "button": { "text": "d", "rect": [600, 1500, 400, 200] } },
  { "name": "label", "label": { "text": "e", "rect": [600, 1800, 400, 100] } } ] })";

TEST(UiHit, TopmostShownButtonUnderThePixel) {
  test::World w;
  ASSERT_TRUE(w.load(kButtons));
  // A 540x960 window: reference units are halved.
  PointerMap map = PointerMap::make(540, 960, 540, 960);
  struct Case {
    float x, y;
    const char* want;  // object name, or "" for none
  };
  const Case cases[] = {
      {10, 10, "under"},    {134, 239, "under"}, {200, 300, "over"}, {136, 241, "over"},
      {100, 800, "locked"}, {400, 800, ""},      {400, 925, ""},     {539, 959, ""},
  };
  for (const Case& c : cases) {
    const Object* hit = Ui::buttonAt(*w.game->scene(), map, c.x, c.y);
    EXPECT_EQ(hit ? hit->name() : std::string(), c.want) << c.x << "," << c.y;
  }
  // With bars: the same reference rectangle moves with the view.
  PointerMap wide = PointerMap::make(1000, 960, 1000, 960);
  const Object* hit = Ui::buttonAt(*w.game->scene(), wide, 230 + 10, 10);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->name(), "under");
  EXPECT_EQ(Ui::buttonAt(*w.game->scene(), wide, 10, 10), nullptr);
  // Switching the parent on shows the button, and it takes presses.
  w.obj("hud").setActive(true);
  hit = Ui::buttonAt(*w.game->scene(), map, 400, 800);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->name(), "hidden");
}

}  // namespace
}  // namespace bc::frontend
