// SPDX-License-Identifier: GPL-3.0-or-later
// The SDK over its simulated network, through its real worker thread: what each setting does, when
// events come and on which thread, the screen flows of both kinds of advert, and the settings text.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adsdk/adsdk.h"
#include "adsdk/settings.h"

namespace bc::adsdk {
namespace {

// Records every event of the adverts it subscribes, with the thread it came on.
struct Recorder {
  // The handlers run on the SDK's thread while the test reads from its own, so both sides take
  // this lock around the list of events.
  std::mutex m;
  std::vector<std::string> seen;
  std::vector<std::thread::id> threads;
  // Builds one line per event, "a:loaded" or, with a message, "a:failed-to-load:No fill". The
  // handler keeps a pointer to this recorder, so no event may arrive once the recorder is gone.
  Handler on(const std::string& name) {
    return [this, name](const AdEvent& e) {
      std::lock_guard<std::mutex> lock(m);
      seen.push_back(name + ":" + toString(e.kind) + (e.message.empty() ? "" : ":" + e.message));
      threads.push_back(std::this_thread::get_id());
    };
  }
  // All six events go into one list, so a test can compare their order, also between adverts that
  // share a recorder.
  void all(RewardedAd& ad, const std::string& name) {
    ad.onLoaded(on(name));
    ad.onFailedToLoad(on(name));
    ad.onOpening(on(name));
    ad.onFailedToShow(on(name));
    ad.onUserEarnedReward(on(name));
    ad.onClosed(on(name));
  }
  // Moves the list out, so the next call returns only what came since this one. The thread ids
  // stay.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(m);
    return std::move(seen);
  }
};

// Bad text fails the test here but still returns default settings, so the caller never
// dereferences an empty optional.
Settings quick(std::string text = {}) {
  std::string error;
  auto s = parseSettings(text, error);
  EXPECT_TRUE(s) << error;
  return s ? *s : Settings{};
}

TEST(AdSdk, EventsComeOnTheSdkThreadAtTheNextBoundaryNeverInsideTheCall) {
  Sdk sdk(quick("load=0"));
  sdk.initialize("app");
  Recorder r;
  auto ad = sdk.createRewarded("unit");
  r.all(*ad, "a");
  ad->load({});
  // Give a misbehaving worker every chance to raise early.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(r.take().empty());
  EXPECT_FALSE(ad->isLoaded());
  // The clock has not moved: passing a boundary is what delivers the event. The handler has
  // finished by the time this returns, so the checks below need no wait.
  sdk.advanceTo(0);
  EXPECT_EQ(r.take(), std::vector<std::string>{"a:loaded"});
  EXPECT_TRUE(ad->isLoaded());
  ASSERT_EQ(r.threads.size(), 1u);
  EXPECT_NE(r.threads[0], std::this_thread::get_id());
}

// Every frame passes a boundary; only those with an event due may cost the worker's hand-off.
TEST(AdSdk, OnlyBoundariesWithAnEventDueWakeTheWorker) {
  Sdk sdk(quick("load=1"));
  sdk.initialize("app");
  Recorder r;
  auto ad = sdk.createRewarded("unit");
  r.all(*ad, "a");
  // The last step leaves the clock at 59/60 s, which is the time the load below counts from.
  for (int frame = 0; frame < 60; ++frame) sdk.advanceTo(frame / 60.0);
  EXPECT_EQ(sdk.handoffs(), 0u) << "nothing caused, nothing due";
  ad->load({});
  double loaded = -1;
  for (int frame = 60; frame < 240; ++frame) {
    sdk.advanceTo(frame / 60.0);
    if (loaded < 0 && ad->isLoaded()) loaded = frame / 60.0;
  }
  EXPECT_EQ(r.take(), std::vector<std::string>{"a:loaded"});
  // The load, asked for at the clock's 59/60 s, answers 0.75 to 1.25 s later, at one boundary.
  EXPECT_GE(loaded, 59 / 60.0 + 0.75 - 1e-9);
  // The upper bound has one frame more than the longest latency, because an answer that falls
  // between two frames waits for the next boundary: 0.983 + 1.25 + 0.017 = 2.25 s.
  EXPECT_LE(loaded, 59 / 60.0 + 1.25 + 1 / 60.0 + 1e-9);
  EXPECT_EQ(sdk.handoffs(), 1u);
}

// With load=2 the answer falls between 1.5 and 2.5 s, so 1.4 s is too early and 2.6 s late enough
// for any draw. Failures wait out the latency too, even the one for a missing initialize.
TEST(AdSdk, LoadsTakeTheirLatencyAndFailAsTheNetworkSays) {
  struct Case {
    const char* settings;
    bool initialise;
    std::string outcome;
  } cases[] = {
      {"load=2", true, "a:loaded"},
      {"load=2,fill=0", true, "a:failed-to-load:No fill"},
      {"load=2,fail=nofill", true, "a:failed-to-load:No fill"},
      {"load=2,fail=network", true, "a:failed-to-load:Network error"},
      {"load=2", false, "a:failed-to-load:The SDK is not initialised"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Sdk sdk(quick(c.settings));
    if (c.initialise) sdk.initialize("app");
    Recorder r;
    auto ad = sdk.createRewarded("unit");
    r.all(*ad, "a");
    ad->load({});
    sdk.advanceTo(1.4);  // latency is 0.75 to 1.25 times `load`
    EXPECT_TRUE(r.take().empty());
    sdk.advanceTo(2.6);
    EXPECT_EQ(r.take(), std::vector<std::string>{c.outcome});
  }
}

// Each run gives one character per advert in creation order, so equal strings mean that the same
// loads filled, not just equally many.
TEST(AdSdk, FillRateAndSeedDecideWhichLoadsFill) {
  auto fills = [](const char* settings) {
    Sdk sdk(quick(settings));
    sdk.initialize("app");
    std::vector<std::shared_ptr<InterstitialAd>> ads;
    for (int i = 0; i < 400; ++i) {
      ads.push_back(sdk.createInterstitial("unit"));
      ads.back()->load({});
    }
    sdk.advanceTo(10);
    std::string pattern;
    for (auto& a : ads) pattern += a->isLoaded() ? '1' : '0';
    return pattern;
  };
  std::string a = fills("fill=0.5,seed=7");
  EXPECT_EQ(a, fills("fill=0.5,seed=7"));
  EXPECT_NE(a, fills("fill=0.5,seed=8"));
  auto ones = std::count(a.begin(), a.end(), '1');
  // Half of 400 loads is 200 with a standard deviation of 10, so these bounds lie five deviations
  // out.
  EXPECT_GT(ones, 150);
  EXPECT_LT(ones, 250);
}

// The show starts at 1 s and the reward is due 5 s later, at 6 s. Closing at 3 s comes before it
// and closing at 7 s after it; watching needs no close call, as the advert plays out and closes by
// itself.
TEST(AdSdk, RewardedAdvertRewardsOnlyWhenPlayedToTheEnd) {
  struct Case {
    const char* name;
    double actAt;  // seconds after the show
    bool watch;
    std::vector<std::string> events;
  } cases[] = {
      {"closed early", 2, false, {"a:opening", "a:closed"}},
      {"watched", 2, true, {"a:opening", "a:earned-reward", "a:closed"}},
      {"closed after the end", 6, false, {"a:opening", "a:earned-reward", "a:closed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sdk sdk(quick("load=0,show=5"));
    sdk.initialize("app");
    Recorder r;
    auto ad = sdk.createRewarded("unit");
    r.all(*ad, "a");
    ad->load({});
    sdk.advanceTo(1);
    // Drops the loaded event, so the lists in the table start at the show.
    r.take();
    ad->show();
    EXPECT_TRUE(sdk.screen().up);
    EXPECT_FALSE(ad->isLoaded());  // an advert is shown once
    sdk.advanceTo(1 + c.actAt);
    EXPECT_TRUE(c.watch ? sdk.watch() : sdk.close());
    // Runs on to nearly 20 s, well past the reward at 6 s, so a late or extra event would show up
    // in the list.
    for (double t = 1 + c.actAt; t < 20; t += 0.5) sdk.advanceTo(t);
    EXPECT_EQ(r.take(), c.events);
    EXPECT_FALSE(sdk.screen().up);
  }
}

// Shown at 10 s with close=2, the advert gets its button at 12 s. The tap at 10.5 s is accepted
// and kept until then, so the advert is still up at 11.9 s.
TEST(AdSdk, InterstitialClosesOnlyOnceItsCloseButtonIsThere) {
  Sdk sdk(quick("load=0,close=2"));
  sdk.initialize("app");
  Recorder r;
  auto ad = sdk.createInterstitial("unit");
  ad->onClosed(r.on("i"));
  ad->load({});
  sdk.advanceTo(10);
  ad->show();
  sdk.advanceTo(10.5);
  EXPECT_TRUE(sdk.close());  // tapped before the button: it closes when the button comes
  sdk.advanceTo(11.9);
  EXPECT_TRUE(r.take().empty());
  EXPECT_TRUE(sdk.screen().up);
  sdk.advanceTo(12);
  EXPECT_EQ(r.take(), std::vector<std::string>{"i:closed"});
  EXPECT_FALSE(sdk.screen().up);
  // With nothing left on screen there is nothing to close, and the call says so.
  EXPECT_FALSE(sdk.close());
}

TEST(AdSdk, ShowsThatCannotHappenFailToShow) {
  Sdk sdk(quick("load=0"));
  sdk.initialize("app");
  Recorder r;
  auto a = sdk.createRewarded("unit"), b = sdk.createRewarded("unit");
  r.all(*a, "a");
  r.all(*b, "b");
  // This failure also waits for a boundary; it was caused before the loads, so it comes ahead of
  // their events in the list.
  a->show();  // not loaded
  a->load({});
  b->load({});
  sdk.advanceTo(1);
  a->show();
  b->show();  // a is on screen
  sdk.advanceTo(2);
  EXPECT_EQ(r.take(), (std::vector<std::string>{"a:failed-to-show:The advert is not loaded",
                                                "a:loaded", "b:loaded", "a:opening",
                                                "b:failed-to-show:Another advert is on screen"}));

  // Here loading works as usual and only the show fails, which must leave the screen free.
  Sdk failing(quick("load=0,fail=show"));
  failing.initialize("app");
  auto c = failing.createRewarded("unit");
  r.all(*c, "c");
  c->load({});
  failing.advanceTo(1);
  c->show();
  failing.advanceTo(2);
  EXPECT_EQ(r.take(), (std::vector<std::string>{"c:loaded",
                                                "c:failed-to-show:The advert could not be shown"}));
  EXPECT_FALSE(failing.screen().up);
}

TEST(AdSdk, DestroyedAdvertsFallSilentAndDroppedOnesStillSpeak) {
  Sdk sdk(quick("load=1"));
  sdk.initialize("app");
  Recorder r;
  auto destroyed = sdk.createRewarded("unit");
  auto dropped = sdk.createRewarded("unit");
  r.all(*destroyed, "destroyed");
  r.all(*dropped, "dropped");
  destroyed->load({});
  dropped->load({});
  destroyed->destroy();
  // The handlers can still be called only if the SDK itself keeps the advert alive until its load
  // is answered.
  dropped.reset();  // nobody holds it any more, but its load is under way
  sdk.advanceTo(5);
  EXPECT_EQ(r.take(), std::vector<std::string>{"dropped:loaded"});
}

TEST(AdSdk, SettingsText) {
  std::string error;
  auto s = parseSettings(
      "fill=0.9,load=1.5,fail=network+show,seed=7,show=8,close=3,app=pub-1,"
      "interstitial=i-1,rewarded=r-1",
      error);
  ASSERT_TRUE(s) << error;
  EXPECT_DOUBLE_EQ(s->fill, 0.9);
  EXPECT_DOUBLE_EQ(s->loadSeconds, 1.5);
  // The plus sign joins several failures in one setting; one that is not listed stays off.
  EXPECT_TRUE(s->failNetwork && s->failShow && !s->failNoFill);
  EXPECT_EQ(s->seed, 7u);
  EXPECT_DOUBLE_EQ(s->rewardSeconds, 8);
  EXPECT_DOUBLE_EQ(s->closeSeconds, 3);
  EXPECT_EQ(s->appId, "pub-1");
  EXPECT_EQ(s->interstitialUnit, "i-1");
  EXPECT_EQ(s->rewardedUnit, "r-1");
  auto d = parseSettings("", error);
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->appId.empty() || d->interstitialUnit.empty() || d->rewardedUnit.empty());

  // A NaN compares false with every bound, so a plain check for negative values would let
  // "load=nan" through.
  for (const char* bad : {"fill=2", "fill=x", "load=-1", "fail=sometimes", "seed=1.5", "colour=red",
                          "fill", "app=", "load=nan"}) {
    SCOPED_TRACE(bad);
    // Without this the message of the previous entry would remain if the parser left the text
    // untouched. The new message must quote the whole entry.
    error.clear();
    EXPECT_FALSE(parseSettings(bad, error));
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace bc::adsdk
