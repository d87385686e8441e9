// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/redraw.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frontend/draw_list.h"
#include "frontend/gl.h"

namespace bc::frontend {
namespace {

// FNV-1a-like over raw bytes: equal inputs give equal keys, which is all a redraw needs.
struct Hash {
  // Running state of the hash. Every call feeds on what came before, so the order of the calls is
  // part of the key.
  std::uint64_t h = 1469598103934665603ull;
  // Eight bytes a step: a frame's interface is hashed whole every frame, and a busy menu has
  // tens of thousands of bytes of vertices. Each step is a bijection of the state, so a change
  // in any one word always changes the key.
  void bytes(const void* p, std::size_t n) {
    auto* c = static_cast<const unsigned char*>(p);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t w;
      // Copied rather than read through a cast pointer, since the data may not be aligned for
      // eight bytes.
      std::memcpy(&w, c + i, 8);
      h = (h ^ w) * 1099511628211ull;
      // Multiplication carries changes only towards the high bits; this folds them back into the
      // low ones.
      h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
  }
  template <class T>
  void value(const T& v) {
    // Hashes the object's own bytes: a pointer counts by its address, not by what it points to.
    bytes(&v, sizeof v);
  }
  template <class T>
  void list(const std::vector<T>& v) {
    // The length goes in first, so items moving from one list to the next still change the key.
    value(v.size());
    if (!v.empty()) bytes(v.data(), v.size() * sizeof(T));
  }
};

}  // namespace

PixelRect PixelRect::unite(const PixelRect& o) const {
  // An empty rectangle must not take part in the minimum: uniting an all-zero one with 10..20
  // would stretch the result to 0..20.
  if (empty()) return o;
  if (o.empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

PixelRect PixelRect::meet(const PixelRect& o) const {
  PixelRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  // Rectangles that do not overlap give crossed edges, which are replaced by the plain empty
  // rectangle.
  return r.empty() ? PixelRect{} : r;
}

// Covers the frame apart from its cloud vertices, whose movement is measured separately in pixels.
// Meshes count by vertex array name and count, so new contents under the same name leave the key
// unchanged.
std::uint64_t sceneKey(const FrameRecord& f) {
  Hash h;
  h.value(f.view);
  h.value(f.drawableWidth);
  h.value(f.drawableHeight);
  h.value(f.camera.viewProjection);
  h.value(f.lightViewProjection);
  h.value(f.lightDirection);
  h.value(f.background);
  for (auto* list : {&f.opaque, &f.transparent}) {
    h.value(list->size());
    for (const LitDraw& d : *list) {
      h.value(d.vao);
      h.value(d.count);
      h.value(d.model);
      h.value(d.color);
      h.value(d.castsShadow);
    }
  }
  h.list(f.unlitVertices);
  h.value(f.unlitOnTopFrom);
  return h.h;
}

std::uint64_t interfaceKey(const ImDrawData* d, std::uint64_t seed) {
  Hash h;
  // The seed lets a caller chain another key into this one; without valid draw data the result
  // depends on the seed alone.
  h.value(seed);
  if (!d || !d->Valid) return h.h;
  h.value(d->DisplayPos);
  h.value(d->DisplaySize);
  for (int i = 0; i < d->CmdListsCount; ++i) {
    const ImDrawList* l = d->CmdLists[i];
    h.value(l->VtxBuffer.Size);
    h.bytes(l->VtxBuffer.Data, std::size_t(l->VtxBuffer.Size) * sizeof(ImDrawVert));
    h.value(l->IdxBuffer.Size);
    h.bytes(l->IdxBuffer.Data, std::size_t(l->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& c : l->CmdBuffer) {
      h.value(c.ClipRect);
      // Only the texture's id is hashed, so repainting a texture in place does not show in the
      // key.
      h.value(c.TextureId);
      h.value(c.VtxOffset);
      h.value(c.IdxOffset);
      h.value(c.ElemCount);
    }
  }
  return h.h;
}

std::vector<float> cloudPixels(const FrameRecord& f, bool& whole) {
  whole = false;
  std::vector<float> out;
  out.reserve(f.cloudVertices.size() / 3);
  const Mat4& m = f.camera.viewProjection;
  // The view is measured from the top, GL from the bottom: a view at y 100 and 600 high in a
  // drawable of 800 starts at 100 from below.
  int glY = f.drawableHeight - f.view.y - f.view.h;
  // Six floats make a vertex, the first three its position; an incomplete tail is skipped.
  for (std::size_t i = 0; i + 5 < f.cloudVertices.size(); i += 6) {
    auto c = m.apply(f.cloudVertices[i], f.cloudVertices[i + 1], f.cloudVertices[i + 2]);
    // Points at or behind the camera have no usable pixel, so the caller is told that the list is
    // not complete. The negated test catches NaN too.
    if (!(c[3] > 1e-4f)) {
      whole = true;
      continue;
    }
    // Maps -1..1 onto the view: 0 in a view 400 wide at x 10 lands on 210.
    out.push_back(f.view.x + (c[0] / c[3] * 0.5f + 0.5f) * f.view.w);
    out.push_back(glY + (c[1] / c[3] * 0.5f + 0.5f) * f.view.h);
  }
  return out;
}

PixelRect cloudRect(const FrameRecord& f, const std::vector<float>& pixels) {
  if (pixels.empty()) return {};
  float x0 = pixels[0], x1 = pixels[0], y0 = pixels[1], y1 = pixels[1];
  for (std::size_t i = 0; i + 1 < pixels.size(); i += 2) {
    x0 = std::min(x0, pixels[i]), x1 = std::max(x1, pixels[i]);
    y0 = std::min(y0, pixels[i + 1]), y1 = std::max(y1, pixels[i + 1]);
  }
  int glY = f.drawableHeight - f.view.y - f.view.h;
  PixelRect view{f.view.x, glY, f.view.x + f.view.w, glY + f.view.h};
  // A pixel of margin each side for the edge pixels the rasteriser rounds to.
  auto clampInt = [](float v) { return static_cast<int>(std::clamp(v, -1e6f, 1e6f)); };
  // Clamped before the cast, as converting a float beyond int's range is undefined. A span of 10.2
  // to 20.7 becomes 9 to 22.
  PixelRect r{clampInt(std::floor(x0)) - 1, clampInt(std::floor(y0)) - 1,
              clampInt(std::ceil(x1)) + 1, clampInt(std::ceil(y1)) + 1};
  return r.meet(view);
}

float largestMove(const std::vector<float>& a, const std::vector<float>& b) {
  // Lists of different length cannot be compared point by point, so they count as a huge move; two
  // empty lists give 0.
  if (a.size() != b.size()) return 1e9f;
  float most = 0;
  for (std::size_t i = 0; i < a.size(); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
  return most;
}

void clipInterface(ImDrawData* d, const PixelRect& clip, int height) {
  if (!d || !d->Valid) return;
  // ImGui's rectangles run top down from its display origin, in framebuffer pixels here.
  float left = d->DisplayPos.x + clip.x0, right = d->DisplayPos.x + clip.x1;
  // The clip counts y from the bottom, so its upper edge y1 becomes the top: with height 800, y1
  // of 300 gives 500.
  float top = d->DisplayPos.y + (height - clip.y1), bottom = d->DisplayPos.y + (height - clip.y0);
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (ImDrawCmd& c : d->CmdLists[i]->CmdBuffer) {
      c.ClipRect.x = std::max(c.ClipRect.x, left);
      c.ClipRect.y = std::max(c.ClipRect.y, top);
      // Measured against the left edge already moved above, so a command outside the clip ends up
      // with zero width rather than a negative one.
      c.ClipRect.z = std::max(c.ClipRect.x, std::min(c.ClipRect.z, right));
      c.ClipRect.w = std::max(c.ClipRect.y, std::min(c.ClipRect.w, bottom));
    }
}

Canvas::~Canvas() {
  release();
}

// Needs the GL context that made the objects to be current, also when the destructor calls it.
// Zeroing the names makes a second call do nothing.
void Canvas::release() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (color_) glDeleteRenderbuffers(1, &color_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
  fbo_ = color_ = depth_ = 0;
  width_ = height_ = 0;
}

// Keeps the canvas while the size is unchanged; otherwise it is rebuilt and its old picture is
// lost. The size is recorded only once the framebuffer is complete, so after a failure the next
// call tries again. A rebuild leaves the window's framebuffer bound.
bool Canvas::ensure(int width, int height) {
  if (fbo_ && width == width_ && height == height_) return true;
  release();
  if (width <= 0 || height <= 0) return false;
  glGenFramebuffers(1, &fbo_);
  glGenRenderbuffers(1, &color_);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    release();
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

// Needs a successful ensure() first: with fbo_ at 0, source and target would both be the window.
// Only colour is copied, pixel for pixel, so the canvas must have the window's size.
void Canvas::takeFromWindow() const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The same copy the other way, leaving the window bound for whatever is drawn on top.
void Canvas::showOnWindow() const {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace bc::frontend
