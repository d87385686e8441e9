// SPDX-License-Identifier: GPL-3.0-or-later
// An SDL2 window with an OpenGL 3.3 core context, HiDPI-aware.
// Contract: SDL video must be initialised before open(); game thread only.
#pragma once

#include <filesystem>
#include <string>

#include "frontend/png.h"
#include "frontend/quality.h"

struct SDL_Window;

namespace bc::frontend {

struct WindowOptions {
  int width = 540, height = 960;  // window points
  bool fullscreen = false;
  int samples = 4;                  // multisampling for smooth edges; 0 for none
  bool hidden = false;              // for benchmarks: a context without showing anything
  Quality quality = Quality::Auto;  // the drawing tier; Auto picks it from the renderer
  const char* title = "ballchain";
};

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool open(const WindowOptions& o, std::string& error);
  SDL_Window* sdl() const { return window_; }
  void* context() const { return context_; }

  void setFullscreen(bool on);
  void toggleFullscreen() { setFullscreen(!fullscreen_); }
  bool fullscreen() const { return fullscreen_; }
  void windowSize(int& w, int& h) const;
  void drawableSize(int& w, int& h) const;
  // The display's refresh rate, 0 when unknown.
  double refreshRate() const;
  // Applied only when it changes; falls back to no vertical sync if the driver refuses.
  void setSwapInterval(int n);
  void swap();
  // The icon the desktop shows for the window, from a PNG file; false if it cannot be read.
  bool setIcon(const std::filesystem::path& png);
  // GL_RENDERER of the context, and the tier chosen for it.
  const std::string& glRenderer() const { return glRenderer_; }
  Quality quality() const { return quality_; }
  // The whole drawable as it is now in the back buffer, top row first.
  bool readPixels(Image& out) const;

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool fullscreen_ = false;
  std::string glRenderer_;
  Quality quality_ = Quality::High;
  int swapInterval_ = -100;
};

}  // namespace bc::frontend
