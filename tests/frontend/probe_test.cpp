// SPDX-License-Identifier: GPL-3.0-or-later
// The probe's findings, headless: what is under the pointer with its behaviours' fields, the
// waiting balls' ordinals, and a predicted first bounce where the real shot first touches.
#include "frontend/probe.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/roster.h"
#include "engine/camera_math.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "frontend/view.h"
#include "play/launchers.h"
#include "support/fixture.h"

namespace bc::frontend {
namespace {

ProbeRules gameRules() {
  ProbeRules r;
  r.ballOrdinal = [](const Object& o) { return core::ballOrdinal(o.name()); };
  r.launchImpulse = play::kLaunchImpulse;
  return r;
}

// The game screen pixel of a world point.
bool pixelOf(test::World& w, Vec3 p, float& x, float& y) {
  const Object* cam = w.game->scene()->mainCamera();
  CameraView view = CameraView::of(*cam, float(w.game->screenWidth()) / w.game->screenHeight());
  return view.project(p, float(w.game->screenWidth()), float(w.game->screenHeight()), x, y);
}

TEST(Probe, NamesWhatIsUnderThePointerWithItsFieldsAndTheBallsByOrdinal) {
  test::World w;
  ASSERT_TRUE(w.game->loadSceneTable() && w.game->loadScene(1));
  w.frames(2);
  struct Case {
    const char* object;
    Vec3 off;                        // the point aimed at, from the object's centre
    std::vector<std::string> lines;  // in its text
  } cases[] = {
      {"board", {0, 0.2f, 0}, {"board", "tag Untagged", "callballtwo", "  ikincitop = ikincitop"}},
      {"basket", {0, 0.14f, 1.5f}, {"zemincallballone", "  kayit = 2", "  Play_again = again"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    Object* o = w.game->scene()->find(c.object);
    ASSERT_NE(o, nullptr);
    float x = 0, y = 0;
    ASSERT_TRUE(pixelOf(w, o->position() + c.off, x, y));
    Probing in = probe(*w.game, x, y, gameRules());
    EXPECT_EQ(in.hovered, o) << (in.hovered ? in.hovered->name() : "nothing");
    for (auto& line : c.lines)
      EXPECT_NE((in.hoveredText + "\n").find(line + "\n"), std::string::npos) << line << " not in\n"
                                                                              << in.hoveredText;
    EXPECT_FALSE(in.wires.empty());
  }
  // Only the ball that is on: the second waits switched off.
  Probing in = probe(*w.game, 0, 0, gameRules());
  ASSERT_EQ(in.balls.size(), 1u);
  EXPECT_EQ(in.balls[0].ordinal, 1);
  EXPECT_GT(in.balls[0].at.y, w.obj("birincitop").position().y);
}

TEST(Probe, TheFirstBounceIsWhereTheShotFirstTouchesSomething) {
  // Aims up the field: at the board's foot, at the board, and a lob over it. The ball sweeps
  // through space, the prediction follows it by rays round its rim: within two diameters.
  for (float aimY : {420.0f, 300.0f, 200.0f}) {
    SCOPED_TRACE(aimY);
    test::World w;
    ASSERT_TRUE(w.game->loadSceneTable() && w.game->loadScene(1));
    w.frames(2);
    float x = w.game->screenWidth() / 2.0f;
    Probing in = probe(*w.game, x, aimY, gameRules());
    ASSERT_TRUE(in.aimHit.has_value());
    ASSERT_TRUE(in.bounce.has_value());
    // The real shot: aimed there, released, and followed until it stops flying freely.
    w.game->setPointerInput(true, x, aimY);
    w.frames(2);
    Object& ball = w.obj("birincitop");
    w.game->setPointerInput(false, x, aimY);
    Vec3 g{0, -9.81f, 0};
    Vec3 last = ball.position(), lastV{};
    bool flying = false;
    std::optional<Vec3> touched;
    for (int i = 0; i < 400 && !touched; ++i) {
      w.game->time().maximumDeltaTime = 0.02f;  // one physics step a frame, to follow it closely
      w.frames(1);
      Vec3 v = ball.body->velocity();
      if (flying && (v - (lastV + g * 0.02f)).length() > 0.05f) touched = last;
      flying = !ball.body->isKinematic();
      last = ball.position();
      lastV = v;
    }
    ASSERT_TRUE(touched.has_value()) << "the ball never touched anything";
    ASSERT_TRUE(in.bounceBall.has_value());
    EXPECT_LT((*touched - *in.bounceBall).length(), 1.4f)
        << "predicted " << in.bounceBall->x << " " << in.bounceBall->y << " " << in.bounceBall->z
        << ", touched near " << touched->x << " " << touched->y << " " << touched->z;
  }
}

}  // namespace
}  // namespace bc::frontend
