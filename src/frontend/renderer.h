// SPDX-License-Identifier: GPL-3.0-or-later
// Draws a scene with OpenGL 3.3 core: a sky gradient with drifting clouds, the shapes of the
// objects lit by a sun with a shadow map, the two-point lines and the trails as fading ribbons.
// How much of that each pixel pays for (shadow map, per-pixel light, sky) is the Shading given
// to init(); the default is the full look.
// Contract: every call needs the GL context current on the calling thread; render() reads the
// scene and never changes it. Objects switched off in the hierarchy and hidden renders are not
// drawn. The first active object with a camera is the view; without one a default camera looks
// along +Z.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/quality.h"
#include "frontend/redraw.h"
#include "frontend/trails.h"
#include "frontend/view.h"

namespace bc {
class Scene;
struct Line;
struct Time;
}  // namespace bc

namespace bc::frontend {

struct MeshData;

// One draw of a lit shape, as issued in the last frame (also what a benchmark replays).
struct LitDraw {
  unsigned vao = 0;
  int count = 0;
  Mat4 model;
  std::array<float, 9> normal{};
  Color color;
  bool castsShadow = true;
};

// GL names and the data of the last frame, for callers that replay its draws.
struct FrameRecord {
  unsigned litProgram = 0, shadowProgram = 0, unlitProgram = 0, skyProgram = 0, cloudProgram = 0;
  unsigned shadowFbo = 0, shadowTexture = 0;
  int shadowSize = 0;
  unsigned emptyVao = 0, unlitVao = 0, unlitVbo = 0, cloudVao = 0, cloudVbo = 0;
  Viewport view;
  int drawableWidth = 0, drawableHeight = 0;
  CameraView camera;
  Mat4 lightViewProjection;
  Vec3 lightDirection;
  Color background;
  std::vector<LitDraw> opaque, transparent;
  std::vector<float> unlitVertices;  // x y z r g b a, triangles
  std::size_t unlitOnTopFrom = 0;    // vertices from here on are drawn without the depth test
  std::vector<float> cloudVertices;  // x y z u v alpha, triangles
  float time = 0;
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles shaders for what `shading` draws and makes the meshes. False with a reason when the
  // context cannot.
  bool init(std::string& error, const Shading& shading = {});
  const Shading& shading() const { return shading_; }
  // Draws `scene` (may be null: sky only) into `view` of a drawable of the given size; the bars
  // outside the view are cleared to black. `gameTime` drives the trails, `realTime` the clouds.
  void render(const Scene* scene, double gameTime, double realTime, Viewport view, int drawableW,
              int drawableH);
  // render() in two halves: what the frame holds (lastFrame()), then drawing it into
  // `framebuffer`, only the pixels inside `clip` when one is given.
  void prepare(const Scene* scene, double gameTime, double realTime, Viewport view, int drawableW,
               int drawableH);
  void draw(unsigned framebuffer = 0, const PixelRect* clip = nullptr);

  const FrameRecord& lastFrame() const { return frame_; }
  // Off: the shadow map is drawn every frame even when nothing moved (for like-for-like timing).
  void setShadowCache(bool on) { cacheShadows_ = on; }
  const TrailRecorder& trails() const { return trails_; }

 private:
  struct Mesh {
    unsigned vao = 0, vbo = 0, ebo = 0;
    int count = 0;
  };
  Mesh upload(const MeshData& data);
  const Mesh& capsule(float radius, float height);
  void collect(const Scene& scene);
  void pushAimLine(const Line& l);
  void buildClouds(float realTime);
  void fitShadow();
  void drawShadows();
  void drawFrame(const PixelRect* clip);

  bool ready_ = false;
  Shading shading_;
  Mesh box_, sphere_, plane_;
  std::map<std::pair<int, int>, Mesh> capsules_;
  TrailRecorder trails_;
  FrameRecord frame_;
  std::array<float, 6> bounds_{};  // min xyz, max xyz of what casts or takes shadows
  bool haveBounds_ = false;
  unsigned target_ = 0;
  bool cacheShadows_ = true;
  std::vector<float> shadowKey_;
  std::vector<float> markers_;  // the aim markers of this frame, drawn over everything
  struct Locations;
  std::unique_ptr<Locations> loc_;
};

}  // namespace bc::frontend
