// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace bc::frontend {

// Keeps the timings of the latest frames in a ring and sums them up on request. add() overwrites
// the oldest slot once the ring is full; summary() finds the wanted stretch by counting back from
// the write position, copies one series at a time into the shared scratch vector and lets
// percentile() reorder it there. formatSummary() turns the result into one line, with seconds
// shown as milliseconds.
double percentile(std::vector<float>& values, std::size_t count, double p) {
  count = std::min(count, values.size());
  if (count == 0) return 0;
  // For 10 values, p = 50 gives rank 5 (index 4) and p = 99 gives ceil(9.9) = 10 (index 9). The
  // clamp keeps rank - 1 inside the counted values.
  auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(count)));
  rank = std::clamp<std::size_t>(rank, 1, count);
  auto nth = values.begin() + static_cast<std::ptrdiff_t>(rank - 1);
  std::nth_element(values.begin(), nth, values.begin() + static_cast<std::ptrdiff_t>(count));
  return *nth;
}

FrameStats::FrameStats()
    : frame_(kCapacity), busy_(kCapacity), steps_(kCapacity), scratch_(kCapacity) {}

void FrameStats::add(double frameSeconds, double busySeconds, int physicsSteps) {
  std::size_t i = frames_ % kCapacity;
  frame_[i] = static_cast<float>(frameSeconds);
  busy_[i] = static_cast<float>(busySeconds);
  steps_[i] = static_cast<std::uint16_t>(
      std::clamp(physicsSteps, 0, int(std::numeric_limits<std::uint16_t>::max())));
  ++frames_;
}

FrameSummary FrameStats::summary(std::size_t last) const {
  FrameSummary s;
  std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(frames_, kCapacity));
  std::size_t n = std::min(last, kept);
  // With the default SIZE_MAX this compares frames_ itself with n, so it turns true only once the
  // ring has overwritten something.
  s.clipped = std::min<std::uint64_t>(last, frames_) > n;
  s.frames = n;
  if (n == 0) return s;
  // The last n frames end just before the ring's next write.
  std::size_t first = static_cast<std::size_t>((frames_ - n) % kCapacity);
  auto gather = [&](const std::vector<float>& from) {
    for (std::size_t k = 0; k < n; ++k) scratch_[k] = from[(first + k) % kCapacity];
  };
  double steps = 0;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t i = (first + k) % kCapacity;
    s.seconds += frame_[i];
    steps += steps_[i];
  }
  s.fps = s.seconds > 0 ? static_cast<double>(n) / s.seconds : 0;
  s.stepsPerFrame = steps / static_cast<double>(n);
  // The ring itself must keep its order, so percentile() gets a copy. Its second call may reuse
  // the reordered copy, as the values are the same.
  gather(frame_);
  s.p50 = percentile(scratch_, n, 50);
  s.p99 = percentile(scratch_, n, 99);
  gather(busy_);
  s.busyP50 = percentile(scratch_, n, 50);
  s.busyP99 = percentile(scratch_, n, 99);
  return s;
}

std::string formatSummary(const FrameSummary& s) {
  char line[256];
  std::snprintf(line, sizeof line,
                "%.1f fps, frame %.2f ms p50 / %.2f ms p99 (busy %.2f / %.2f ms), %.2f physics "
                "steps a frame, %zu frames%s",
                s.fps, s.p50 * 1e3, s.p99 * 1e3, s.busyP50 * 1e3, s.busyP99 * 1e3, s.stepsPerFrame,
                s.frames, s.clipped ? " (the last ones kept)" : "");
  return line;
}

}  // namespace bc::frontend
