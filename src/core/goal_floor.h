// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces every goal floor shares: the count `die`, the win test, the win actions, `Kill`, the
// play-again check `againp`, `nextlevel` and the record rule `seva`. The per-ball floors, the
// contact-counting floors and the extra-ball floors derive from GoalFloorBase and add only their
// own counting.
//
// Contract: game thread only, like every behaviour. The base overrides no hook, so a derived class
// has exactly the hooks it declares; the helpers below are what those hooks call. Methods that run
// as delayed calls ("againp", "nextlevel") must be registered by the derived class under those
// names (addCountFields registers the two fields every floor declares first).
#pragma once

#include <string_view>

#include "core/block_orders.h"
#include "engine/behaviour.h"
#include "engine/level_status.h"
#include "engine/registry.h"

namespace bc::core {

constexpr float kNextLevelDelay = 2.0f;  // game-clock seconds from the win to the button
constexpr std::string_view kLogNextLevel = "next level";
// Floors whose button waits for "nextlevel" free the frame rate at creation.
constexpr int kGoalVSyncCount = 0;
constexpr int kGoalTargetFrameRate = 600;

enum class WinButton {
  Delayed,    // "nextlevel" switches the button on kNextLevelDelay seconds after the win
  Immediate,  // the win switches the button on at once
};

struct GoalFloorRules {
  int balls = 0;  // the win test: die == balls
  WinButton button = WinButton::Delayed;
  bool winSound = true;                      // the win switches on the object of m_MyAudioSource
  std::string_view winField = "nextlevbut";  // level-data name of the win object, for diagnostics
};

class GoalFloorBase : public Behaviour, public GoalFloor {
 public:
  explicit GoalFloorBase(GoalFloorRules rules) : rules_(rules) {}

  // Public fields, set by the level data.
  int kayit = 0;
  int die = 0;
  Object* nextlevbut = nullptr;  // the win object, whatever the member calls it
  Object* Play_again = nullptr;
  Object* m_MyAudioSource = nullptr;

  const GoalFloorRules& rules() const { return rules_; }
  bool won() const { return die == rules_.balls; }

  int ballsCounted() const override { return die; }
  int ballsNeeded() const override { return rules_.balls; }
  Object* winButton() const override { return nextlevbut; }
  Panels playAgainPanels() const override { return {Play_again, nullptr}; }
  void missCheck() override { againp(); }

 protected:
  // Vertical sync off, then the high frame rate: the creation hook of delayed-button floors.
  void freeFrameRate();
  // Button (now or through "nextlevel"), win sound, record rule.
  void winActions();
  // The win test with logging, from a contact.
  void Kill();
  // A counted ball's block: add it to `die` and run `Kill` in the order `b` gives.
  void countBlock(Block b);
  // Every frame: the win actions while won, with a "next level" line when `logs`.
  void perFrameWinTest(bool logs);
  // The play-again check: the win actions when won, else `panel` switched on. True when won.
  bool playAgainCheck(Object* panel, std::string_view panelField);
  void againp() { playAgainCheck(Play_again, "Play_again"); }
  void nextlevel();
  void seva();

  // Switches `o` on; an unset reference logs once under `field` instead.
  void switchOn(Object* o, std::string_view field);
  void switchOff(Object* o, std::string_view field);

 private:
  GoalFloorRules rules_;
  const MethodInfo* nextLevel_ = nullptr;
};

// Registers kayit and die, the two fields every goal floor declares first.
template <class T>
void addCountFields(ClassBuilder<T>& c) {
  c.field("kayit", &T::kayit).field("die", &T::die);
}

}  // namespace bc::core
