// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/pacing.h"

#include <algorithm>
#include <thread>

#include "engine/platform.h"

namespace bc::frontend {

// Turns the settings into a swap interval and a period, then paces frames by moving next_ on one
// period at a time. On a 60 Hz display, vSyncCount 2 gives 2/60 s, and under FrameCap::Display a
// 120 target becomes 1/60 s.
Pacing pacingFor(const GlobalSettings& s, double refreshHz, FrameCap cap) {
  Pacing p;
  double hz = refreshHz > 0 ? refreshHz : kDefaultFrameRate;
  if (s.vSyncCount > 0) {
    p.swapInterval = 1;
    int n = std::min(s.vSyncCount, 4);
    p.period = n / hz;
  } else if (s.targetFrameRate > 0) {
    p.period = 1.0 / std::min<double>(s.targetFrameRate, kMaxFrameRate);
  }
  if (cap == FrameCap::Display && p.period < 1.0 / hz) {
    p.period = 1.0 / hz;
    p.swapInterval = 1;
  }
  return p;
}

FramePacer::Clock::time_point FramePacer::due(Clock::time_point now, double period) {
  auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
  if (next_ == Clock::time_point{}) next_ = now;
  next_ += step;
  // With a 16 ms step, a due time 10 ms past is kept, while one 20 ms past becomes `now`.
  if (next_ + step < now) next_ = now;
  return next_;
}

void FramePacer::wait(double period) {
  auto until = due(Clock::now(), period);
  if constexpr (!platform::kPagePacesFrames) std::this_thread::sleep_until(until);
}

}  // namespace bc::frontend
