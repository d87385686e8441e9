// SPDX-License-Identifier: GPL-3.0-or-later
// The letterboxed view, the pointer's way from window points to game pixels, and the camera.
#include "frontend/view.h"

#include <gtest/gtest.h>

namespace bc::frontend {
namespace {

struct LetterboxCase {
  int dw, dh;
  Viewport want;
};

TEST(View, LetterboxIsTheLargestCentredPortraitRectangle) {
  const LetterboxCase cases[] = {
      {540, 960, {0, 0, 540, 960}},       // exactly 9:16
      {1080, 1920, {0, 0, 1080, 1920}},   // HiDPI drawable of the same window
      {1920, 1080, {656, 0, 608, 1080}},  // landscape screen: bars left and right
      {540, 1200, {0, 120, 540, 960}},    // too tall: bars top and bottom
      {1000, 960, {230, 0, 540, 960}},    // resized wider
      {91, 160, {0, 0, 90, 160}},         // odd pixel: rounded, centred
  };
  for (const auto& c : cases) {
    Viewport v = letterbox(c.dw, c.dh);
    SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh));
    EXPECT_EQ(v.x, c.want.x);
    EXPECT_EQ(v.y, c.want.y);
    EXPECT_EQ(v.w, c.want.w);
    EXPECT_EQ(v.h, c.want.h);
  }
  Viewport none = letterbox(0, 0);
  EXPECT_EQ(none.w, 0);
}

TEST(View, PointerLandsOnTheDrawnPixelOnHiDpiAndWithBars) {
  // A 540x960 window drawn at twice the pixels: the window's centre is pixel (540, 960).
  PointerMap hidpi = PointerMap::make(540, 960, 1080, 1920);
  Vec3 d = hidpi.toDrawable(270, 480);
  Vec3 s = hidpi.toScreen(d.x, d.y);
  EXPECT_FLOAT_EQ(s.x, 540);
  EXPECT_FLOAT_EQ(s.y, 960);

  // A wide window: the view starts after the left bar.
  PointerMap wide = PointerMap::make(1000, 960, 1000, 960);
  s = wide.toScreen(230 + 10, 5);
  EXPECT_FLOAT_EQ(s.x, 10);
  EXPECT_FLOAT_EQ(s.y, 5);
  EXPECT_FALSE(wide.view.contains(100, 500));
  EXPECT_TRUE(wide.view.contains(240, 500));

  // Reference rectangles scale with the view: the full reference screen is the whole view.
  UiRect r = wide.uiToDrawable({0, 0, kReferenceWidth, kReferenceHeight});
  EXPECT_FLOAT_EQ(r.x, 230);
  EXPECT_FLOAT_EQ(r.w, 540);
  EXPECT_FLOAT_EQ(r.h, 960);
  UiRect half = hidpi.uiToDrawable({540, 960, 108, 192});
  EXPECT_FLOAT_EQ(half.x, 540);
  EXPECT_FLOAT_EQ(half.y, 960);
  EXPECT_FLOAT_EQ(half.w, 108);
}

TEST(View, CameraLooksAlongPlusZWithXRightAndYUp) {
  Camera cam;
  cam.fov = 60;
  CameraView v = CameraView::make({0, 0, 0}, Quat{}, cam, 0.5f);
  float px = 0, py = 0;
  ASSERT_TRUE(v.project({0, 0, 10}, 100, 200, px, py));
  EXPECT_NEAR(px, 50, 1e-3);
  EXPECT_NEAR(py, 100, 1e-3);
  // Right of the camera lands right, above lands up (smaller y), behind is not on screen.
  ASSERT_TRUE(v.project({1, 1, 10}, 100, 200, px, py));
  EXPECT_GT(px, 50);
  EXPECT_LT(py, 100);
  EXPECT_FALSE(v.project({0, 0, -10}, 100, 200, px, py));
  // The vertical field of view spans the screen height: a point at half the angle hits the top.
  float t = std::tan(30 * kDegToRad);
  ASSERT_TRUE(v.project({0, 10 * t, 10}, 100, 200, px, py));
  EXPECT_NEAR(py, 0, 1e-3);
  // A camera turned 90 degrees about Y looks along +X.
  CameraView turned = CameraView::make({0, 0, 0}, Quat::euler({0, 90, 0}), cam, 0.5f);
  ASSERT_TRUE(turned.project({10, 0, 0}, 100, 200, px, py));
  EXPECT_NEAR(px, 50, 1e-3);
}

TEST(View, NormalMatrixUndoesNonUniformScale) {
  Mat4 m = Mat4::pose({3, 4, 5}, Quat::euler({0, 0, 30}), {4, 1, 2});
  auto n = m.normalMatrix();
  // A normal transformed by it stays perpendicular to a transformed tangent.
  Vec3 tangent{0, 0, 1}, normal{0, 1, 0};
  auto t4 = m.apply(tangent.x, tangent.y, tangent.z, 0);
  Vec3 nt{n[0] * normal.x + n[3] * normal.y + n[6] * normal.z,
          n[1] * normal.x + n[4] * normal.y + n[7] * normal.z,
          n[2] * normal.x + n[5] * normal.y + n[8] * normal.z};
  Vec3 tt{t4[0], t4[1], t4[2]};
  EXPECT_NEAR(dot(nt, tt), 0, 1e-5);
  Vec3 t2{1, 0, 0};
  auto u4 = m.apply(t2.x, t2.y, t2.z, 0);
  EXPECT_NEAR(dot(nt, Vec3{u4[0], u4[1], u4[2]}), 0, 1e-5);
}

}  // namespace
}  // namespace bc::frontend
