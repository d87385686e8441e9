// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/view.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"

namespace bc::frontend {

// Fits the portrait view into the drawable, then supplies the arithmetic that places interface
// rectangles and world points in it. PointerMap carries the fitted view and the window's pixel
// density. CameraView combines a view and a projection matrix, and project() takes a world point
// through both to a screen pixel. Matrices act on column vectors, so the right-hand factor of a
// product applies first.
Viewport letterbox(int dw, int dh) {
  Viewport v;
  if (dw <= 0 || dh <= 0) return v;
  // Integer arithmetic so that the view is the same on every machine: w/h = 9/16.
  if (static_cast<long long>(dw) * 16 >= static_cast<long long>(dh) * 9) {
    v.h = dh;
    v.w = std::max(1, static_cast<int>((static_cast<long long>(dh) * 9 + 8) / 16));
  } else {
    v.w = dw;
    v.h = std::max(1, static_cast<int>((static_cast<long long>(dw) * 16 + 4) / 9));
  }
  v.w = std::min(v.w, dw);
  v.h = std::min(v.h, dh);
  v.x = (dw - v.w) / 2;
  v.y = (dh - v.h) / 2;
  return v;
}

PointerMap PointerMap::make(int ww, int wh, int dw, int dh) {
  PointerMap p;
  p.view = letterbox(dw, dh);
  // A window of no size gives a ratio of 1 instead of a division by zero. A window 800 points wide
  // with 1600 pixels gives 2.
  p.pixelsPerPointX = ww > 0 ? static_cast<float>(dw) / ww : 1.0f;
  p.pixelsPerPointY = wh > 0 ? static_cast<float>(dh) / wh : 1.0f;
  return p;
}

UiRect PointerMap::uiToDrawable(const UiRect& r) const {
  // Each axis has its own scale because the view is rounded to whole pixels: 608 x 1080 gives
  // 0.56296 across and 0.5625 down, and a full reference rectangle still fills the view exactly.
  float sx = view.w / kReferenceWidth, sy = view.h / kReferenceHeight;
  return {view.x + r.x * sx, view.y + r.y * sy, r.w * sx, r.h * sy};
}

Mat4 Mat4::operator*(const Mat4& o) const {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += at(i, k) * o.at(k, j);
      r.at(i, j) = s;
    }
  return r;
}

std::array<float, 4> Mat4::apply(float x, float y, float z, float w) const {
  std::array<float, 4> r{};
  for (int i = 0; i < 4; ++i) r[i] = at(i, 0) * x + at(i, 1) * y + at(i, 2) * z + at(i, 3) * w;
  return r;
}

Mat4 Mat4::translation(Vec3 t) {
  Mat4 r;
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

Mat4 Mat4::scale(Vec3 s) {
  Mat4 r;
  r.at(0, 0) = s.x;
  r.at(1, 1) = s.y;
  r.at(2, 2) = s.z;
  return r;
}

Mat4 Mat4::rotation(Quat q) {
  Mat4 r;
  // The columns of a rotation matrix are the turned axes; the last row and column stay those of
  // the identity.
  Vec3 cx = q.rotate({1, 0, 0}), cy = q.rotate({0, 1, 0}), cz = q.rotate({0, 0, 1});
  r.at(0, 0) = cx.x, r.at(1, 0) = cx.y, r.at(2, 0) = cx.z;
  r.at(0, 1) = cy.x, r.at(1, 1) = cy.y, r.at(2, 1) = cy.z;
  r.at(0, 2) = cz.x, r.at(1, 2) = cz.y, r.at(2, 2) = cz.z;
  return r;
}

Mat4 Mat4::pose(Vec3 p, Quat q, Vec3 s) {
  Mat4 r = rotation(q);
  // Scaling the columns equals multiplying by a scale matrix on the right, so scale acts before
  // rotation. The translation is written afterwards and is not scaled.
  for (int row = 0; row < 3; ++row) {
    r.at(row, 0) *= s.x;
    r.at(row, 1) *= s.y;
    r.at(row, 2) *= s.z;
  }
  r.at(0, 3) = p.x;
  r.at(1, 3) = p.y;
  r.at(2, 3) = p.z;
  return r;
}

Mat4 Mat4::perspective(float fovY, float aspect, float n, float f) {
  Mat4 r;
  float t = 1.0f / std::tan(fovY * kDegToRad * 0.5f);
  // Clears the identity's diagonal: the last element must be 0 so that w comes out as -z, the
  // depth to divide by. Depth -n then maps to -1 and -f to 1. n and f must differ.
  r.m.fill(0);
  r.at(0, 0) = t / aspect;
  r.at(1, 1) = t;
  r.at(2, 2) = (f + n) / (n - f);
  r.at(2, 3) = 2 * f * n / (n - f);
  r.at(3, 2) = -1;
  return r;
}

Mat4 Mat4::ortho(float l, float rt, float b, float t, float n, float f) {
  Mat4 r;
  r.at(0, 0) = 2 / (rt - l);
  r.at(1, 1) = 2 / (t - b);
  r.at(2, 2) = -2 / (f - n);
  r.at(0, 3) = -(rt + l) / (rt - l);
  r.at(1, 3) = -(t + b) / (t - b);
  r.at(2, 3) = -(f + n) / (f - n);
  return r;
}

Mat4 Mat4::view(Vec3 eye, Quat q) {
  // Inverse pose, then Z negated so that the camera's forward becomes GL's -Z.
  Mat4 r = rotation(q.conjugate()) * translation(-eye);
  for (int col = 0; col < 4; ++col) r.at(2, col) = -r.at(2, col);
  return r;
}

std::array<float, 9> Mat4::normalMatrix() const {
  float a = at(0, 0), b = at(0, 1), c = at(0, 2);
  float d = at(1, 0), e = at(1, 1), f = at(1, 2);
  float g = at(2, 0), h = at(2, 1), i = at(2, 2);
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  float det = a * A + b * B + c * C;
  // A flattened matrix has no inverse; zeros come back instead of infinities.
  float inv = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
  // inverse = adj / det with adj = cofactor^T; its transpose is the cofactor matrix itself.
  // Column-major 3x3 of the cofactor matrix (row r, col c at [c*3 + r]).
  return {A * inv, D * inv, G * inv, B * inv, E * inv, H * inv, C * inv, F * inv, I * inv};
}

CameraView CameraView::make(Vec3 eye, Quat rotation, const Camera& camera, float aspect) {
  CameraView v;
  v.eye = eye;
  v.rotation = rotation;
  v.fovY = camera.fov;
  // A screen without a usable size falls back to the portrait shape, which also keeps
  // perspective() from dividing by zero.
  v.aspect = aspect > 0 ? aspect : 9.0f / 16.0f;
  v.view = Mat4::view(eye, rotation);
  v.projection = Mat4::perspective(v.fovY, v.aspect, camera.nearClip, camera.farClip);
  v.viewProjection = v.projection * v.view;
  return v;
}

CameraView CameraView::of(const Object& o, float aspect) {
  Camera fallback;
  // An object without a camera part is viewed with the default Camera settings from its own
  // position.
  return make(o.position(), o.rotation(), o.camera ? *o.camera : fallback, aspect);
}

bool CameraView::project(Vec3 p, float w, float h, float& px, float& py) const {
  auto c = viewProjection.apply(p.x, p.y, p.z);
  // c[3] is the depth ahead of the camera. At or behind it the division would fail or mirror the
  // point, so px and py are left untouched. A point off the sides of the screen still returns
  // true.
  if (c[3] <= 1e-6f) return false;
  px = (c[0] / c[3] * 0.5f + 0.5f) * w;
  // Y is flipped because clip space points up and pixels count down: 1 gives row 0, and -1 gives
  // h.
  py = (0.5f - c[1] / c[3] * 0.5f) * h;
  return true;
}

}  // namespace bc::frontend
