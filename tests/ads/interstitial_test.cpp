// SPDX-License-Identifier: GPL-3.0-or-later
// The interstitial schedule through the real SDK thread: which counts show an advert, once per
// instance, what a skipped or a too-high count does, a scene that starts on a count, the new
// request after a close, and the entry methods that level data reaches by name.
#include "ads/interstitial.h"

#include <gtest/gtest.h>

#include "ads/ad_events.h"
#include "adsdk/game_link.h"
#include "engine/object.h"
#include "support/fixture.h"

namespace bc::ads {
namespace {

constexpr const char* kNotReady = "Interstitial is not ready yet";

struct ScheduleWorld {
  explicit ScheduleWorld(const char* ads = "load=0.5,close=1") {
    std::string error;
    sdk = &adsdk::attach(*w.game, *adsdk::parseSettings(ads, error));
  }
  int& gecis() { return w.game->classCounter(kScheduleClass, kTransitionCounter); }
  bool loadScene() { return w.loadFile("ads_interstitial.json"); }
  InterstitialSchedule& schedule() { return w.behaviour<InterstitialSchedule>("reklam"); }
  bool ready() {
    return w.until(
        [&] { return schedule().interstitial() && schedule().interstitial()->isLoaded(); }, 300);
  }
  // Shows attempted so far: adverts shown plus "not ready" lines.
  int attempts() const { return test::adCount(w, "show") + w.logCount(kNotReady); }
  test::World w;
  adsdk::Sdk* sdk = nullptr;
};

TEST(InterstitialSchedule, APlayerCountingUpSeesTheScheduleOnceEach) {
  ScheduleWorld s;
  ASSERT_TRUE(s.loadScene());
  ASSERT_TRUE(s.ready());
  std::vector<int> shownAt;
  for (int count = 1; count <= 135; ++count) {
    s.w.game->click(s.w.obj("next"));
    int before = s.attempts();
    s.w.frames(40);  // the counter holds for many frames
    ASSERT_EQ(s.gecis(), count);
    if (s.attempts() == before) continue;
    EXPECT_EQ(s.attempts(), before + 1) << "at " << count;
    shownAt.push_back(count);
    ASSERT_TRUE(s.sdk->screen().up) << "at " << count;
    s.sdk->close();
    ASSERT_TRUE(s.ready()) << "a new advert after the close, at " << count;
  }
  EXPECT_EQ(shownAt, (std::vector<int>{10, 25, 40, 55, 65, 75, 80, 90, 105, 120}));
  EXPECT_EQ(s.w.logCount(kNotReady), 0);
  for (std::size_t i = 0; i < kEntries; ++i) EXPECT_TRUE(s.schedule().used(i)) << i;
}

TEST(InterstitialSchedule, ACountNoFrameSawIsNeverCaughtUp) {
  ScheduleWorld s;
  ASSERT_TRUE(s.loadScene());
  ASSERT_TRUE(s.ready());
  s.gecis() = 9;
  s.w.frames(5);
  s.w.game->click(s.w.obj("next"));
  s.w.game->click(s.w.obj("next"));  // two transitions in one frame: 9 -> 11
  s.w.frames(60);
  EXPECT_EQ(s.gecis(), 11);
  EXPECT_EQ(s.attempts(), 0);
  EXPECT_FALSE(s.schedule().used(0));

  s.gecis() = 121;  // above the last count nothing comes, however long
  s.w.frames(600);
  EXPECT_EQ(s.attempts(), 0);
}

TEST(InterstitialSchedule, EveryInstanceShowsOncePerCount) {
  ScheduleWorld s;
  ASSERT_TRUE(s.w.load(R"({"objects": [
    {"name": "a", "behaviours": [{"class": "admobGecis"}]},
    {"name": "b", "behaviours": [{"class": "admobGecis"}]}]})"));
  s.w.frames(120);
  s.gecis() = 10;
  s.w.frames(300);
  // Both try; the second finds the first one's advert on screen.
  EXPECT_EQ(s.attempts(), 2);
  EXPECT_EQ(test::adCount(s.w, "failed-to-show"), 1);
}

TEST(InterstitialSchedule, ASceneThatStartsOnACountFiresInItsFirstFrame) {
  ScheduleWorld s;
  s.gecis() = 25;
  ASSERT_TRUE(s.loadScene());
  s.w.frames(1);
  // Requested at start in the same frame, so not loaded yet: the entry is used up all the same.
  EXPECT_EQ(s.w.logCount(kNotReady), 1);
  EXPECT_TRUE(s.schedule().used(1));
  ASSERT_TRUE(s.ready());
  s.w.frames(60);
  EXPECT_EQ(s.attempts(), 1);
  EXPECT_FALSE(s.sdk->screen().up);

  // The next scene's instance starts afresh against the same counter.
  ASSERT_TRUE(s.loadScene());
  s.w.frames(1);
  EXPECT_EQ(s.w.logCount(kNotReady), 2);
}

TEST(InterstitialSchedule, AClosedAdvertIsDestroyedAndANewOneRequested) {
  ScheduleWorld s("load=0.5,close=1");
  ASSERT_TRUE(s.loadScene());
  ASSERT_TRUE(s.ready());
  const adsdk::InterstitialAd* first = s.schedule().interstitial();
  s.gecis() = 10;
  s.w.frames(2);
  ASSERT_TRUE(s.sdk->screen().up);
  s.w.recorded.clear();
  s.sdk->watch();
  ASSERT_TRUE(s.ready());
  EXPECT_NE(s.schedule().interstitial(), first);
  EXPECT_EQ(test::adWhats(s.w), (std::vector<std::string>{"closed", "destroy", "load", "loaded"}));
}

TEST(InterstitialSchedule, EntryMethodsShowAndUseTheirOwnFlag) {
  for (std::size_t i = 0; i < kEntries; ++i) {
    SCOPED_TRACE(kSchedule[i].method);
    ScheduleWorld s;
    ASSERT_TRUE(s.loadScene());
    s.w.frames(1);
    InterstitialSchedule& sched = s.schedule();
    const MethodInfo* m = sched.classInfo().method(kSchedule[i].method);
    ASSERT_NE(m, nullptr);
    m->call(sched);
    EXPECT_EQ(s.w.logCount(kNotReady), 1);
    for (std::size_t j = 0; j < kEntries; ++j) EXPECT_EQ(sched.used(j), i == j) << j;
  }
}

TEST(InterstitialSchedule, TheCounterOutlivesScenesAndOnlyArttirMovesIt) {
  ScheduleWorld s;
  ASSERT_TRUE(s.loadScene());
  s.w.frames(1);
  for (int i = 0; i < 3; ++i) {
    s.w.game->click(s.w.obj("next"));
    s.w.frames(1);
  }
  ASSERT_TRUE(
      s.w.load(R"({"objects": [{"name": "x", "behaviours": [{"class": "gecisKontrol"}]}]})"));
  s.w.frames(30);
  EXPECT_EQ(s.gecis(), 3);
  EXPECT_EQ(s.w.game->classCounters().at("admobGecis.gecis"), 3);
}

}  // namespace
}  // namespace bc::ads
