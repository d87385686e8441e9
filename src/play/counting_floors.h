// SPDX-License-Identifier: GPL-3.0-or-later
// The contact-counting goal floors: they count every contact of any ball (tag "toplar"), bounces
// included, and count a contact of one named ball, the level's last, once more without testing
// it. The win shows the button at once. One class serves every member; a row of the member table
// (counting_floors.cpp) sets N, the `kayit` default, the named ball and its play-again delay, the
// play-again timer on every tagged contact, whether tagged contacts disable the named ball's
// `sontop`, the win object's field name, the win sound, the `sondurucu` objects that the
// play-again panel switches off, and the time scale the named ball sets.
//
// Contract: contact hook only, except `zeminscr`, whose every-frame hook runs `Kill`. There are no
// once-flags and no upper bound on the count, so a count that passes N never wins again. Every
// member answers the delayed call "againp". `zeminleviki` only counts tagged contacts in a
// class-wide counter that outlives scene loads and logs "next level" when it reaches 3.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/goal_floor.h"
#include "core/roster.h"
#include "play/chain.h"

namespace bc {
class Registry;
}

namespace bc::play {

constexpr std::string_view kLastLauncherClass = "sontop";

struct CountingFloorSpec {
  std::string_view name;
  int balls;                   // N: the win test is die == N
  int kayit;                   // default of the field
  std::string_view namedBall;  // roster name of the ball counted twice
  float namedDelay;            // "againp" after a contact of the named ball, game-clock seconds
  float eachDelay;             // "againp" after every tagged contact; 0: none
  bool disablesLauncher;       // tagged contacts disable the named ball's sontop
  std::string_view winField;   // level-data name of the win object
  bool winSound;
  std::string_view switchedOff;  // sondurucu objects the panel switches off, in order
  float timeScale = 0;           // set by the named ball before its timer; 0: none
  bool killEachFrame = false;
};

// The public fields of a member, by level-data name in declared order.
struct CountingFloorFields {
  std::string_view name;
  std::string_view fields;  // space-separated
};

// The member table and the declared fields, in the order the members are registered.
std::span<const CountingFloorSpec> countingFloorSpecs();
std::span<const CountingFloorFields> countingFloorFields();

class CountingGoalFloor : public core::GoalFloorBase {
 public:
  CountingGoalFloor(const CountingFloorSpec& row, const SondurucuOrder& off);

  void update() override;
  void onContact(Object& other) override;
  void missCheck() override { againp(); }

  const CountingFloorSpec& row() const { return *spec_; }

  static void registerMembers(Registry& registry);

 private:
  void againp();
  void disableLauncher();

  const CountingFloorSpec* spec_;
  const SondurucuOrder* off_;
  int named_;  // roster ordinal of the named ball
  std::optional<core::RosterSymbols> roster_;
  // Slots the level data fills through the row's field names.
  Object* namedBall_ = nullptr;
  Object* sondurucu_[kSondurucuNames.size()]{};
};

// Counts tagged contacts in the class-wide counter `die`; the third since the game started logs.
class Zeminleviki : public Behaviour {
 public:
  void onContact(Object& other) override;

 private:
  void Kill();
  std::optional<Symbol> tagBall_;
};

constexpr std::string_view kZeminleviki = "zeminleviki";
constexpr int kZeminlevikiLogAt = 3;

// Every member of the table plus `zeminleviki`.
void registerCountingFloors(Registry& registry);

}  // namespace bc::play
