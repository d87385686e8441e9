// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/window.h"

#include <SDL.h>

#include <algorithm>

#include "frontend/gl.h"

namespace bc::frontend {

// Opens an SDL window with a GL context, picks the drawing tier from the renderer's name, and
// passes sizes, swaps and frame captures on to SDL and GL. open() has to succeed before the size,
// swap and capture calls, which use window_ as it stands; setFullscreen() and setIcon() return
// early without a window. The destructor deletes the context before the window it was made for,
// and skips whichever is null.
Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
}

namespace {

// Needs a current context, which SDL_GL_CreateContext leaves behind. Gives an empty string when
// the driver answers neither query, so a std::string is never built from null.
std::string rendererName() {
  gl::askRendererName();
  const char* r = reinterpret_cast<const char*>(glGetString(gl::kRendererName));
  if (!r) r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return r ? r : "";
}

}  // namespace

// Makes up to two passes, for example with 4 samples and then with 0. The text in error counts
// only when the result is false: a failed first pass leaves its message there even if the second
// succeeds.
bool Window::open(const WindowOptions& o, std::string& error) {
  // Shown once the context is settled: a first try may be thrown away.
  Uint32 flags =
      SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // With multisampling first; a driver without it gets a plain window.
  for (int samples : {o.samples, 0}) {
    // SDL reads these attributes when it creates the window and context, so they are set before
    // both, and again in each pass because the sample count differs.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, gl::kContextMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gl::kContextMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gl::kEs ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    window_ = SDL_CreateWindow(o.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                               o.height, flags);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    if (context_) {
      // The tier can only be chosen once a context exists to name its renderer, yet it decides
      // whether this multisampled window is kept.
      glRenderer_ = rendererName();
      quality_ = chooseQuality(o.quality, glRenderer_);
    }
    // A renderer without a GPU pays for every sample: at 540x960 and 60 frames a second,
    // multisampling alone takes about a sixth of a core. The low tier gets a plain window.
    if (context_ && samples > 0 && !Shading::of(quality_).multisampling) {
      SDL_GL_DeleteContext(context_);
      SDL_DestroyWindow(window_);
      context_ = nullptr;
      window_ = nullptr;
      continue;
    }
    if (context_) break;
    error = std::string(window_ ? (gl::kEs ? "cannot get a WebGL 2 context: "
                                           : "cannot get an OpenGL 3.3 core context: ")
                                : "cannot open a window: ") +
            SDL_GetError();
    // Destroyed only after SDL_GetError() has been read, since a further SDL call may replace the
    // message.
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    // When no samples were asked for, the second pass would repeat the first.
    if (samples == 0) break;
  }
  if (!context_) return false;
  fullscreen_ = o.fullscreen;
  SDL_SetWindowMinimumSize(window_, 90, 160);
  SDL_GL_MakeCurrent(window_, context_);
  if (!o.hidden) SDL_ShowWindow(window_);
  return true;
}

void Window::setFullscreen(bool on) {
  if (!window_ || SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    return;
  // Recorded only after SDL accepts the change, so toggleFullscreen() starts from the state the
  // window is really in.
  fullscreen_ = on;
}

void Window::windowSize(int& w, int& h) const {
  SDL_GetWindowSize(window_, &w, &h);
}

void Window::drawableSize(int& w, int& h) const {
  SDL_GL_GetDrawableSize(window_, &w, &h);
}

double Window::refreshRate() const {
  SDL_DisplayMode mode;
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void Window::setSwapInterval(int n) {
  if (n == swapInterval_) return;
  // Keeps the interval asked for, not the one obtained, so a refused value is not tried again at
  // each call. The initial -100 lets the first request through, even one for 0.
  swapInterval_ = n;
  if (SDL_GL_SetSwapInterval(n) != 0 && n != 0) SDL_GL_SetSwapInterval(0);
}

bool Window::setIcon(const std::filesystem::path& png) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  std::string error;
  if (!window_ || !readPngRgba(png, w, h, rgba, error)) return false;
  // The surface borrows the pixels in rgba, so the vector must live until the surface is freed.
  // SDL keeps its own copy of the icon.
  SDL_Surface* s =
      SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  SDL_SetWindowIcon(window_, s);
  SDL_FreeSurface(s);
  return true;
}

void Window::swap() {
  SDL_GL_SwapWindow(window_);
}

// Call it before swap(), after which the back buffer's contents are undefined. GL delivers the
// bottom row first, so the rows are copied in reverse: with a height of 3, output row 0 comes from
// row 2.
bool Window::readPixels(Image& out) const {
  int w = 0, h = 0;
  drawableSize(w, h);
  if (w <= 0 || h <= 0) return false;
  std::vector<std::uint8_t> flipped(static_cast<std::size_t>(w) * h * 3);
  // GL's default alignment of 4 would pad rows: 5 pixels take 15 bytes but would be stored as 16,
  // which no longer fits the stride used below.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, flipped.data());
  out.width = w;
  out.height = h;
  out.rgb.resize(flipped.size());
  std::size_t stride = static_cast<std::size_t>(w) * 3;
  for (int y = 0; y < h; ++y)
    std::copy_n(&flipped[(h - 1 - y) * stride], stride, &out.rgb[y * stride]);
  return glGetError() == GL_NO_ERROR;
}

}  // namespace bc::frontend
