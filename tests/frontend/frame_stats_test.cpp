// SPDX-License-Identifier: GPL-3.0-or-later
// Frame statistics: nearest-rank percentiles, frames a second from the frames' own times, physics
// steps a frame, and a ring that keeps only the last frames.
#include "frontend/frame_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace bc::frontend {
namespace {

TEST(FrameStats, PercentilesTakeTheNearestRank) {
  struct Case {
    std::vector<float> values;
    double p;
    double want;
  };
  const Case cases[] = {
      {{}, 50, 0},                // nothing measured
      {{7}, 50, 7},               // one frame is every percentile
      {{7}, 99, 7},               //
      {{4, 1, 3, 2}, 50, 2},      // even count: the lower middle, never an average
      {{5, 1, 4, 2, 3}, 50, 3},   // odd count: the middle
      {{5, 1, 4, 2, 3}, 100, 5},  // the largest
      {{5, 1, 4, 2, 3}, 1, 1},    // the smallest
      {{5, 1, 4, 2, 3}, 80, 4},   // 4 of 5 values do not exceed it
      {{5, 1, 4, 2, 3}, 81, 5},   // just past a rank: the next value up
      {{2, 2, 2, 9, 2, 2, 2, 2}, 87.5, 2},
      {{2, 2, 2, 9, 2, 2, 2, 2}, 88, 9},  // one slow frame in eight shows above 87.5 %
  };
  for (const Case& c : cases) {
    std::vector<float> v = c.values;
    EXPECT_DOUBLE_EQ(percentile(v, v.size(), c.p), c.want) << "p" << c.p << " of " << v.size();
  }
  // Only the first `count` values take part.
  std::vector<float> v = {1, 2, 3, 100, 100};
  EXPECT_DOUBLE_EQ(percentile(v, 3, 99), 3);
}

TEST(FrameStats, PercentilesOfAHundredFramesShowTheSlowestOne) {
  // 98 frames of 10 ms and two slow ones: p99 is the slower of the two, p50 a normal frame.
  std::vector<float> v(100, 0.010f);
  v[17] = 0.050f;
  v[60] = 0.030f;
  std::shuffle(v.begin(), v.end(), std::mt19937(3));
  std::vector<float> w = v;
  EXPECT_FLOAT_EQ(percentile(w, w.size(), 99), 0.030f);
  EXPECT_FLOAT_EQ(percentile(w, w.size(), 100), 0.050f);
  EXPECT_FLOAT_EQ(percentile(w, w.size(), 50), 0.010f);
}

TEST(FrameStats, SummarisesTheLastFramesOfTheRing) {
  FrameStats st;
  EXPECT_EQ(st.summary().frames, 0u);
  EXPECT_EQ(st.summary().fps, 0);
  // 30 frames of 20 ms with 1 step, then 10 of 40 ms with 2 and 3 steps in turn.
  for (int i = 0; i < 30; ++i) st.add(0.020, 0.005, 1);
  for (int i = 0; i < 10; ++i) st.add(0.040, 0.030, 2 + i % 2);
  FrameSummary all = st.summary();
  EXPECT_EQ(all.frames, 40u);
  EXPECT_NEAR(all.seconds, 30 * 0.020 + 10 * 0.040, 1e-6);
  EXPECT_NEAR(all.fps, 40 / 1.0, 1e-4);
  EXPECT_NEAR(all.stepsPerFrame, (30 + 25) / 40.0, 1e-12);
  EXPECT_FLOAT_EQ(float(all.p50), 0.020f);
  EXPECT_FLOAT_EQ(float(all.p99), 0.040f);
  EXPECT_FLOAT_EQ(float(all.busyP50), 0.005f);
  EXPECT_FLOAT_EQ(float(all.busyP99), 0.030f);
  EXPECT_FALSE(all.clipped);

  FrameSummary last = st.summary(10);  // only the slow frames
  EXPECT_EQ(last.frames, 10u);
  EXPECT_NEAR(last.fps, 25, 1e-3);
  EXPECT_NEAR(last.stepsPerFrame, 2.5, 1e-12);
  EXPECT_FLOAT_EQ(float(last.p50), 0.040f);
  EXPECT_EQ(st.summary(1000).frames, 40u);  // asking for more gives what there is
}

TEST(FrameStats, TheRingKeepsTheNewestFramesOnceFull) {
  FrameStats st;
  const std::size_t n = FrameStats::kCapacity;
  for (std::size_t i = 0; i < n; ++i) st.add(0.100, 0.100, 9);  // pushed out below
  for (std::size_t i = 0; i < n; ++i) st.add(0.010, 0.002, i % 4 == 0 ? 1 : 0);
  FrameSummary s = st.summary();
  EXPECT_EQ(st.frames(), 2 * n);
  EXPECT_EQ(s.frames, n);
  EXPECT_TRUE(s.clipped);
  EXPECT_FLOAT_EQ(float(s.p99), 0.010f);
  EXPECT_NEAR(s.stepsPerFrame, 0.25, 1e-12);
  EXPECT_NEAR(s.fps, 100, 1e-2);
  // Across the wrap: the last frames of the old run and the first of the new.
  st.add(0.050, 0.050, 3);
  FrameSummary tail = st.summary(2);
  EXPECT_FLOAT_EQ(float(tail.p50), 0.010f);
  EXPECT_FLOAT_EQ(float(tail.p99), 0.050f);
  EXPECT_NEAR(tail.stepsPerFrame, 1.5, 1e-12);  // the newest old frame took none
  EXPECT_FALSE(tail.clipped);
}

TEST(FrameStats, ALineNamesEveryFigure) {
  FrameSummary s;
  s.frames = 600;
  s.fps = 59.94;
  s.p50 = 0.01667;
  s.p99 = 0.0212;
  s.busyP50 = 0.0061;
  s.busyP99 = 0.0098;
  s.stepsPerFrame = 0.833;
  EXPECT_EQ(formatSummary(s),
            "59.9 fps, frame 16.67 ms p50 / 21.20 ms p99 (busy 6.10 / 9.80 ms), 0.83 physics steps "
            "a frame, 600 frames");
}

}  // namespace
}  // namespace bc::frontend
