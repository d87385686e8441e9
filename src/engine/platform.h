// SPDX-License-Identifier: GPL-3.0-or-later
// What the platform offers that the game otherwise takes for granted. In the browser the game runs
// on the page's own thread, with no threads beside it, and the page calls it once per display
// refresh: it must never block or sleep, the page paces the frames.
#pragma once

namespace bc::platform {

#ifdef __EMSCRIPTEN__
inline constexpr bool kThreads = false;
inline constexpr bool kPagePacesFrames = true;
#else
inline constexpr bool kThreads = true;
inline constexpr bool kPagePacesFrames = false;
#endif

}  // namespace bc::platform
