// SPDX-License-Identifier: GPL-3.0-or-later
// Frame pacing from the game's global settings and the player's frame cap.
//
// The game's request: vSyncCount n > 0, one frame every n refreshes of the display (the swap
// waits where the driver supports it; we sleep a little less than the period as well, for drivers
// that do not); vSyncCount 0 and targetFrameRate > 0, that rate; neither, 60 frames a second, so
// that an idle menu does not spin.
// Physics runs in fixed steps on the game clock, so no frame rate changes what happens in play:
// by default (FrameCap::Display) a request faster than the display is held to the display's
// refresh rate (60 when unknown), with vertical sync; FrameCap::Unlimited honours the request.
#pragma once

#include <chrono>

#include "engine/game.h"

namespace bc::frontend {

constexpr double kDefaultFrameRate = 60.0;
constexpr double kMaxFrameRate = 1000.0;

enum class FrameCap { Display = 0, Unlimited = 1 };

struct Pacing {
  int swapInterval = 0;                     // for SDL_GL_SetSwapInterval
  double period = 1.0 / kDefaultFrameRate;  // seconds from one frame start to the next
};

// `refreshHz` is the display's refresh rate, 0 when unknown.
Pacing pacingFor(const GlobalSettings& s, double refreshHz, FrameCap cap = FrameCap::Display);

// Sleeps until the next frame is due. A frame that ran late by less than a period is followed at
// once, keeping the rhythm; one later than that starts the rhythm afresh, so that the frames after
// a stall do not rush to catch up.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  void wait(double period);
  // When the next frame is due, for a frame ending at `now` (wait() sleeps until then).
  Clock::time_point due(Clock::time_point now, double period);
  void reset() { next_ = {}; }

 private:
  Clock::time_point next_{};
};

}  // namespace bc::frontend
