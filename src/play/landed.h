// SPDX-License-Identifier: GPL-3.0-or-later
// The landed-ball handlers: a behaviour on a ball that pins it where it comes to rest, weights it
// by its height, and sets it loose again when another ball hits it. One class serves every member;
// a row of the member table (landed.cpp) sets the ball whose name counts as a hit, whether any
// ball (tag "toplar") or the extra ball counts too, whether a hit slows the game to time scale 3,
// and the mass rule.
//
// Contract: start hook and contact hook only. Each contact runs five independent tests in this
// order: rest ("ssss"), hit by tag, hit by name, hit by the extra ball, ground ("yer"); every one
// that matches runs. The flags `durursa` (has stopped) and `durmazsa` (has been hit) only ever go
// from false to true. Unset `top`, `toppp` or `deneme` are logged once each and the steps that
// need them are skipped; the others still run.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/roster.h"
#include "engine/behaviour.h"

namespace bc {
class Registry;
class RigidBody;
struct Material;
}  // namespace bc

namespace bc::play {

constexpr float kHitTimeScale = 3.0f;

enum class MassRule : std::uint8_t {
  Ladder,  // by the height of `top`, see restingMass
  Fixed50,
};

struct LandedSpec {
  std::string_view name;
  int ball;         // N: a ball of this name is a hit
  bool hitByTag;    // any ball (tag "toplar") is a hit
  bool hitByExtra;  // the extra ball "artibir" is a hit
  bool slowsOnHit;  // a hit sets the time scale to kHitTimeScale
  MassRule mass;
};

// The member table, in registration order.
std::span<const LandedSpec> landedSpecs();

// The mass a ball resting with `top` at height y gets, or nullopt where it keeps its mass. Every
// threshold is a strict single-precision "greater than"; the highest one passed decides.
std::optional<float> restingMass(MassRule rule, float y);

class LandedBallHandler : public Behaviour {
 public:
  explicit LandedBallHandler(const LandedSpec& row) : spec_(&row) {}

  void start() override;
  void onContact(Object& other) override;

  // Level-data fields, in declared order. `rb` and `m_Material` name the object whose body and
  // own material copy the handler uses; start sets both to the carrying object.
  Object* top = nullptr;
  Object* toppp = nullptr;
  Object* rb = nullptr;
  bool durursa = false;
  Object* deneme = nullptr;
  Object* m_Material = nullptr;
  bool durmazsa = false;

  const LandedSpec& row() const { return *spec_; }

  static void registerMembers(Registry& registry);

 private:
  void fetchParts();
  void rest();
  void hit();
  void ground();

  const LandedSpec* spec_;
  std::optional<core::RosterSymbols> roster_;
  bool fetched_ = false;
  RigidBody* body_ = nullptr;
  Material* material_ = nullptr;
};

void registerLandedBallHandlers(Registry& registry);

}  // namespace bc::play
