// SPDX-License-Identifier: GPL-3.0-or-later
// Screen-to-world conversions of a perspective camera, shared by game code and the renderer so
// that what the player touches is what a ray finds.
// Convention: the camera looks along its object's +Z with +Y up and +X right; screen pixels have
// their origin at the top left and y grows downward; `fov` of the Camera part is vertical, in
// degrees. The camera object's scale is ignored. An object without a Camera part uses the defaults.
#pragma once

#include "engine/math.h"

namespace bc {

class Object;

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
};

// The ray through screen pixel (x, y), starting on the near plane.
Ray screenPointToRay(const Object& camera, float x, float y, int screenWidth, int screenHeight);

// The world point that lies `depth` units in front of the camera (along its forward axis) under
// screen pixel (x, y).
Vec3 screenToWorldPoint(const Object& camera, float x, float y, float depth, int screenWidth,
                        int screenHeight);

}  // namespace bc
