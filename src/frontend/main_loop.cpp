// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/main_loop.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <utility>

namespace bc::frontend {

#ifdef __EMSCRIPTEN__
namespace {

void callFrame(void* arg) {
  if (!(*static_cast<std::function<bool()>*>(arg))()) {
    emscripten_cancel_main_loop();
    EM_ASM(if (Module.onQuit) Module.onQuit(););  // the page says the game has ended
    return;
  }
  // The page counts the frames (its tests play scripts by them).
  EM_ASM(if (Module.onFrame) Module.onFrame(););
}

}  // namespace

void runFrames(std::function<bool()> frame) {
  // Frame by frame on the display's refresh; the unwinding this starts leaves the stack as it is.
  static std::function<bool()> kept;
  kept = std::move(frame);
  emscripten_set_main_loop_arg(callFrame, &kept, 0, 1);
}
#else
void runFrames(std::function<bool()> frame) {
  while (frame()) {
  }
}
#endif

}  // namespace bc::frontend
