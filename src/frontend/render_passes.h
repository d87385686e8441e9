// SPDX-License-Identifier: GPL-3.0-or-later
// A frame's passes over its draw list: the shadow map, then in the view the opaque shapes nearest
// first, the sky and clouds behind them, the transparent shapes and last the lines and trails.
// Contract: the GL context current on the calling thread; the GL state is left plain for the user
// interface drawn next.
#pragma once

#include <vector>

#include "frontend/draw_list.h"
#include "frontend/redraw.h"
#include "frontend/render_resources.h"

namespace bc::frontend {

class FramePasses {
 public:
  // Off: the shadow map is drawn every frame even when nothing moved (for like-for-like timing).
  void setShadowCache(bool on) { cacheShadows_ = on; }
  // Draws `f` into its view in `framebuffer` (bound by the caller); the bars outside the view
  // are cleared to black. With a `clip`, only the pixels inside it change.
  void draw(const RenderResources& res, const FrameRecord& f, unsigned framebuffer = 0,
            const PixelRect* clip = nullptr);

 private:
  void drawShadows(const RenderResources& res, const FrameRecord& f, unsigned framebuffer) const;

  bool cacheShadows_ = true;
  std::vector<float> shadowKey_;  // the casters and light of the last shadow map drawn
};

}  // namespace bc::frontend
