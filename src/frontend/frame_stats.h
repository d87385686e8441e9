// SPDX-License-Identifier: GPL-3.0-or-later
// Frame statistics for `play --stats` and the F3 overlay: frames a second, frame time p50 and
// p99, and physics steps a frame, over the last frames of a ring.
// A frame's time runs from one shown frame to the next (what the player sees); its busy time
// is the part of it spent working rather than waiting for the next frame to be due.
// Contract: one thread; add() neither allocates nor takes more than a few stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bc::frontend {

// The p-th percentile (0 < p <= 100) by nearest rank: the smallest value that at least p % of
// the values do not exceed. Reorders `values`; 0 for none.
double percentile(std::vector<float>& values, std::size_t count, double p);

struct FrameSummary {
  std::size_t frames = 0;
  double seconds = 0;  // wall time the frames took
  double fps = 0;
  double p50 = 0, p99 = 0;          // frame time, seconds
  double busyP50 = 0, busyP99 = 0;  // busy time, seconds
  double stepsPerFrame = 0;
  bool clipped = false;  // more frames were asked for than the ring still keeps
};

class FrameStats {
 public:
  static constexpr std::size_t kCapacity = 1 << 14;  // about 4.5 minutes at 60 frames a second

  FrameStats();
  void add(double frameSeconds, double busySeconds, int physicsSteps);
  std::uint64_t frames() const { return frames_; }
  // Over the last `last` frames (every one kept when larger). Reuses its own scratch space.
  FrameSummary summary(std::size_t last = SIZE_MAX) const;

 private:
  std::vector<float> frame_, busy_;
  std::vector<std::uint16_t> steps_;
  mutable std::vector<float> scratch_;
  std::uint64_t frames_ = 0;
};

// "58.9 fps, frame 16.9 ms p50 / 17.4 ms p99 (busy 6.1 / 9.8 ms), 0.83 physics steps a frame,
// 600 frames"
std::string formatSummary(const FrameSummary& s);

}  // namespace bc::frontend
