// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/hint.h"

#include <chrono>
#include <cmath>

#include "adsdk/game_link.h"
#include "engine/level_status.h"
#include "engine/platform.h"
#include "engine/store.h"

namespace bc::frontend {

namespace {
// How near a shot must come to the solution's, as a share of the screen's width and height.
constexpr float kSameShot = 0.02f;
constexpr int kHoldFrames = 4;
constexpr int kReadyFrames = 900;   // longest wait for the ball to be ready before the shot
constexpr int kFollowFrames = 900;  // longest follow of the shot
constexpr int kSettleFrames = 8;    // after the release, before the next ball may count
constexpr int kAfterFrames = 300;   // followed after the next ball is out: the shot ball not lost
constexpr int kColumns = 9, kRows = 8;
constexpr int kTimingFrames = 480, kTimingStep = 12;
}  // namespace

std::vector<Aim> shotsOf(const Replay& attempt) {
  std::vector<Aim> out;
  bool held = attempt.start.inputHeld;
  Aim at{attempt.start.inputX, attempt.start.inputY};
  for (const ScriptCommand& c : attempt.script) {
    switch (c.kind) {
      case ScriptCommand::Kind::Press:
        held = true;
        at = {c.x, c.y};
        break;
      case ScriptCommand::Kind::Move:
        at = {c.x, c.y};
        break;
      case ScriptCommand::Kind::Release:
        if (held) out.push_back(at);
        held = false;
        break;
      default:
        break;
    }
  }
  return out;
}

std::optional<Aim> solutionHint(const Replay& solution, const Replay& attempt) {
  std::vector<Aim> taken = shotsOf(attempt), shipped = shotsOf(solution);
  if (taken.size() >= shipped.size()) return std::nullopt;
  float sw = float(solution.start.screenWidth), sh = float(solution.start.screenHeight);
  float aw = float(attempt.start.screenWidth), ah = float(attempt.start.screenHeight);
  for (std::size_t i = 0; i < taken.size(); ++i)
    if (std::fabs(taken[i].x / aw - shipped[i].x / sw) > kSameShot ||
        std::fabs(taken[i].y / ah - shipped[i].y / sh) > kSameShot)
      return std::nullopt;
  const Aim& next = shipped[taken.size()];
  return Aim{next.x / sw * aw, next.y / sh * ah};
}

bool shotWorks(Game& game, const Replay& attempt, Aim aim, const std::atomic<bool>* stop, int wait,
               double* pressedAt) {
  auto stopped = [stop] { return stop && stop->load(); };
  ReplayPlayer player;
  std::string error;
  if (!player.begin(game, attempt, error)) return false;
  while (player.step())
    if (stopped()) return false;
  if (!game.scene()) return false;
  LevelStatus level(game);
  const double dt = 1.0 / 60;
  for (int f = 0; f < kReadyFrames && !level.launcherReady(); ++f) {
    if (level.won() || level.playAgainShown() || stopped()) return false;
    game.setPointerInput(false, aim.x, aim.y);
    game.frame(dt);
  }
  for (int f = 0; f < wait && level.launcherReady() && !stopped(); ++f) {
    game.setPointerInput(false, aim.x, aim.y);
    game.frame(dt);
  }
  if (!level.launcherReady()) return false;
  if (pressedAt) *pressedAt = game.time().time;
  std::uint64_t loads = game.sceneLoads();
  game.setPointerInput(true, aim.x, aim.y);
  for (int h = 0; h < kHoldFrames; ++h) game.frame(dt);
  game.setPointerInput(false, aim.x, aim.y);
  int balls = level.ballsLeft();
  for (int f = 0; f < kFollowFrames; ++f) {
    game.frame(dt);
    if (game.sceneLoads() != loads || stopped()) return false;
    if (level.won()) return true;
    if (level.playAgainShown()) return false;
    // The next ball let out: the board was hit. (A ball still ready is the same one, unshot.)
    if (f >= kSettleFrames && level.launcherReady() && level.ballsLeft() < balls) {
      for (int g = 0; g < kAfterFrames; ++g) {
        game.frame(dt);
        if (game.sceneLoads() != loads || stopped() || level.playAgainShown()) return false;
        if (level.won()) return true;
      }
      return true;
    }
    if (f >= kSettleFrames && level.ballsLeft() == balls && level.launcherReady()) return false;
  }
  return false;
}

HintSearch::HintSearch(Game& like, Replay attempt, double seconds, std::optional<Aim> first)
    : registry_(&like.registry()), options_(like.options()), table_(like.sceneTable()) {
  if (auto* link = like.service<adsdk::GameLink>()) ads_ = link->sdk().settings();
  if constexpr (!platform::kThreads) {
    run(std::move(attempt), seconds, first);  // the frame waits for the search
    return;
  }
  thread_ = std::thread([this, a = std::move(attempt), seconds, first]() mutable {
    run(std::move(a), seconds, first);
  });
}

HintSearch::~HintSearch() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

HintSearch::State HintSearch::state() const {
  std::lock_guard<std::mutex> lock(m_);
  return state_;
}

Aim HintSearch::aim() const {
  std::lock_guard<std::mutex> lock(m_);
  return aim_;
}

std::vector<HintTiming> HintSearch::timing() const {
  std::lock_guard<std::mutex> lock(m_);
  return timing_;
}

bool HintSearch::tryShot(const Replay& attempt, Aim aim, int wait, double* pressedAt) {
  MemoryStore store;
  Game game(*registry_, options_);
  game.setStore(&store);
  game.setSceneTable(table_);
  if (ads_) adsdk::attach(game, *ads_);
  return shotWorks(game, attempt, aim, &stop_, wait, pressedAt);
}

void HintSearch::run(Replay attempt, double seconds, std::optional<Aim> first) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  float w = float(attempt.start.screenWidth), h = float(attempt.start.screenHeight);
  // From the top down (the far side of the field), each row from the middle out.
  std::vector<Aim> aims;
  if (first) aims.push_back(*first);
  for (int r = 0; r < kRows; ++r)
    for (int k = 0; k < kColumns; ++k) {
      int c = kColumns / 2 + (k % 2 ? (k + 1) / 2 : -(k / 2));
      aims.push_back({w * (float(c) + 0.5f) / kColumns, h * (0.06f + 0.08f * float(r))});
    }
  auto late = [&] { return stop_ || std::chrono::steady_clock::now() > until; };
  // A finger lands on whole pixels: an aim is tried there, and one whose neighbours work too is
  // preferred, since a pixel off is what a player's tap will be.
  for (Aim& a : aims) a = {std::round(a.x), std::round(a.y)};
  std::optional<Aim> found, fallback;
  for (const Aim& a : aims) {
    if (late()) break;
    ++tried_;
    if (!tryShot(attempt, a, 0, nullptr)) continue;
    bool steady = true;
    for (Aim n : {Aim{a.x - 1, a.y}, Aim{a.x + 1, a.y}, Aim{a.x, a.y - 1}, Aim{a.x, a.y + 1}})
      if (!(steady = !late() && tryShot(attempt, n, 0, nullptr))) break;
    if (steady) {
      found = a;
      break;
    }
    if (!fallback) fallback = a;
  }
  if (!found) found = fallback;
  if (found) {
    const Aim a = *found;
    // The aim works for a shot at once; when else it does, over the next while, in steps.
    std::vector<HintTiming> timing;
    for (int wait = 0; wait <= kTimingFrames && !stop_; wait += kTimingStep) {
      HintTiming t;
      t.works = tryShot(attempt, a, wait, &t.time);
      if (wait > 0 && t.time <= timing.back().time) break;  // the ball did not wait so long
      timing.push_back(t);
      if (std::chrono::steady_clock::now() > until + std::chrono::seconds(2)) break;
    }
    std::lock_guard<std::mutex> lock(m_);
    aim_ = a;
    timing_ = std::move(timing);
    state_ = State::Found;
    return;
  }
  std::lock_guard<std::mutex> lock(m_);
  state_ = State::NotFound;
}

}  // namespace bc::frontend
