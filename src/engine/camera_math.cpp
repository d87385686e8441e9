// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/camera_math.h"

#include <cmath>

#include "engine/object.h"

namespace bc {

namespace {
// Direction in camera space whose forward component is 1.
Vec3 cameraSpaceDir(const Object& camera, float x, float y, int w, int h) {
  float fov = camera.camera ? camera.camera->fov : Camera{}.fov;
  // A size of zero or less counts as one pixel, which keeps the divisions below defined.
  float sw = w > 0 ? float(w) : 1.0f;
  float sh = h > 0 ? float(h) : 1.0f;
  float t = std::tan(fov * 0.5f * kDegToRad);
  // On a screen 800 wide, x = 0, 400 and 800 give nx = -1, 0 and 1.
  float nx = 2.0f * x / sw - 1.0f;
  float ny = 1.0f - 2.0f * y / sh;
  return {nx * t * (sw / sh), ny * t, 1.0f};
}
}  // namespace

Ray screenPointToRay(const Object& camera, float x, float y, int screenWidth, int screenHeight) {
  float nearClip = camera.camera ? camera.camera->nearClip : Camera{}.nearClip;
  Vec3 local = cameraSpaceDir(camera, x, y, screenWidth, screenHeight);
  Quat r = camera.rotation();
  // local has forward component 1, so scaling it by nearClip lands on the near plane at any pixel;
  // normalizing first would land on a sphere.
  return {camera.position() + r.rotate(local * nearClip), normalized(r.rotate(local))};
}

Vec3 screenToWorldPoint(const Object& camera, float x, float y, float depth, int screenWidth,
                        int screenHeight) {
  Vec3 local = cameraSpaceDir(camera, x, y, screenWidth, screenHeight);
  return camera.position() + camera.rotation().rotate(local * depth);
}

}  // namespace bc
