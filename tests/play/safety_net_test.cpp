// SPDX-License-Identifier: GPL-3.0-or-later
// The safety net kurtarici on a small scene with real falling balls: it runs the goal floor's own
// play-again check once everything has rested with no ball waiting, and stays out of the way while
// a ball waits, while a ball still rolls, while the floor's own timer is on its way, and after the
// win.
#include "play/safety_net.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/game.h"
#include "engine/object.h"
#include "play/play_support.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

using nlohmann::json;

enum class Panel {
  FromNet,    // the net runs the floor's check
  FromFloor,  // the floor's own timer shows it; the net never fires
  None,
};

struct Case {
  const char* name;
  Vec3 first;                  // where birincitop starts
  std::optional<Vec3> second;  // ikincitop falls from here; unset: it stays on its launcher
  bool secondWaits = false;    // ikincitop switched on, waiting on its launcher
  Panel panel = Panel::FromNet;
  bool countingFloor = false;  // zeminlevikii with its sondurucu objects in place
};

const Vec3 kOnRoof{-6, 3.8f, 0}, kOverBasket{0, 0.9f, 10}, kRampTop{8, 3.6f, 1};

const Case kCases[] = {
    {"into the basket without the chain", kOverBasket, {}},
    {"left on a roof", kOnRoof, {}},
    {"rolling down a long ramp for seconds first", kRampTop, {}},
    {"a contact-counting floor switches its sondurucu objects off",
     kOverBasket,
     {},
     false,
     Panel::FromNet,
     true},
    {"while a ball waits on its launcher", kOnRoof, {}, true, Panel::None},
    {"while the floor's own timer runs", kOnRoof, Vec3{0, 0.9f, 10}, false, Panel::FromFloor},
    {"after the win", Vec3{-1, 0.9f, 10}, Vec3{1, 0.9f, 10}, false, Panel::None},
};

constexpr const char* kSondurucu[] = {"sondurucuo", "sondurucut", "sondurucutr", "sondurucuf",
                                      "sondurucufv"};

json& object(json& scene, std::string_view name) {
  for (json& o : scene["objects"])
    if (o["name"] == name) return o;
  ADD_FAILURE() << "no " << name << " in the fixture";
  return scene;
}

json sceneFor(const Case& c) {
  json scene = json::parse(readBytes(testScenePath("safety_net.json")));
  object(scene, "birincitop")["position"] = {c.first.x, c.first.y, c.first.z};
  json& second = object(scene, "ikincitop");
  if (c.second) {
    second = {{"name", "ikincitop"},
              {"tag", "toplar"},
              {"position", {c.second->x, c.second->y, c.second->z}},
              {"shape", second["shape"]},
              {"body", {{"mass", 1}}}};
  }
  if (c.secondWaits) second["active"] = true;
  if (c.countingFloor) {
    json fields = {{"nextlevbut", "next"}, {"Play_again", "again"}};
    for (const char* s : kSondurucu) {
      scene["objects"].push_back({{"name", s}});
      fields[s] = s;
    }
    object(scene, "basket")["behaviours"] = {{{"class", "zeminlevikii"}, {"fields", fields}}};
  }
  return scene;
}

bool moving(const Object& ball) {
  if (!ball.activeInHierarchy() || !ball.body || ball.body->isKinematic()) return false;
  return ball.body->velocity().length() >= 0.1f || ball.body->angularVelocity().length() >= 0.2f;
}

TEST(SafetyNet, RunsTheFloorsOwnCheckOnlyWhenNothingElseCanHappen) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    World w;
    ASSERT_TRUE(w.load(sceneFor(c).dump()));
    auto& net = w.behaviour<play::SafetyNet>("net");
    Object& again = w.obj("again");
    double lastMoved = 0;
    std::optional<double> panel;
    // 40 real seconds, or one past the panel.
    for (int f = 0; f < 2400 && !(panel && w.game->time().realTime > *panel + 1); ++f) {
      w.frames(1);
      double now = w.game->time().realTime;
      if (!panel && (moving(w.obj("birincitop")) || moving(w.obj("ikincitop")))) lastMoved = now;
      if (!panel && again.activeSelf()) panel = now;
    }
    switch (c.panel) {
      case Panel::FromNet:
        ASSERT_TRUE(panel) << "no play-again panel";
        EXPECT_EQ(net.firings(), 1);
        EXPECT_GE(*panel - lastMoved, play::kRestSeconds);
        EXPECT_LE(*panel - lastMoved, play::kRestSeconds + 0.1);
        break;
      case Panel::FromFloor:
        ASSERT_TRUE(panel) << "no play-again panel";
        EXPECT_EQ(net.firings(), 0);
        // zemincallballone's timer: 15 game-clock seconds after ball 2 lands, at time scale 1.
        EXPECT_GE(*panel, 15);
        break;
      case Panel::None:
        EXPECT_FALSE(panel);
        EXPECT_EQ(net.firings(), 0);
        break;
    }
    if (c.first.x == kRampTop.x) {
      EXPECT_GT(lastMoved, 2 * play::kRestSeconds) << "it rolled";
    }
    if (c.countingFloor) {
      for (const char* s : kSondurucu) EXPECT_FALSE(w.obj(s).activeSelf()) << s;
    }
    if (c.second && c.panel == Panel::None) {
      EXPECT_TRUE(w.obj("next").activeSelf());
    }
  }
}

}  // namespace
}  // namespace bc::test
