// SPDX-License-Identifier: GPL-3.0-or-later
// The rewarded-ad managers: each keeps a rewarded advert requested, shows it when a button asks,
// and on an earned reward sets the class-wide reward state `statik` of one extra-ball floor class
// to 3. The eight members differ only in that floor class, and `admobmanager57` also reports on
// its label.
//
// Threads: every advert event is handed over to the game thread (step 6 of a frame), so
// `rewardedAd`, the label and `statik` never change while a frame uses them. Adverts the manager
// replaces keep their subscriptions, and their late events still reach it.
//
// Failed loads are retried without limit, but after a pause that doubles from 1 s to at most 60 s
// of real time and starts again at 1 s after a load succeeds: an offline machine must not request
// adverts as fast as the network can refuse them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "adsdk/adsdk.h"
#include "engine/behaviour.h"

namespace bc {
class Object;
class Registry;
}  // namespace bc

namespace bc::ads {

// The class-wide counter of an extra-ball floor class that its manager sets on a reward.
constexpr std::string_view kRewardState = "statik";
constexpr int kRewardEarned = 3;

struct ManagerSpec {
  std::string_view name;
  std::string_view floorClass;  // whose `statik` an earned reward sets
  bool reports;                 // appends opening and closing to `text`, logs failed shows
};

constexpr ManagerSpec kManagers[] = {
    // manager          floor class                           reports
    {"admobmanager", "zemincallballnineodullureklam", false},
    {"admobmanager30", "zemincallballelevenodullureklam", false},
    {"admobmanager32", "zemincallballten1odullureklam", false},
    {"admobmanager47", "zemincallballfourteenodullureklam", false},
    {"admobmanager54", "zemincallballtwelveodullureklam", false},
    {"admobmanager56", "zemincallballsixteenodullureklam", false},
    {"admobmanager57", "zemincallballeighteenodulreklami", true},
    {"admobmanager58", "zemincallballnineteenodulreklam", false},
};

constexpr double kFirstRetrySeconds = 1;
constexpr double kLongestRetrySeconds = 60;

class RewardedManager : public Behaviour {
 public:
  explicit RewardedManager(const ManagerSpec& row) : row_(&row) {}
  void start() override;
  void update() override;

  void ShowRewardedAd();
  void CreateAndLoadRewardedAd();

  void HandleRewardedAdLoaded(const adsdk::AdEvent& args);
  void HandleRewardedAdFailedToLoad(const adsdk::AdEvent& args);
  void HandleRewardedAdOpening(const adsdk::AdEvent& args);
  void HandleRewardedAdFailedToShow(const adsdk::AdEvent& args);
  void HandleRewardedAdClosed(const adsdk::AdEvent& args);
  void HandleUserEarnedReward(const adsdk::AdEvent& args);

  const ManagerSpec& row() const { return *row_; }
  const adsdk::RewardedAd* rewardedAd() const { return rewardedAd_.get(); }

  Object* text = nullptr;

 private:
  adsdk::AdRequest CreateAdRequest() const { return {}; }
  void append(std::string_view message);

  const ManagerSpec* row_;
  std::string APP_ID;
  std::shared_ptr<adsdk::RewardedAd> rewardedAd_;
  double retryAt_ = -1;  // real time of the pending retry, or -1
  double nextRetry_ = kFirstRetrySeconds;
};

void registerRewardedManagers(Registry& registry);

}  // namespace bc::ads
