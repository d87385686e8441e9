// SPDX-License-Identifier: GPL-3.0-or-later
// Draws a scene with OpenGL 3.3 core: a sky gradient with drifting clouds, the shapes of the
// objects lit by a sun with a shadow map, the two-point lines and the trails as fading ribbons.
// How much of that each pixel pays for (shadow map, per-pixel light, sky) is the Shading given
// to init(); the default is the full look. In three pieces: what lives on the GPU
// (render_resources.h), the frame's draw list built from the scene (draw_list.h) and the passes
// that draw it (render_passes.h).
// Contract: every call needs the GL context current on the calling thread; render() reads the
// scene and never changes it.
#pragma once

#include <optional>
#include <string>

#include "frontend/aim_guide.h"
#include "frontend/draw_list.h"
#include "frontend/quality.h"
#include "frontend/redraw.h"
#include "frontend/render_passes.h"
#include "frontend/render_resources.h"
#include "frontend/trails.h"
#include "frontend/view.h"

namespace bc {
class Scene;
}  // namespace bc

namespace bc::frontend {

class Renderer {
 public:
  Renderer() = default;
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Compiles shaders for what `shading` draws and makes the meshes. False with a reason when the
  // context cannot.
  bool init(std::string& error, const Shading& shading = {}) { return res_.init(error, shading); }
  const Shading& shading() const { return res_.shading(); }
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
  const RenderResources& resources() const { return res_; }
  // Off: the shadow map is drawn every frame even when nothing moved (for like-for-like timing).
  void setShadowCache(bool on) { passes_.setShadowCache(on); }
  const TrailRecorder& trails() const { return trails_; }
  // The aim guide's length (aim_guide.h); off by default, the window sets the player's.
  void setAimGuide(AimGuide g) { aimGuide_ = g; }
  AimGuide aimGuide() const { return aimGuide_; }
  const ShotTrace& shotTrace() const { return shotTrace_; }
  // Objects to light up, by id (0..1), read at every prepare(); null for none.
  void setGlow(const std::unordered_map<std::uint32_t, float>* glow) { glow_ = glow; }
  // Given: frames are seen from there instead of the scene's camera, without the aim guide (the
  // window's fly-over, while nothing can be aimed).
  void setCamera(std::optional<CameraPose> pose) { camera_ = pose; }

 private:
  RenderResources res_;
  TrailRecorder trails_;
  ShotTrace shotTrace_;
  AimGuide aimGuide_ = AimGuide::Off;
  const std::unordered_map<std::uint32_t, float>* glow_ = nullptr;
  std::optional<CameraPose> camera_;
  FrameRecord frame_;
  FramePasses passes_;
};

}  // namespace bc::frontend
