// SPDX-License-Identifier: GPL-3.0-or-later
// The advertising SDK the game talks to, over a simulated network (see settings.h).
//
// Threads: every call below is made on the game thread. Adverts raise their events on the SDK's
// own worker thread, never inside the call that caused them; subscribers that touch game state
// hand the event over to the game thread (Game::post).
//
// Time: the SDK's clock is real seconds and moves only through advanceTo(), which the game calls at
// each frame boundary. advanceTo() returns once the worker has raised every event due by then that
// was caused before the call, so the same frames and calls give the same events in the same frames
// whatever the threads do. An event caused after a boundary is raised at the next one at the
// earliest.
//
// Adverts: a load takes the network's latency and then raises loaded or failed-to-load. A loaded
// advert can be shown once; it then no longer reports loaded. One advert is on screen at a time:
// an interstitial until the viewer closes it (the close button comes after a delay), a rewarded
// advert until the viewer closes it, earning its reward if it played to the end first. A destroyed
// advert raises nothing more. An advert the game drops without destroying keeps its subscriptions
// and still raises what is pending for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "adsdk/settings.h"

namespace bc::adsdk {

enum class AdKind { Interstitial, Rewarded };
enum class EventKind { Loaded, FailedToLoad, Opening, FailedToShow, EarnedReward, Closed };

const char* toString(AdKind k);     // "interstitial", "rewarded"
const char* toString(EventKind k);  // "loaded", "failed-to-load", ..., "earned-reward", "closed"

struct AdEvent {
  EventKind kind = EventKind::Loaded;
  std::string message;  // failed-to-load and failed-to-show: what went wrong
  std::string rewardType = "coins";
  double rewardAmount = 1;
  std::uint64_t sender = 0;  // the serial of the advert that raised it
};

// A request with no targeting, keywords or extras.
struct AdRequest {};

using Handler = std::function<void(const AdEvent&)>;

class Sdk;
struct Core;

class Ad : public std::enable_shared_from_this<Ad> {
 public:
  virtual ~Ad() = default;
  Ad(const Ad&) = delete;
  Ad& operator=(const Ad&) = delete;

  AdKind kind() const { return kind_; }
  const std::string& unitId() const { return unit_; }
  std::uint64_t serial() const { return serial_; }

  // Ignored while a load is under way or the advert is loaded.
  void load(const AdRequest& request);
  bool isLoaded() const;
  void show();
  // No more events; drops the subscriptions.
  void destroy();

 protected:
  Ad(std::shared_ptr<Core> core, AdKind kind, std::string unit, std::uint64_t serial);
  // Handlers run on the SDK's thread, in subscription order.
  void subscribe(EventKind event, Handler handler);

 private:
  friend struct Core;
  enum class State { Idle, Loading, Loaded, Used, Destroyed };
  std::shared_ptr<Core> core_;
  AdKind kind_;
  std::string unit_;
  std::uint64_t serial_;
  State state_ = State::Idle;  // guarded by the core's mutex
  std::vector<std::pair<EventKind, Handler>> handlers_;
};

class InterstitialAd : public Ad {
 public:
  void onClosed(Handler h) { subscribe(EventKind::Closed, std::move(h)); }

 private:
  friend class Sdk;
  using Ad::Ad;
};

class RewardedAd : public Ad {
 public:
  void onLoaded(Handler h) { subscribe(EventKind::Loaded, std::move(h)); }
  void onFailedToLoad(Handler h) { subscribe(EventKind::FailedToLoad, std::move(h)); }
  void onOpening(Handler h) { subscribe(EventKind::Opening, std::move(h)); }
  void onFailedToShow(Handler h) { subscribe(EventKind::FailedToShow, std::move(h)); }
  void onUserEarnedReward(Handler h) { subscribe(EventKind::EarnedReward, std::move(h)); }
  void onClosed(Handler h) { subscribe(EventKind::Closed, std::move(h)); }

 private:
  friend class Sdk;
  using Ad::Ad;
};

// What the viewer sees while an advert is up, for the front end's overlay.
struct Screen {
  bool up = false;
  AdKind kind = AdKind::Interstitial;
  std::string unit;
  double now = 0;         // the SDK's clock
  double openedAt = 0;    // when it came up
  double closableAt = 0;  // interstitial: when its close button appears
  double rewardAt = 0;    // rewarded: when it has played to the end
  bool rewardEarned = false;
};

class Sdk {
 public:
  explicit Sdk(Settings settings = {});
  ~Sdk();  // stops the worker; pending events are dropped
  Sdk(const Sdk&) = delete;
  Sdk& operator=(const Sdk&) = delete;

  const Settings& settings() const { return settings_; }

  void initialize(std::string_view appId);
  bool initialized() const;
  std::shared_ptr<InterstitialAd> createInterstitial(std::string unitId);
  std::shared_ptr<RewardedAd> createRewarded(std::string unitId);

  // The frame boundary: moves the clock to `seconds` (never back) and, when an event is due,
  // waits for the worker to raise it.
  void advanceTo(double seconds);
  // How many frame boundaries have woken the worker: those with an event due.
  std::uint64_t handoffs() const;
  double now() const;

  Screen screen() const;
  // Whether an advert is up (screen().up, without copying the screen).
  bool showing() const;
  // The viewer taps close. An interstitial closes once its close button is there (at once if it
  // is). A rewarded advert closes at once, with no reward unless it has played to the end.
  // False when nothing is on screen.
  bool close();
  // The viewer stays to the end: a rewarded advert rewards and then closes; an interstitial closes
  // once it can. False when nothing is on screen.
  bool watch();

  // Every event, on the worker thread, before the advert's own subscribers.
  void setEventObserver(std::function<void(const Ad&, const AdEvent&)> fn);
  // Every call the game makes on an advert ("load", "show", "destroy"), on the calling thread.
  void setCallObserver(std::function<void(const Ad&, std::string_view)> fn);

 private:
  std::uint64_t nextSerial();
  Settings settings_;
  std::shared_ptr<Core> core_;
  std::thread worker_;
};

}  // namespace bc::adsdk
