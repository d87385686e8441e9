// SPDX-License-Identifier: GPL-3.0-or-later
// Where the game's portrait view sits in the window, how window points map onto it, and the
// camera matrices that draw the scene into it. Pure arithmetic: no SDL, no GL.
//
// Coordinates: the game is left-handed (X right, Y up, +Z away from the camera). GL eye space
// looks down -Z, so the view matrix flips Z; a triangle wound counter-clockwise in game space is
// therefore clockwise on screen.
#pragma once

#include <array>

#include "engine/math.h"
#include "engine/parts.h"

namespace bc {
class Object;
}

namespace bc::frontend {

// The portrait reference resolution that UI rectangles are given in.
constexpr float kReferenceWidth = 1080.0f;
constexpr float kReferenceHeight = 1920.0f;

// A rectangle in drawable pixels, origin top left.
struct Viewport {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// The largest 9:16 rectangle centred in a drawable of this size (bars left/right or top/bottom).
Viewport letterbox(int drawableWidth, int drawableHeight);

// From window points (what SDL reports for the mouse) to pixels of the game's screen: the
// letterboxed view, origin at its top left, in drawable pixels (sharp on HiDPI).
struct PointerMap {
  Viewport view;
  float pixelsPerPointX = 1, pixelsPerPointY = 1;  // drawable / window size

  static PointerMap make(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
  // Window point -> drawable pixel.
  Vec3 toDrawable(float wx, float wy) const {
    return {wx * pixelsPerPointX, wy * pixelsPerPointY, 0};
  }
  // Drawable pixel -> game screen pixel (may lie outside the view).
  Vec3 toScreen(float dx, float dy) const { return {dx - view.x, dy - view.y, 0}; }
  // Normalised touch position (0..1 over the window) -> drawable pixel.
  Vec3 touchToDrawable(float nx, float ny, int drawableWidth, int drawableHeight) const {
    return {nx * drawableWidth, ny * drawableHeight, 0};
  }
  // Reference UI rectangle -> drawable pixels.
  float uiScale() const { return view.h / kReferenceHeight; }
  UiRect uiToDrawable(const UiRect& r) const;
};

// Column-major 4x4 matrix, as GL takes it.
struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  Mat4 operator*(const Mat4& o) const;
  std::array<float, 4> apply(float x, float y, float z, float w = 1) const;
  const float* data() const { return m.data(); }

  static Mat4 translation(Vec3 t);
  static Mat4 scale(Vec3 s);
  static Mat4 rotation(Quat q);
  // World pose of a part: T * R * S.
  static Mat4 pose(Vec3 position, Quat rotation, Vec3 scale);
  static Mat4 perspective(float fovYDegrees, float aspect, float nearClip, float farClip);
  static Mat4 ortho(float left, float right, float bottom, float top, float nearClip,
                    float farClip);
  // The view of a camera at `eye` with `rotation`, looking along its +Z; Z flipped for GL.
  static Mat4 view(Vec3 eye, Quat rotation);
  // Upper-left 3x3 inverse-transpose, for normals, as a column-major 3x3.
  std::array<float, 9> normalMatrix() const;
};

// Where a camera stands and which way it looks (+Z forward, +Y up).
struct CameraPose {
  Vec3 eye;
  Quat rotation;
};

// What a camera sees on a screen of this size.
struct CameraView {
  Mat4 view, projection, viewProjection;
  Vec3 eye;
  Quat rotation;
  float fovY = 60, aspect = 9.0f / 16.0f;
  float farClip = 1000;

  static CameraView make(Vec3 eye, Quat rotation, const Camera& camera, float aspect);
  static CameraView of(const Object& cameraObject, float aspect);
  // Screen pixel (origin top left) of a world point, false behind the camera.
  bool project(Vec3 world, float screenW, float screenH, float& px, float& py) const;
};

}  // namespace bc::frontend
