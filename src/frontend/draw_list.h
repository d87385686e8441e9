// SPDX-License-Identifier: GPL-3.0-or-later
// One frame's draw list: what the passes draw (render_passes.h), worked out from the scene on the
// CPU alone. Objects switched off in the hierarchy and hidden renders are left out. The first
// active object with a camera is the view; without one a default camera looks along +Z.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "frontend/aim_guide.h"
#include "frontend/trails.h"
#include "frontend/view.h"

namespace bc {
class Scene;
}  // namespace bc

namespace bc::frontend {

class RenderResources;

// One draw of a lit shape, as issued in the last frame (also what a benchmark replays).
struct LitDraw {
  unsigned vao = 0;
  int count = 0;
  Mat4 model;
  std::array<float, 9> normal{};
  Color color;
  bool castsShadow = true;
  int surface = 0;  // the material's Surface
  bool box = false;
};

// The data of a frame, for the passes and for callers that look at what was drawn.
struct FrameRecord {
  Viewport view;
  int drawableWidth = 0, drawableHeight = 0;
  CameraView camera;
  Mat4 lightViewProjection;
  Vec3 lightDirection;
  Color background;
  std::vector<LitDraw> opaque, transparent;  // opaque nearest first, transparent farthest first
  std::vector<float> unlitVertices;          // x y z r g b a, triangles
  std::size_t unlitOnTopFrom = 0;      // vertices from here on are drawn without the depth test
  std::vector<float> sceneryVertices;  // x y z r g b a, triangles: hills far off, behind all
  std::vector<float> cloudVertices;    // x y z u v alpha, triangles
  float time = 0;
  std::vector<std::vector<Vec3>> aimArcs;  // the aim guide's arcs as drawn, one a launcher
};

// Fills `f` (its view and drawable size already set) for `scene` (may be null: sky only): the
// camera and light, the lit shapes, lines, trails and aim markers, the clouds at `realTime`, and
// the light's frame fitted to what casts or takes shadows. Meshes of new capsule sizes are made
// in `res`.
// What the window adds for reading a shot: the aim guide and the last shot's path.
struct ShotGuides {
  AimGuide aim = AimGuide::Off;
  const std::vector<Vec3>* lastShot = nullptr;
  // Objects lit up for a moment (a chain board calling the next ball): 0..1 by object id.
  const std::unordered_map<std::uint32_t, float>* glow = nullptr;
};

// `camera`, given: the view from there instead of the scene's camera (the window's fly-over).
void buildDrawList(const Scene* scene, float realTime, const TrailRecorder& trails,
                   RenderResources& res, FrameRecord& f, const ShotGuides& guides = {},
                   const CameraPose* camera = nullptr);

}  // namespace bc::frontend
