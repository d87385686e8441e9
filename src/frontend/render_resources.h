// SPDX-License-Identifier: GPL-3.0-or-later
// What the renderer keeps on the GPU from its init to its end: the shader programs built for a
// Shading, their uniform locations, the shape meshes, the shadow map and the buffers that each
// frame's lines, trails and clouds stream through.
// Contract: every call needs the GL context current on the calling thread; nothing here is drawn,
// the passes (render_passes.h) draw with it.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "frontend/quality.h"

namespace bc::frontend {

struct MeshData;

// The per-vertex sky's grid: rows enough for the horizon's band, columns for the sun's glow.
constexpr int kSkyColumns = 6, kSkyRows = 24;
constexpr float kShadowReach = 60.0f;  // largest half-extent the shadow map covers, world units
constexpr float kFogStart = 80.0f, kFogEnd = 400.0f;

struct GpuMesh {
  unsigned vao = 0, vbo = 0, ebo = 0;
  int count = 0;
};

// GL names of the programs, the shadow map and the streamed buffers.
struct GlNames {
  unsigned litProgram = 0, shadowProgram = 0, unlitProgram = 0, skyProgram = 0, cloudProgram = 0;
  unsigned shadowFbo = 0, shadowTexture = 0;
  int shadowSize = 0;  // texels a side; 1 without shadows (a map never drawn nor looked up)
  unsigned emptyVao = 0, unlitVao = 0, unlitVbo = 0, cloudVao = 0, cloudVbo = 0;
};

struct UniformLocations {
  int model = -1, viewProj = -1, lightViewProj = -1, normalMat = -1, normalOffset = -1, color = -1,
      lightDir = -1, eye = -1, sky = -1, horizon = -1, shadow = -1, texel = -1, fog = -1;
  int shadowMvp = -1;
  int unlitViewProj = -1;
  int skyRight = -1, skyUp = -1, skyForward = -1, skyTan = -1, skySky = -1, skyHorizon = -1,
      skyLight = -1;
  int cloudViewProj = -1;
};

class RenderResources {
 public:
  RenderResources() = default;
  ~RenderResources();
  RenderResources(const RenderResources&) = delete;
  RenderResources& operator=(const RenderResources&) = delete;

  // Compiles shaders for what `shading` draws and makes the meshes. False with a reason when the
  // context cannot.
  bool init(std::string& error, const Shading& shading);
  bool ready() const { return ready_; }
  const Shading& shading() const { return shading_; }
  const GlNames& gl() const { return gl_; }
  const UniformLocations& locations() const { return loc_; }

  const GpuMesh& box() const { return box_; }
  const GpuMesh& sphere() const { return sphere_; }
  const GpuMesh& plane() const { return plane_; }
  // Made on first use: capsules differ in their proportions, so each size gets its own.
  const GpuMesh& capsule(float radius, float height);

 private:
  GpuMesh upload(const MeshData& data);

  bool ready_ = false;
  Shading shading_;
  GlNames gl_;
  UniformLocations loc_;
  GpuMesh box_, sphere_, plane_;
  std::map<std::pair<int, int>, GpuMesh> capsules_;
};

}  // namespace bc::frontend
