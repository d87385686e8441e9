// SPDX-License-Identifier: GPL-3.0-or-later
// A release must reach exactly one frame's physics steps: the first frame with a step at or after
// the release, every step of it, and none after.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/fixture.h"

namespace bc::test {
namespace {

struct StepSeen {
  std::uint64_t frame;
  bool released;
};

class ReleaseProbe : public Behaviour {
 public:
  void fixedUpdate() override {
    seen.push_back({game().time().frameCount, game().releasedInStep()});
  }
  std::vector<StepSeen> seen;
};

constexpr const char* kProbeScene =
    R"({"objects": [{"name": "p", "behaviours": [{"class": "releaseprobe"}]}]})";

void addProbe(Registry& r) {
  r.add<ReleaseProbe>("releaseprobe");
}

// Holds the pointer from frame 0 and lifts it before frame `release`.
std::vector<StepSeen> run(double fps, float scale, std::uint64_t release, int frames) {
  World w(addProbe);
  EXPECT_TRUE(w.load(kProbeScene));
  w.game->setTimeScale(scale);
  for (int f = 0; f < frames; ++f) {
    w.game->setPointerInput(std::uint64_t(f) < release, 100, 100);
    w.game->frame(1.0 / fps);
  }
  return w.obj("p").find<ReleaseProbe>()->seen;
}

TEST(PointerRelease, SeenByEveryStepOfTheFirstFrameWithStepsOnly) {
  struct Case {
    double fps;
    float scale;
  };
  // 600 fps at 4x: a step every third frame; 60 fps at 1x: most frames one step, some none;
  // 5 fps at 4x: many steps in every frame.
  const Case cases[] = {{600, 4}, {600, 1}, {60, 1}, {5, 4}};
  for (const Case& c : cases) {
    int releasesInFramesWithoutStep = 0;
    for (std::uint64_t release = 1; release <= 14; ++release) {
      SCOPED_TRACE(testing::Message()
                   << c.fps << " fps, scale " << c.scale << ", release before frame " << release);
      auto seen = run(c.fps, c.scale, release, 40);
      std::uint64_t first = UINT64_MAX;
      for (auto& s : seen)
        if (s.frame >= release && s.frame < first) first = s.frame;
      ASSERT_NE(first, UINT64_MAX) << "no step after the release";
      releasesInFramesWithoutStep += first != release;
      int stepsInFirst = 0;
      for (auto& s : seen) {
        EXPECT_EQ(s.released, s.frame == first) << "step in frame " << s.frame;
        stepsInFirst += s.frame == first;
      }
      EXPECT_GE(stepsInFirst, 1);
    }
    if (c.fps == 600) {
      EXPECT_GT(releasesInFramesWithoutStep, 0) << "the sweep must hit frames without a step";
    }
  }
}

TEST(PointerRelease, WaitingReleaseDoesNotCrossASceneLoad) {
  World w(addProbe);
  ASSERT_TRUE(w.load(kProbeScene));
  w.game->setTimeScale(1);
  // At 600 fps and 1x a step comes every 12 frames: find a frame without one to release in.
  w.game->setPointerInput(true, 0, 0);
  auto& before = w.obj("p").find<ReleaseProbe>()->seen;
  ASSERT_TRUE(w.until([&] { return !before.empty(); }, 20, 600));
  w.game->setPointerInput(false, 0, 0);
  w.frames(1, 600);
  ASSERT_EQ(before.back().frame, w.game->time().frameCount - 2) << "the release frame had no step";
  EXPECT_TRUE(w.game->pointer().released);

  ASSERT_TRUE(w.load(kProbeScene, 2));
  w.frames(30, 600);
  auto& after = w.obj("p").find<ReleaseProbe>()->seen;
  ASSERT_FALSE(after.empty());
  for (auto& s : after) EXPECT_FALSE(s.released) << "frame " << s.frame;
}

}  // namespace
}  // namespace bc::test
