// SPDX-License-Identifier: GPL-3.0-or-later
// What a frame must draw again. A menu mostly stands still: its clouds drift and a button lights
// up under the pointer. A frame whose shapes, lines and interface are what the last one drew
// redraws only the pixels its clouds cover now or covered then, inside a copy of the picture
// kept for that (the canvas), and a frame in which nothing moved by a pixel draws nothing.
// Contract: GL calls need the context current; game thread only.
#pragma once

#include <cstdint>
#include <vector>

struct ImDrawData;

namespace bc::frontend {

struct FrameRecord;

// Framebuffer pixels, origin bottom left as GL counts them; x1 and y1 excluded.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  PixelRect unite(const PixelRect& o) const;
  PixelRect meet(const PixelRect& o) const;
};

// Everything a frame draws but its clouds (camera, light, shapes, lines, view), as one hash.
std::uint64_t sceneKey(const FrameRecord& f);
// The interface's draw lists (vertices, indices, clip rectangles, textures), as one hash.
std::uint64_t interfaceKey(const ImDrawData* d, std::uint64_t seed);
// The clouds' corners in framebuffer pixels, x y pairs; `whole` when one lies behind the eye.
std::vector<float> cloudPixels(const FrameRecord& f, bool& whole);
// The pixels those corners cover, inside the view.
PixelRect cloudRect(const FrameRecord& f, const std::vector<float>& pixels);
// How far the corners moved between two frames, in pixels (a change of count is far).
float largestMove(const std::vector<float>& a, const std::vector<float>& b);
// Limits every interface draw to `clip` (framebuffer pixels of a framebuffer `height` tall).
void clipInterface(ImDrawData* d, const PixelRect& clip, int height);

// An offscreen copy of the picture (colour and depth) that partial frames draw into and then
// show whole. Made on first use and again when the size changes.
class Canvas {
 public:
  Canvas() = default;
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // False when the context cannot make one of this size.
  bool ensure(int width, int height);
  unsigned framebuffer() const { return fbo_; }
  // The default framebuffer's back buffer into the canvas, and the canvas onto it.
  void takeFromWindow() const;
  void showOnWindow() const;

 private:
  void release();
  unsigned fbo_ = 0, color_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace bc::frontend
