// SPDX-License-Identifier: GPL-3.0-or-later
// Animation triggers: a clip of the level data takes its object to a pose on the game clock.
#include <gtest/gtest.h>

#include <cmath>

#include "support/fixture.h"

namespace bc::test {
namespace {

constexpr const char* kLift = R"({"objects": [
  {"name": "lid", "position": [0, 1, 0], "scale": [1, 1, 1],
   "animator": {"end": {"seconds": 1, "position": [0, 5, 2], "rotation": [0, 90, 0],
                        "scale": [3, 3, 3]},
                "snap": {"seconds": 0, "position": [9, 9, 9]}},
   "children": [{"name": "knob", "position": [1, 0, 0]}]},
  {"name": "b", "button": {"onClick": [{"method": "loadscenekırksekiz"}]},
   "behaviours": [{"class": "kirkyukle", "fields": {"anim": "lid"}}]}]})";

void expectNear(Vec3 got, Vec3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
  EXPECT_NEAR(got.z, want.z, 1e-3f);
}

TEST(Animation, TheEndClipTakesItsObjectToThePoseOverItsSeconds) {
  World w;
  ASSERT_TRUE(w.load(kLift, 63));
  Object& lid = w.obj("lid");
  w.frames(5);
  expectNear(lid.localPosition(), {0, 1, 0});  // nothing plays before the trigger

  w.game->click(w.obj("b"));
  w.frames(1);  // the click lands and the clip takes its first step in the same frame
  EXPECT_GT(lid.localPosition().y, 1.0f);
  EXPECT_LT(lid.localPosition().y, 1.1f);  // eased: a soft start
  w.frames(29);                            // half of the second
  expectNear(lid.localPosition(), {0, 3, 1});
  EXPECT_NEAR(lid.localRotation().eulerDegrees().y, 45, 0.1f);
  expectNear(lid.localScale(), {2, 2, 2});
  // Children ride along.
  expectNear(w.obj("lid/knob").position(), lid.localPosition() + lid.rotation().rotate({2, 0, 0}));

  w.frames(40);
  expectNear(lid.localPosition(), {0, 5, 2});
  EXPECT_NEAR(lid.localRotation().eulerDegrees().y, 90, 0.1f);
  expectNear(lid.localScale(), {3, 3, 3});
  EXPECT_FALSE(lid.animator->playing >= 0);
  EXPECT_EQ(w.game->sceneIndex(), 63);
  EXPECT_TRUE(w.logs.empty());
}

TEST(Animation, TriggersRecordAlwaysAndRestartFromWhereTheObjectIs) {
  struct Case {
    const char* name;
    const char* trigger;
    int framesBefore;  // into an "end" clip already fired, -1 for none
    bool switchOff;    // the object is off while the frames run
    Vec3 after30;      // where the lid is 30 frames after `trigger`
  };
  const Case cases[] = {
      {"no clip for the trigger", "wobble", -1, false, {0, 1, 0}},
      {"a clip of zero seconds lands at once", "snap", -1, false, {9, 9, 9}},
      {"end fired again halfway restarts from there", "end", 30, false, {0, 4, 1.5f}},
      {"an object switched off holds its clip", "end", -1, true, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    ASSERT_TRUE(w.load(kLift, 63));
    Object& lid = w.obj("lid");
    if (c.framesBefore >= 0) {
      w.game->fireTrigger(lid, "end");
      w.frames(c.framesBefore);
    }
    if (c.switchOff) lid.setActive(false);
    w.game->fireTrigger(lid, c.trigger);
    w.frames(30);
    expectNear(lid.localPosition(), c.after30);
    EXPECT_EQ(lid.animator->triggers.back(), c.trigger);
    EXPECT_EQ(lid.animator->triggers.size(), c.framesBefore >= 0 ? 2u : 1u);
    if (c.switchOff) {
      lid.setActive(true);
      w.frames(60);
      expectNear(lid.localPosition(), {0, 5, 2});
    }
  }
}

}  // namespace
}  // namespace bc::test
