// SPDX-License-Identifier: GPL-3.0-or-later
#include "adsdk/adsdk.h"

#include <algorithm>

#include "engine/platform.h"

namespace bc::adsdk {

// Simulates an advertising network behind one mutex. An Ad's load or show queues timed steps in
// the shared Core; Sdk::advanceTo moves the clock, releases those steps and waits while the worker
// thread, or the caller itself where the platform has no threads, raises the ones due.
// Core::process applies each step to its advert and the screen, then calls the observer and
// handlers with the lock let go. Loads fail until initialize() has been given an identifier, and
// the destructor stops the worker.
const char* toString(AdKind k) {
  return k == AdKind::Interstitial ? "interstitial" : "rewarded";
}

const char* toString(EventKind k) {
  switch (k) {
    case EventKind::Loaded:
      return "loaded";
    case EventKind::FailedToLoad:
      return "failed-to-load";
    case EventKind::Opening:
      return "opening";
    case EventKind::FailedToShow:
      return "failed-to-show";
    case EventKind::EarnedReward:
      return "earned-reward";
    case EventKind::Closed:
      return "closed";
  }
  return "?";
}

// Everything the worker and the game thread share, behind one mutex. Adverts hold it too, so an
// advert that outlives the SDK finds it stopped instead of dangling.
struct Core {
  enum class Step {
    LoadResult,        // the network answers a load
    Raise,             // an event decided when it was caused
    Reward,            // a rewarded advert has played to the end
    CloseWhenAllowed,  // a close tapped before the interstitial's button was there
  };
  struct Item {
    double due;
    std::uint64_t seq;
    std::shared_ptr<Ad> ad;
    Step step;
    AdEvent event;
  };
  // The priority queue puts its largest item on top, so the comparison is reversed to bring out
  // the earliest due. Equal times fall back to seq: of two items due at 2.0 with seq 3 and 5, 3
  // comes out first.
  struct Later {
    bool operator()(const Item& a, const Item& b) const {
      return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }
  };

  explicit Core(const Settings& s) : settings(s), dice(s.seed), off(s.off) {}

  const Settings settings;
  mutable std::mutex m;
  std::condition_variable work, idle;
  double clock = 0;
  std::vector<Item> pending;  // caused since the last boundary
  std::priority_queue<Item, std::vector<Item>, Later> released;
  std::uint64_t seq = 0, serials = 0, dice;
  std::uint64_t handoffs = 0;  // frame boundaries that woke the worker
  bool raising = false, stop = false, initialized = false;
  bool off;  // the settings' at first; the player may turn adverts off or on while playing
  Screen screen;
  std::shared_ptr<Ad> onScreen;
  bool watchToEnd = false, closeRequested = false;
  std::function<void(const Ad&, const AdEvent&)> eventObserver;
  std::function<void(const Ad&, std::string_view)> callObserver;

  // The margin absorbs rounding in sums of seconds: a step due at 0.1 + 0.2 lies a hair above 0.3,
  // yet counts as due when the clock reads 0.3.
  bool due() const { return !released.empty() && released.top().due <= clock + 1e-9; }

  // Goes to pending, never straight to released, so an event caused while others are being raised
  // waits for the next advanceTo() even if its time has come.
  void push(double at, std::shared_ptr<Ad> ad, Step step, AdEvent event) {
    pending.push_back({at, ++seq, std::move(ad), step, std::move(event)});
  }
  void pushRaise(std::shared_ptr<Ad> ad, EventKind kind, std::string message = {}) {
    AdEvent e;
    e.kind = kind;
    e.message = std::move(message);
    push(clock, std::move(ad), Step::Raise, std::move(e));
  }

  // splitmix64: the same seed gives the same network on every platform.
  double uniform() {
    std::uint64_t z = (dice += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The top 53 bits, as many as a double holds exactly, scaled to run from 0 up to but not
    // including 1.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

  // Clearing both flags keeps a close or watch asked of this advert from acting on the next one. A
  // caller that owes a Closed event raises it itself.
  void takeDown() {
    screen = Screen{};
    onScreen.reset();
    watchToEnd = closeRequested = false;
  }

  // Called with the lock held; the observer and the handlers run without it.
  void raise(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Ad>& ad, AdEvent e) {
    e.sender = ad->serial_;
    // Copied because handlers may be cleared or the observer replaced once the lock is let go. It
    // has to be let go: the mutex is not recursive, so a handler calling isLoaded() would
    // deadlock.
    auto observer = eventObserver;
    std::vector<Handler> hs;
    for (auto& [k, h] : ad->handlers_)
      if (k == e.kind) hs.push_back(h);
    lock.unlock();
    if (observer) observer(*ad, e);
    for (auto& h : hs) h(e);
    lock.lock();
  }

  void process(std::unique_lock<std::mutex>& lock, const Item& it) {
    const std::shared_ptr<Ad>& ad = it.ad;
    // destroy() leaves queued steps where they are; they are dropped here.
    if (ad->state_ == Ad::State::Destroyed) return;
    bool shown = screen.up && onScreen == ad;
    switch (it.step) {
      case Step::LoadResult:
        // The state changes before the event goes out, so a handler already sees isLoaded() true.
        // A failure returns the advert to Idle, from which load() works again.
        ad->state_ = it.event.kind == EventKind::Loaded ? Ad::State::Loaded : Ad::State::Idle;
        raise(lock, ad, it.event);
        break;
      case Step::Raise:
        raise(lock, ad, it.event);
        break;
      case Step::Reward:
        // A reward that comes due when its advert is off the screen is dropped.
        if (!shown || screen.rewardEarned) break;
        screen.rewardEarned = true;
        raise(lock, ad, it.event);
        // Checked again because the handlers ran without the lock and may have closed the advert.
        // If it is still up, Closed follows the reward within the same boundary.
        if (watchToEnd && screen.up && onScreen == ad) {
          takeDown();
          raise(lock, ad, AdEvent{EventKind::Closed, {}});
        }
        break;
      case Step::CloseWhenAllowed:
        if (!shown) break;
        takeDown();
        raise(lock, ad, it.event);
        break;
    }
  }

  void run() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      work.wait(lock, [this] { return stop || due(); });
      if (stop) return;
      raiseNext(lock);
      if (!due()) idle.notify_all();
    }
  }

  void raiseNext(std::unique_lock<std::mutex>& lock) {
    // Copied and popped before process(), which lets the lock go. raising stays true meanwhile, so
    // an empty queue does not pass for finished work.
    Item it = released.top();
    released.pop();
    raising = true;
    process(lock, it);
    raising = false;
  }

  // With the lock held: close the advert on screen now.
  void closeNow() {
    std::shared_ptr<Ad> ad = onScreen;
    takeDown();
    pushRaise(ad, EventKind::Closed);
  }
};

// --- Ad -------------------------------------------------------------------------------------

Ad::Ad(std::shared_ptr<Core> core, AdKind kind, std::string unit, std::uint64_t serial)
    : core_(std::move(core)), kind_(kind), unit_(std::move(unit)), serial_(serial) {}

void Ad::subscribe(EventKind event, Handler handler) {
  std::lock_guard<std::mutex> lock(core_->m);
  if (state_ != State::Destroyed) handlers_.emplace_back(event, std::move(handler));
}

void Ad::load(const AdRequest& /*request*/) {
  std::function<void(const Ad&, std::string_view)> observer;
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (core_->stop || state_ == State::Destroyed) return;
    Core& c = *core_;
    // Both dice are thrown on every load, so one setting never shifts the others' outcomes.
    double latency = c.settings.loadSeconds * (0.75 + 0.5 * c.uniform());
    bool filled = c.uniform() < c.settings.fill;
    if (state_ == State::Idle || state_ == State::Used) {
      // The outcome is settled now and delivered after the latency, so turning adverts off later
      // does not change a load under way. kind starts as Loaded; the first cause that applies
      // makes it a failure.
      AdEvent e;
      if (!c.initialized) {
        e = {EventKind::FailedToLoad, "The SDK is not initialised"};
      } else if (c.off) {
        e = {EventKind::FailedToLoad, "Adverts are turned off"};
      } else if (c.settings.failNetwork) {
        e = {EventKind::FailedToLoad, "Network error"};
      } else if (c.settings.failNoFill || !filled) {
        e = {EventKind::FailedToLoad, "No fill"};
      }
      state_ = State::Loading;
      c.push(c.clock + latency, shared_from_this(), Core::Step::LoadResult, std::move(e));
      observer = c.callObserver;
    }
  }
  if (observer) observer(*this, "load");
}

bool Ad::isLoaded() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return state_ == State::Loaded;
}

// Failure is reported as an event at a later advanceTo(), not to the caller. An advert blocked by
// another on screen stays loaded and can be tried again; one failed by failShow is used up and
// needs a new load.
void Ad::show() {
  std::function<void(const Ad&, std::string_view)> observer;
  {
    std::lock_guard<std::mutex> lock(core_->m);
    Core& c = *core_;
    if (c.stop || state_ == State::Destroyed) return;
    observer = c.callObserver;
    auto self = shared_from_this();
    if (state_ != State::Loaded) {
      c.pushRaise(self, EventKind::FailedToShow, "The advert is not loaded");
    } else if (c.screen.up) {
      c.pushRaise(self, EventKind::FailedToShow, "Another advert is on screen");
    } else if (c.settings.failShow) {
      state_ = State::Used;
      c.pushRaise(self, EventKind::FailedToShow, "The advert could not be shown");
    } else {
      state_ = State::Used;
      c.screen = Screen{};
      c.screen.up = true;
      c.screen.kind = kind_;
      c.screen.unit = unit_;
      c.screen.openedAt = c.clock;
      // Shown at 10 with the default settings, an interstitial can be closed from 12 and a
      // rewarded advert earns its reward at 15.
      c.screen.closableAt = c.clock + c.settings.closeSeconds;
      c.screen.rewardAt = c.clock + c.settings.rewardSeconds;
      c.onScreen = self;
      if (kind_ == AdKind::Rewarded) {
        c.pushRaise(self, EventKind::Opening);
        c.push(c.screen.rewardAt, self, Core::Step::Reward, AdEvent{EventKind::EarnedReward, {}});
      }
    }
  }
  if (observer) observer(*this, "show");
}

// A second call does nothing. Destroying the advert on screen takes it down without a Closed
// event.
void Ad::destroy() {
  std::function<void(const Ad&, std::string_view)> observer;
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (state_ == State::Destroyed) return;
    state_ = State::Destroyed;
    handlers_.clear();
    if (core_->onScreen.get() == this) core_->takeDown();
    if (!core_->stop) observer = core_->callObserver;
  }
  if (observer) observer(*this, "destroy");
}

// --- Sdk ------------------------------------------------------------------------------------

Sdk::Sdk(Settings settings) : settings_(std::move(settings)) {
  core_ = std::make_shared<Core>(settings_);
}

Sdk::~Sdk() {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    core_->stop = true;
    // Adverts and queued events hold each other; let both go.
    core_->pending.clear();
    core_->released = {};
    core_->onScreen.reset();
    core_->eventObserver = nullptr;
    core_->callObserver = nullptr;
  }
  core_->work.notify_all();
  core_->idle.notify_all();
  // Joined with the lock released, because the worker needs it to wake and see stop. A handler
  // already running finishes first.
  if (worker_.joinable()) worker_.join();
}

void Sdk::initialize(std::string_view appId) {
  std::lock_guard<std::mutex> lock(core_->m);
  core_->initialized = !appId.empty();
}

bool Sdk::initialized() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->initialized;
}

std::uint64_t Sdk::nextSerial() {
  std::lock_guard<std::mutex> lock(core_->m);
  return ++core_->serials;
}

std::shared_ptr<InterstitialAd> Sdk::createInterstitial(std::string unitId) {
  return std::shared_ptr<InterstitialAd>(
      new InterstitialAd(core_, AdKind::Interstitial, std::move(unitId), nextSerial()));
}

std::shared_ptr<RewardedAd> Sdk::createRewarded(std::string unitId) {
  return std::shared_ptr<RewardedAd>(
      new RewardedAd(core_, AdKind::Rewarded, std::move(unitId), nextSerial()));
}

void Sdk::advanceTo(double seconds) {
  std::unique_lock<std::mutex> lock(core_->m);
  Core& c = *core_;
  if (c.stop) return;
  c.clock = std::max(c.clock, seconds);
  for (auto& it : c.pending) c.released.push(std::move(it));
  c.pending.clear();
  // Nothing due: the worker is asleep and stays so; waking it each frame only costs switches.
  if (!c.raising && !c.due()) return;
  ++c.handoffs;
  if constexpr (!platform::kThreads) {
    // No thread to hand over to: the events due are raised here, in the same order.
    while (!c.stop && c.due()) c.raiseNext(lock);
    return;
  }
  // The worker starts with the first event due: most runs never raise one. It waits for the lock,
  // which the wait below lets go.
  if (!worker_.joinable()) worker_ = std::thread([core = core_] { core->run(); });
  c.work.notify_one();
  // Lets the lock go so the worker can run. Both tests matter: the last event has left the queue
  // while its handlers still run.
  c.idle.wait(lock, [&c] { return c.stop || (!c.raising && !c.due()); });
}

std::uint64_t Sdk::handoffs() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->handoffs;
}

void Sdk::setOff(bool off) {
  std::lock_guard<std::mutex> lock(core_->m);
  core_->off = off;
}

bool Sdk::off() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->off;
}

Sdk::State Sdk::state() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return {core_->clock, core_->dice, core_->initialized};
}

// Restoring the dice makes later loads draw the same numbers again. The clock is set as given, so
// unlike in advanceTo() it can go back; queued steps, adverts and the off switch stay as they are.
void Sdk::restore(const State& s) {
  std::lock_guard<std::mutex> lock(core_->m);
  core_->clock = s.clock;
  core_->dice = s.dice;
  core_->initialized = s.initialized;
}

double Sdk::now() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->clock;
}

Screen Sdk::screen() const {
  std::lock_guard<std::mutex> lock(core_->m);
  Screen s = core_->screen;
  s.now = core_->clock;
  return s;
}

bool Sdk::showing() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->screen.up;
}

bool Sdk::close() {
  std::lock_guard<std::mutex> lock(core_->m);
  Core& c = *core_;
  if (!c.screen.up) return false;
  if (c.screen.kind == AdKind::Rewarded || c.clock + 1e-9 >= c.screen.closableAt) {
    c.closeNow();
  } else if (!c.closeRequested) {
    // Remembered so that further taps queue nothing more: an interstitial closable at 12 and
    // tapped at 11 and 11.5 gets one step, due at 12.
    c.closeRequested = true;
    c.push(c.screen.closableAt, c.onScreen, Core::Step::CloseWhenAllowed,
           AdEvent{EventKind::Closed, {}});
  }
  return true;
}

bool Sdk::watch() {
  {
    std::lock_guard<std::mutex> lock(core_->m);
    Core& c = *core_;
    if (!c.screen.up) return false;
    if (c.screen.kind == AdKind::Rewarded && !c.screen.rewardEarned) {
      // Only a note: the Reward step reads it and closes the advert after rewarding.
      c.watchToEnd = true;
      return true;
    }
  }
  // close() takes the mutex itself, so the block above must have released it.
  return close();
}

void Sdk::setEventObserver(std::function<void(const Ad&, const AdEvent&)> fn) {
  std::lock_guard<std::mutex> lock(core_->m);
  core_->eventObserver = std::move(fn);
}

void Sdk::setCallObserver(std::function<void(const Ad&, std::string_view)> fn) {
  std::lock_guard<std::mutex> lock(core_->m);
  core_->callObserver = std::move(fn);
}

}  // namespace bc::adsdk
