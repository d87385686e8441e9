// SPDX-License-Identifier: GPL-3.0-or-later
// The chain activators: a board that ball k lands on dips, plays its two sounds and switches on
// ball k+1. One class serves every member; a row of the member table (chain.cpp) sets the ball
// count n, the dip distance, the once-flag series, the field name of ball 20 and the extras.
// `callball` is the row without once-flags: it dips and sounds on every contact of balls 1 and 2.
//
// Contract: contact hook only. The dip moves the board along its own down axis (rotation applies,
// scale does not) and the delayed "crass" moves it back 0.25 game-clock seconds later; dips that
// overlap add up. Balls are recognised by exact name, never by tag.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/roster.h"
#include "engine/behaviour.h"
#include "engine/level_roles.h"

namespace bc {
class Registry;
}

namespace bc::play {

constexpr float kDipReturnDelay = 0.25f;  // game-clock seconds
constexpr std::string_view kLauncherClass = "topkodu";

// The objects that chain boards switch on and the contact-counting floors switch off again.
constexpr std::array<std::string_view, 7> kSondurucuNames = {
    "sondurucuo",  "sondurucut",   "sondurucutr", "sondurucuf",
    "sondurucufv", "sondurucusix", "sondurucusv"};

// Field names of the per-ball objects that `callballten` and `callballtwenty` switch off; index
// k-1 for ball k. They are not balls.
constexpr std::array<std::string_view, core::kMaxBalls - 1> kNumberedNames = {
    "bir",   "iki",   "uc",   "dort",   "bes",   "altı",   "yedi",   "sekiz",   "dokuz",  "on",
    "onbir", "oniki", "onuc", "ondort", "onbes", "onaltı", "onyedi", "onsekiz", "ondokuz"};

struct ChainSpec {
  std::string_view name;
  int balls;                // n: reacts to balls 1..n-1, releases balls 2..n
  float dip;                // d, world units
  std::string_view ball20;  // field name of ball 20; empty below twenty balls
  int sondurucuBall = 0;    // the ball whose landing switches the sondurucu objects on; 0: none
  std::string_view sondurucu = {};  // those objects, in switch-on order
  bool numberedOff = false;         // ball k switches numbered object k off
  bool removesLauncher = false;     // ball k loses its launcher before ball k+1 is switched on
  bool everyContact = false;        // no once-flags: balls 1 and 2 dip and sound on every contact
};

// The sondurucu objects of a row as indices into kSondurucuNames, in switch-on order.
struct SondurucuOrder {
  std::array<int, kSondurucuNames.size()> index{};
  int count = 0;
  bool ok = true;
};

constexpr SondurucuOrder parseSondurucu(std::string_view names) {
  SondurucuOrder r;
  while (!names.empty()) {
    std::size_t space = names.find(' ');
    std::string_view item = names.substr(0, space);
    names = space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
    if (item.empty()) continue;
    int found = -1;
    for (std::size_t i = 0; i < kSondurucuNames.size(); ++i)
      if (kSondurucuNames[i] == item) found = static_cast<int>(i);
    for (int i = 0; i < r.count; ++i)
      if (r.index[i] == found) found = -1;  // named twice
    if (found < 0 || r.count == static_cast<int>(r.index.size())) {
      r.ok = false;
      return r;
    }
    r.index[r.count++] = found;
  }
  return r;
}

// The member table, in the order the members are registered.
std::span<const ChainSpec> chainSpecs();

class ChainActivator : public Behaviour, public ChainBoard {
 public:
  ChainActivator(const ChainSpec& row, const SondurucuOrder& order);

  void onContact(Object& other) override;

  // The two sound sources that every landing plays, in this order.
  Object* m_MyAudioSource = nullptr;
  Object* m_MyAudioSources = nullptr;

  const ChainSpec& row() const { return *spec_; }
  int dips() const override { return dips_; }

  static void registerMembers(Registry& registry);

 private:
  void flagged(int k);
  void unflagged(int k);
  void crash();
  void crass();
  void playSounds();
  void switchBall(int j);
  void switchSondurucuOn();
  // Level-data name of the reference to ball j.
  static std::string_view ballField(const ChainSpec& row, int j);

  const ChainSpec* spec_;
  const SondurucuOrder* order_;
  std::optional<core::RosterSymbols> roster_;
  // Slots the level data fills through the table-driven field names.
  Object* ball_[core::kMaxBalls + 1]{};  // ball_[j] for ball j
  Object* sondurucu_[kSondurucuNames.size()]{};
  Object* numbered_[core::kMaxBalls]{};  // numbered_[k] for ball k
  bool tahta_[core::kMaxBalls]{};        // board flags
  bool durursa_[core::kMaxBalls]{};      // sound flags
  int dips_ = 0;                         // for the window; no rule reads it
};

void registerChainActivators(Registry& registry);

}  // namespace bc::play
