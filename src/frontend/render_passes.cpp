// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/render_passes.h"

#include <cmath>

#include "frontend/gl.h"

namespace bc::frontend {
namespace {

Vec3 rgb(const Color& c) {
  return {c.r, c.g, c.b};
}

// Sky colours from the camera's background: a brighter, paler horizon under it.
Vec3 horizonOf(const Color& bg) {
  return {bg.r + (1 - bg.r) * 0.45f, bg.g + (1 - bg.g) * 0.45f, bg.b + (1 - bg.b) * 0.45f};
}

// Streams this frame's vertices into a buffer and leaves its vertex array bound for the draw.
void streamVertices(GLuint vao, GLuint vbo, const std::vector<float>& vertices) {
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
               vertices.data(), GL_STREAM_DRAW);
}

}  // namespace

void FramePasses::drawShadows(const RenderResources& res, const FrameRecord& f,
                              unsigned framebuffer) const {
  const UniformLocations& l = res.locations();
  const GlNames& g = res.gl();
  glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
  glViewport(0, 0, g.shadowSize, g.shadowSize);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  glUseProgram(g.shadowProgram);
  auto castShadows = [&](const std::vector<LitDraw>& list) {
    for (const LitDraw& d : list) {
      if (!d.castsShadow) continue;
      Mat4 mvp = f.lightViewProjection * d.model;
      glUniformMatrix4fv(l.shadowMvp, 1, GL_FALSE, mvp.data());
      glBindVertexArray(d.vao);
      glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
    }
  };
  castShadows(f.opaque);
  castShadows(f.transparent);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void FramePasses::draw(const RenderResources& res, const FrameRecord& f, unsigned framebuffer,
                       const PixelRect* clip) {
  const UniformLocations& l = res.locations();
  const GlNames& g = res.gl();
  Vec3 sky = rgb(f.background), horizon = horizonOf(f.background);
  float texelWorld = 2.0f * kShadowReach / g.shadowSize;

  // Shadow map: drawn again only when a caster or the light's frame moved. Menus and balls at
  // rest cost no shadow pass, which matters on software GL.
  std::vector<float> key(f.lightViewProjection.m.begin(), f.lightViewProjection.m.end());
  for (auto* list : {&f.opaque, &f.transparent})
    for (const LitDraw& d : *list)
      if (d.castsShadow) {
        key.push_back(static_cast<float>(d.vao));
        key.insert(key.end(), d.model.m.begin(), d.model.m.end());
      }
  bool shadowsMoved = !cacheShadows_ || key != shadowKey_;
  shadowKey_ = std::move(key);
  if (shadowsMoved && res.shading().shadowSize > 0) drawShadows(res, f, framebuffer);

  // Letterbox bars, then the view.
  glViewport(0, 0, f.drawableWidth, f.drawableHeight);
  glClearColor(0, 0, 0, 1);
  if (clip) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(clip->x0, clip->y0, clip->x1 - clip->x0, clip->y1 - clip->y0);
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  int glY = f.drawableHeight - f.view.y - f.view.h;
  glViewport(f.view.x, glY, f.view.w, f.view.h);
  glEnable(GL_SCISSOR_TEST);
  PixelRect inside{f.view.x, glY, f.view.x + f.view.w, glY + f.view.h};
  if (clip) inside = inside.meet(*clip);
  glScissor(inside.x0, inside.y0, inside.x1 - inside.x0, inside.y1 - inside.y0);

  // Opaque shapes, nearest first: what they hide is never shaded.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view flips Z, which turns the meshes' winding around
  glUseProgram(g.litProgram);
  glUniformMatrix4fv(l.viewProj, 1, GL_FALSE, f.camera.viewProjection.data());
  glUniformMatrix4fv(l.lightViewProj, 1, GL_FALSE, f.lightViewProjection.data());
  glUniform1f(l.normalOffset, texelWorld * 1.5f);
  glUniform3f(l.lightDir, f.lightDirection.x, f.lightDirection.y, f.lightDirection.z);
  glUniform3f(l.eye, f.camera.eye.x, f.camera.eye.y, f.camera.eye.z);
  glUniform3f(l.sky, sky.x, sky.y, sky.z);
  glUniform3f(l.horizon, horizon.x, horizon.y, horizon.z);
  glUniform1f(l.texel, 1.0f / g.shadowSize);
  glUniform2f(l.fog, kFogStart, kFogEnd);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, g.shadowTexture);
  glUniform1i(l.shadow, 0);
  auto drawLit = [&](const LitDraw& d) {
    glUniformMatrix4fv(l.model, 1, GL_FALSE, d.model.data());
    glUniformMatrix3fv(l.normalMat, 1, GL_FALSE, d.normal.data());
    glUniform4f(l.color, d.color.r, d.color.g, d.color.b, d.color.a);
    glBindVertexArray(d.vao);
    glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
  };
  for (const LitDraw& d : f.opaque) drawLit(d);

  // The sky lies behind everything, at the far plane, and clouds far off in it: both are drawn
  // after the opaque shapes so that only the pixels those leave are shaded.
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glUseProgram(g.skyProgram);
  Vec3 right = f.camera.rotation.rotate({1, 0, 0}), up = f.camera.rotation.rotate({0, 1, 0}),
       fwd = f.camera.rotation.rotate({0, 0, 1});
  float tanY = std::tan(f.camera.fovY * kDegToRad * 0.5f);
  glUniform3f(l.skyRight, right.x, right.y, right.z);
  glUniform3f(l.skyUp, up.x, up.y, up.z);
  glUniform3f(l.skyForward, fwd.x, fwd.y, fwd.z);
  glUniform2f(l.skyTan, tanY * f.camera.aspect, tanY);
  glUniform3f(l.skySky, sky.x, sky.y, sky.z);
  glUniform3f(l.skyHorizon, horizon.x, horizon.y, horizon.z);
  glUniform3f(l.skyLight, f.lightDirection.x, f.lightDirection.y, f.lightDirection.z);
  glBindVertexArray(g.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, res.shading().skyPerPixel ? 3 : kSkyColumns * kSkyRows * 6);

  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (!f.cloudVertices.empty()) {
    glUseProgram(g.cloudProgram);
    glUniformMatrix4fv(l.cloudViewProj, 1, GL_FALSE, f.camera.viewProjection.data());
    streamVertices(g.cloudVao, g.cloudVbo, f.cloudVertices);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<int>(f.cloudVertices.size() / 6));
  }
  glDepthFunc(GL_LESS);

  if (!f.transparent.empty()) {
    glEnable(GL_CULL_FACE);
    glUseProgram(g.litProgram);
    for (const LitDraw& d : f.transparent) drawLit(d);
  }

  // Lines and trails: blended over the shapes, depth-tested, both sides.
  if (!f.unlitVertices.empty()) {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(g.unlitProgram);
    glUniformMatrix4fv(l.unlitViewProj, 1, GL_FALSE, f.camera.viewProjection.data());
    streamVertices(g.unlitVao, g.unlitVbo, f.unlitVertices);
    int total = static_cast<int>(f.unlitVertices.size() / 7);
    int tested = static_cast<int>(f.unlitOnTopFrom);
    glDrawArrays(GL_TRIANGLES, 0, tested);
    if (total > tested) {
      glDisable(GL_DEPTH_TEST);
      glDrawArrays(GL_TRIANGLES, tested, total - tested);
    }
  }

  // Leave a plain state for the user interface drawn next.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glFrontFace(GL_CCW);
  glViewport(0, 0, f.drawableWidth, f.drawableHeight);
}

}  // namespace bc::frontend
