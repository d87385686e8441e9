// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the tests that Window.SessionRunsUnderXvfb runs again under xvfb-run.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace bc::frontend {

inline bool inXvfb() {
  return std::getenv("BALLCHAIN_IN_XVFB") != nullptr;
}

// SDL's video on the X server (the window the tests look for is an X one); 0 when it starts. A
// loaded X server now and then turns a connection away; a moment later it takes it.
inline int startVideoInXvfb() {
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  int rc = -1;
  for (int tries = 0; tries < 10 && rc != 0; ++tries) {
    if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rc = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  return rc;
}

// A key pressed and let go on `window`, as SDL's events for it; the scancode from the key unless
// given.
inline void pushKey(SDL_Window* window, SDL_Keycode sym, SDL_Scancode code = SDL_SCANCODE_UNKNOWN) {
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(window);
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code == SDL_SCANCODE_UNKNOWN ? SDL_GetScancodeFromKey(sym) : code;
    SDL_PushEvent(&e);
  }
}

}  // namespace bc::frontend
