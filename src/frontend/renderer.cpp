// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/renderer.h"

#include "frontend/gl.h"

namespace bc::frontend {

// Runs both halves back to back with draw()'s defaults, so the whole frame goes to framebuffer 0.
void Renderer::render(const Scene* scene, double gameTime, double realTime, Viewport view,
                      int drawableW, int drawableH) {
  prepare(scene, gameTime, realTime, view, drawableW, drawableH);
  draw();
}

// Draws whatever prepare() last left in frame_, so one prepared frame can be drawn again into
// another framebuffer or clip.
void Renderer::draw(unsigned framebuffer, const PixelRect* clip) {
  if (!res_.ready()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  passes_.draw(res_, frame_, framebuffer, clip);
}

// The trails and the shot trace are updated first because buildDrawList() reads both; a set
// camera_ also forces the aim guide off.
void Renderer::prepare(const Scene* scene, double gameTime, double realTime, Viewport view,
                       int drawableW, int drawableH) {
  if (!res_.ready()) return;
  frame_.view = view;
  frame_.drawableWidth = drawableW;
  frame_.drawableHeight = drawableH;
  trails_.update(scene, gameTime);
  shotTrace_.update(scene);
  buildDrawList(scene, static_cast<float>(realTime), trails_, res_, frame_,
                {camera_ ? AimGuide::Off : aimGuide_, &shotTrace_.points(), glow_},
                camera_ ? &*camera_ : nullptr);
}

}  // namespace bc::frontend
