// SPDX-License-Identifier: GPL-3.0-or-later
// The extra-ball goal floors and `lastlevel24butonkapat`. A floor counts balls 1..N of the roster
// once each, like the per-ball floors, and adds a two-stage play-again: "againp", D seconds after
// ball N first lands, shows `Play_againfirst` (which offers the extra ball "artibir") while the
// count is short; "againpp", D seconds after every contact of the extra ball, shows the final
// `Play_again`. Every frame the floor lets the request button `istek` or the ready button `hazir`
// be pressed by its class-wide reward state `statik`, which only the floor's rewarded-ad manager
// sets (to 3, on an earned reward). One class serves every member; a row of the member table
// (extra_ball.cpp) sets N, the block orders, D, the manager and the member's extra step.
//
// Contract: game thread only. Hooks: creation (vertical sync 0, then target frame rate 600),
// frame (button states, then the per-frame win test) and contact. "againp", "againpp" and
// "nextlevel" run only as delayed calls. The floor reads `statik` and never writes it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/block_orders.h"
#include "core/goal_floor.h"
#include "core/roster.h"

namespace bc {
class Registry;
}

namespace bc::ads {

struct ExtraBallFloorSpec {
  std::string_view name;
  int balls;
  std::string_view blocks;
  float againDelay;  // D, game-clock seconds, for "againp" and "againpp" alike
  std::string_view manager;
  float lastBallTimeScale = 0;  // ball N sets this time scale after its count (0: none)
  int deyBall = 0;              // this ball writes "dey" before its test (0: none)
};

std::span<const ExtraBallFloorSpec> extraBallFloorSpecs();

class ExtraBallFloor : public core::GoalFloorBase {
 public:
  ExtraBallFloor(const ExtraBallFloorSpec& row, const core::BlockOrders& blocks);

  void awake() override;
  void update() override;
  void onContact(Object& other) override;
  // The first miss offers the extra ball; once it has been offered, a miss is final.
  void missCheck() override { offered_ ? againpp() : againp(); }
  // The offer first, then the final panel.
  Panels playAgainPanels() const override { return {Play_againfirst, Play_again}; }

  // The reward state of this floor's class.
  int statik() const;
  const ExtraBallFloorSpec& row() const { return *row_; }

  Object* istek = nullptr;
  Object* hazir = nullptr;
  Object* Play_againfirst = nullptr;

  static void registerMembers(Registry& registry);

 private:
  void againp() { offered_ = !playAgainCheck(Play_againfirst, "Play_againfirst") || offered_; }
  void againpp() { playAgainCheck(Play_again, "Play_again"); }

  const ExtraBallFloorSpec* row_;
  const core::BlockOrders* blocks_;
  std::optional<core::RosterSymbols> roster_;
  bool counted_[core::kMaxBalls + 1]{};  // the once-flags `teksefer` …, one per ball
  bool offered_ = false;                 // `Play_againfirst` has been shown
};

// The ready button's behaviour: brings the extra ball into play.
class ExtraBallButton : public Behaviour {
 public:
  Object* playagaingecisekrani = nullptr;  // `playagaingecisekranı` in level data
  Object* artibir = nullptr;

  // Time scale back to 4, the panel closed, the extra ball switched on.
  void eklevekapat();
};

constexpr float kExtraBallTimeScale = 4;

void registerExtraBall(Registry& registry);

}  // namespace bc::ads
