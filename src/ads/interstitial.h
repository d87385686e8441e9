// SPDX-License-Identifier: GPL-3.0-or-later
// The interstitial schedule: `gecisarttir.arttir` counts level transitions in the class-wide
// counter `admobGecis.gecis`, and every `admobGecis` shows an interstitial advert when the counter
// equals one of its counts, once per count and instance. `gecisKontrol` does nothing.
//
// Threads: the advert's closed event is handed over to the game thread (step 6 of a frame), so
// `interstitial` never changes while a frame's schedule uses it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "adsdk/adsdk.h"
#include "engine/behaviour.h"

namespace bc {
class Registry;
}

namespace bc::ads {

constexpr std::string_view kScheduleClass = "admobGecis";
constexpr std::string_view kTransitionCounter = "gecis";

struct ScheduleEntry {
  int count;
  std::string_view flag;    // the entry's once-flag
  std::string_view method;  // the private method that fires the entry, reachable by name
};

// Entry 10 has a count of its own: sharing 105 with entry 9 would show two adverts in one frame.
constexpr ScheduleEntry kSchedule[] = {
    // count  once-flag       method
    {10, "birkez", "arttir"},
    {25, "birkeziki", "arttiriki"},
    {40, "birkezuc", "arttiruc"},
    {55, "birkezdort", "arttirdort"},
    {65, "birkezbes", "arttirbes"},
    {75, "birkezalti", "arttiralti"},
    {80, "birkezyedi", "arttiryedi"},
    {90, "birkezsekiz", "arttirsekiz"},
    {105, "birkezdokuz", "arttirdokuz"},
    {120, "birkezon", "arttiron"},
};
constexpr std::size_t kEntries = std::size(kSchedule);

class InterstitialSchedule : public Behaviour {
 public:
  void start() override;
  void update() override;

  void ShowInterstitial();
  void HandleInterstitialClosed(const adsdk::AdEvent& args);
  // What entry `i` (0-based) does when it fires: show, then use up its flag.
  void fire(std::size_t i);

  bool used(std::size_t i) const { return flags_[i]; }
  const adsdk::InterstitialAd* interstitial() const { return interstitial_.get(); }

 private:
  void RequestInterstitial();
  adsdk::AdRequest CreateAdRequest() const { return {}; }

  std::string APP_ID;
  std::shared_ptr<adsdk::InterstitialAd> interstitial_;
  std::array<bool, kEntries> flags_{};  // birkez ... birkezon
};

// gecisarttir.arttir: one more level transition.
class TransitionCounter : public Behaviour {
 public:
  void arttir();
};

class NoOp : public Behaviour {};

void registerInterstitials(Registry& registry);

}  // namespace bc::ads
