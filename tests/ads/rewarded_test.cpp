// SPDX-License-Identifier: GPL-3.0-or-later
// The rewarded-ad managers through the real SDK thread: whose reward state a reward sets and that
// it stays, a close before the reward, shows with nothing loaded, admobmanager57's reports, late
// events of replaced adverts, an unset label, and the retry pause after failed loads.
#include "ads/rewarded.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ads/ad_events.h"
#include "adsdk/game_link.h"
#include "engine/object.h"
#include "engine/parts.h"
#include "support/fixture.h"

namespace bc::ads {
namespace {

std::string managerScene(std::string_view manager, bool withText = true) {
  return std::string(R"({"objects": [
    {"name": "durum", "label": {"text": ""}},
    {"name": "manager", "behaviours": [{"class": ")") +
         std::string(manager) + R"(")" + (withText ? R"(, "fields": {"text": "durum"})" : "") +
         R"(}]},
    {"name": "istek", "button": {"onClick": [{"object": "manager", "method": "ShowRewardedAd"}]}}]})";
}

struct ManagerWorld {
  explicit ManagerWorld(std::string_view manager, const char* ads = "load=0.5,show=2",
                        bool withText = true) {
    std::string error;
    auto s = adsdk::parseSettings(ads, error);
    EXPECT_TRUE(s) << error;
    sdk = &adsdk::attach(*w.game, *s);
    name = std::string(manager);
    EXPECT_TRUE(w.load(managerScene(manager, withText)));
  }
  RewardedManager& manager() { return w.behaviour<RewardedManager>("manager"); }
  bool loaded() {
    return w.until([&] { return manager().rewardedAd() && manager().rewardedAd()->isLoaded(); },
                   300);
  }
  void press() {
    w.game->click(w.obj("istek"));
    w.frames(1);
  }
  std::string text() { return w.obj("durum").label->text; }
  int statik(std::string_view floor) { return w.game->classCounter(floor, kRewardState); }
  int count(std::string_view what) { return test::adCount(w, what); }
  test::World w;
  adsdk::Sdk* sdk = nullptr;
  std::string name;
};

TEST(RewardedManagers, AnEarnedRewardSetsOnlyItsOwnFloorAndStays) {
  for (const ManagerSpec& row : kManagers) {
    SCOPED_TRACE(row.name);
    ManagerWorld m(row.name);
    ASSERT_TRUE(m.loaded());
    m.press();
    ASSERT_TRUE(m.sdk->screen().up);
    m.sdk->watch();
    ASSERT_TRUE(m.w.until([&] { return m.statik(row.floorClass) == kRewardEarned; }, 300));
    for (const ManagerSpec& other : kManagers)
      if (other.floorClass != row.floorClass) {
        EXPECT_EQ(m.statik(other.floorClass), 0) << other.floorClass;
      }
    // Reward and close each request an advert: two loads after the show.
    m.w.frames(5);
    EXPECT_EQ(m.count("load"), 3);

    // Another visit to the level: a new manager, the state still 3.
    ASSERT_TRUE(m.w.load(managerScene(row.name)));
    m.w.frames(120);
    EXPECT_EQ(m.statik(row.floorClass), kRewardEarned);
  }
}

TEST(RewardedManagers, ClosingBeforeTheRewardEarnsNothingAndRequestsAgain) {
  ManagerWorld m("admobmanager30");
  ASSERT_TRUE(m.loaded());
  const adsdk::RewardedAd* shown = m.manager().rewardedAd();
  m.press();
  m.w.frames(30);  // under the two seconds of play
  m.sdk->close();
  m.w.frames(2);
  EXPECT_FALSE(m.sdk->screen().up);
  EXPECT_EQ(m.statik("zemincallballelevenodullureklam"), 0);
  EXPECT_NE(m.manager().rewardedAd(), shown);
  EXPECT_EQ(m.count("earned-reward"), 0);
  EXPECT_EQ(m.count("load"), 2);
  EXPECT_EQ(m.text(), "");  // only admobmanager57 reports
}

TEST(RewardedManagers, ShowingWithNothingLoadedSaysSoEachTime) {
  ManagerWorld m("admobmanager", "load=5");
  m.w.frames(1);
  m.press();
  m.press();
  EXPECT_EQ(m.text(), "yuklenemedi. \nyuklenemedi. \n");
  EXPECT_EQ(m.count("show"), 0);
  EXPECT_EQ(m.count("load"), 1);  // and no new request
}

TEST(RewardedManagers, Manager57ReportsOnItsLabelAndLog) {
  ManagerWorld m("admobmanager57");
  ASSERT_TRUE(m.loaded());
  m.press();
  m.w.frames(2);
  EXPECT_EQ(m.text(), "acılıyor. \n");
  m.sdk->close();
  m.w.frames(2);
  EXPECT_EQ(m.text(), "acılıyor. \nkapatıldı. \n");

  ManagerWorld f("admobmanager57", "load=0.5,fail=show");
  ASSERT_TRUE(f.loaded());
  f.press();
  f.w.frames(2);
  EXPECT_EQ(f.w.logCount("HandleRewardedAdFailedToShow event received with message: "
                         "The advert could not be shown"),
            1);
  EXPECT_EQ(f.count("load"), 2);  // a failed show requests again
  EXPECT_EQ(f.text(), "");
}

TEST(RewardedManagers, AReplacedAdvertStillReachesItsManager) {
  ManagerWorld m("admobmanager57");
  ASSERT_TRUE(m.loaded());
  m.press();  // advert A on screen
  RewardedManager& mgr = m.manager();
  mgr.CreateAndLoadRewardedAd();  // A is dropped while it plays
  m.sdk->watch();
  ASSERT_TRUE(m.w.until([&] { return !m.sdk->screen().up; }, 300));
  m.w.frames(2);
  EXPECT_EQ(m.statik("zemincallballeighteenodulreklami"), kRewardEarned);
  EXPECT_EQ(m.text(), "acılıyor. \nkapatıldı. \n");
}

TEST(RewardedManagers, AnUnsetLabelIsLoggedOnce) {
  ManagerWorld m("admobmanager", "load=5", false);
  m.w.frames(1);
  m.press();
  m.press();
  EXPECT_EQ(m.w.logCount("admobmanager on manager: text is not set"), 1);
}

// Real seconds of each load request and each load failure, in trace order.
struct Loads {
  std::vector<double> requests;
  std::vector<std::pair<double, bool>> answers;  // time, filled
};
Loads loadsOf(const test::World& w) {
  Loads out;
  for (auto& [e, ad] : test::adEvents(w)) {
    if (ad->what == "load") out.requests.push_back(e->time);
    if (ad->what == "loaded") out.answers.push_back({e->time, true});
    if (ad->what == "failed-to-load") out.answers.push_back({e->time, false});
  }
  return out;
}

TEST(RewardedManagers, AnOfflineNetworkIsAskedAgainAfterAGrowingPause) {
  ManagerWorld m("admobmanager", "load=1,fail=network");
  m.w.game->setTimeScale(1);  // game time is real time here
  m.w.frames(60 * 60);
  Loads l = loadsOf(m.w);
  // Pauses of 1, 2, 4, 8 and 16 s after loads of about 1 s: six requests, not sixty.
  EXPECT_EQ(l.requests.size(), 6u);
  ASSERT_EQ(l.answers.size(), 6u);
  for (std::size_t i = 1; i < l.requests.size(); ++i)
    EXPECT_NEAR(l.requests[i] - l.answers[i - 1].first, std::pow(2.0, double(i - 1)), 0.05) << i;

  m.w.frames(60 * 600);  // ten more minutes: the pause stops growing at a minute
  l = loadsOf(m.w);
  ASSERT_GT(l.requests.size(), 12u);
  EXPECT_NEAR(l.requests.back() - l.answers[l.requests.size() - 2].first, 60, 0.05);
}

TEST(RewardedManagers, TheRetryPauseStartsAgainAfterALoadFills) {
  ManagerWorld m("admobmanager", "load=1,fill=0.4,seed=11");
  m.w.game->setTimeScale(1);
  // Each loaded advert is replaced at once (as a button bound to CreateAndLoadRewardedAd would),
  // so one load is under way at a time.
  for (int f = 0; f < 60 * 600; ++f) {
    if (m.manager().rewardedAd() && m.manager().rewardedAd()->isLoaded())
      m.manager().CreateAndLoadRewardedAd();
    m.w.frames(1);
  }
  double pause = 1, retryFrom = -1;
  int checked = 0, resets = 0;
  for (auto& [e, ad] : test::adEvents(m.w)) {
    double realTime = double(e->frame) / 60;
    if (ad->what == "failed-to-load") {
      if (retryFrom < 0) retryFrom = realTime;  // a second failure joins the pending retry
    } else if (ad->what == "loaded") {
      resets += pause > 1;
      pause = 1;
      retryFrom = -1;
    } else if (ad->what == "load" && retryFrom >= 0) {
      EXPECT_NEAR(realTime - retryFrom, pause, 0.02) << "frame " << e->frame;
      pause = std::min(kLongestRetrySeconds, pause * 2);
      retryFrom = -1;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
  EXPECT_GT(resets, 2);
}

}  // namespace
}  // namespace bc::ads
