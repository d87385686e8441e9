// SPDX-License-Identifier: GPL-3.0-or-later
// The per-ball goal floors: each counts balls 1..N of the roster once, by name, and wins when all N
// have landed. One class serves every member; a row of the member table (goal_floors.cpp) sets
// the ball count, the `kayit` default, the block order of each ball, which balls start the
// play-again timer, whether the per-frame test logs, and whether the button waits for "nextlevel".
//
// Contract: delayed-button members have the creation hook (vertical sync 0, then target frame
// rate 600) and the per-frame win test; immediate-button members have neither and no
// "nextlevel". Every member answers the delayed call "againp"; a check that finds the level short
// while a ball still waits on its launcher leaves the panel off (see heldCheck).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/block_orders.h"
#include "core/goal_floor.h"
#include "core/roster.h"

namespace bc {
class Registry;
}

namespace bc::play {

using core::Block;
using core::BlockOrders;
using core::parseBlocks;

struct AgainpTimer {
  int ball = 0;     // 0: unused slot
  float delay = 0;  // game-clock seconds
};

struct TimeScaleStep {
  int ball = 0;  // 0: none
  float scale = 0;
};

struct GoalFloorSpec {
  std::string_view name;
  int balls;
  int kayit;
  std::string_view blocks;
  AgainpTimer againp[2];
  bool logsEachFrame;
  core::WinButton button;
  TimeScaleStep timeScale{};
};

// The member table, in the order the members are registered.
std::span<const GoalFloorSpec> goalFloorSpecs();

class PerBallGoalFloor : public core::GoalFloorBase {
 public:
  PerBallGoalFloor(const GoalFloorSpec& row, const BlockOrders& blocks);

  void awake() override;
  void update() override;
  void onContact(Object& other) override;

  const GoalFloorSpec& row() const { return *spec_; }

  static void registerMembers(Registry& registry);

 private:
  // "againp": an earlier ball's check (the four- and five-ball members time ball 3 or 4 too) must
  // not end the level under a player who is timing the last shot. Once that ball is shot, its own
  // landing, the far side or the safety net brings the panel if it misses.
  void heldCheck();

  const GoalFloorSpec* spec_;
  const BlockOrders* blocks_;
  std::optional<core::RosterSymbols> roster_;
  bool counted_[core::kMaxBalls + 1]{};  // once-flags, one per ball
};

// Every member of the table plus `lastlevelsekiz`, which carries the family name and does nothing.
void registerGoalFloors(Registry& registry);

}  // namespace bc::play
