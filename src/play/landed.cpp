// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/landed.h"

#include <string>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::play {

namespace {

using enum MassRule;

// clang-format off
constexpr LandedSpec kHandlers[] = {
    // name                   N   "toplar" "artibir" time scale 3  mass at rest
    {"toptespitikitop",        2, false,   false,    false,        Ladder},
    {"toptespituctop",         3, true,    false,    false,        Ladder},
    {"toptespitdorttop",       4, true,    false,    false,        Ladder},
    {"toptespitbestop",        5, true,    false,    false,        Ladder},
    {"toptespitaltitop",       6, true,    false,    false,        Ladder},
    {"toptespityedi",          7, true,    false,    false,        Ladder},
    {"toptespitsekiz",         8, true,    false,    false,        Ladder},
    {"toptespitdokuz",         9, true,    true,     false,        Ladder},
    {"toptespitontop",        10, true,    true,     true,         Ladder},
    {"toptespitonbir",        11, true,    true,     true,         Ladder},
    {"toptespitonikitop",     12, true,    true,     true,         Ladder},
    {"toptespitonuctop",      13, true,    false,    true,         Ladder},
    {"toptespitondorttop",    14, true,    true,     true,         Fixed50},
    {"toptespitonbestop",     15, true,    false,    true,         Ladder},
    {"toptespitonaltıtop",    16, true,    true,     true,         Ladder},
    {"toptespitonyeditop",    17, true,    false,    true,         Ladder},
    {"toptespitonsekiztop",   18, true,    true,     true,         Ladder},
    {"toptespitondokuztop",   19, true,    true,     true,         Ladder},
    {"toptespityirmitop",     20, true,    false,    true,         Ladder},
};

// Height of `top` (strictly above) -> mass, lowest threshold first.
struct Rung {
  float above;
  float mass;
};
// The higher the ball rests, the lighter it becomes. The thresholds must rise from entry to entry,
// because restingMass keeps the last one passed.
constexpr Rung kLadder[] = {
    {15.6f, 80}, {20.0f, 70}, {23.0f, 60}, {26.0f, 50},
    {29.0f, 40}, {33.0f, 30}, {37.0f, 20}, {39.0f, 10},
};
// clang-format on

constexpr float kFixedMass = 50;

constexpr bool handlersValid() {
  for (const LandedSpec& s : kHandlers)
    if (s.ball < 2 || s.ball > core::kMaxBalls) return false;
  // Starts at the second rung so that each has a predecessor to compare with. Equal neighbours
  // fail too, since one of them could never decide the mass.
  for (std::size_t i = 1; i < std::size(kLadder); ++i)
    if (!(kLadder[i].above > kLadder[i - 1].above)) return false;
  return true;
}
static_assert(handlersValid(),
              "a handler row names a ball outside 2..20 or the ladder is unsorted");

}  // namespace

std::span<const LandedSpec> landedSpecs() {
  return kHandlers;
}

// With Ladder, a height of 24 passes 15.6, 20 and 23 and gives mass 60; exactly 20 passes only
// 15.6 and gives 80; 15 passes none and gives nullopt. Fixed50 ignores the height.
std::optional<float> restingMass(MassRule rule, float y) {
  if (rule == Fixed50) return kFixedMass;
  std::optional<float> mass;
  // There is no early exit: each threshold passed overwrites the mass from the one below it.
  for (const Rung& r : kLadder)
    if (y > r.above) mass = r.mass;
  return mass;
}

void LandedBallHandler::start() {
  fetchParts();
}

// Start fetches the parts, or the first contact does when it comes first (a disabled handler
// still gets contacts but no start).
void LandedBallHandler::fetchParts() {
  // The flag is set before the lookups, so they are tried once even if a part is absent. A body or
  // render added to the ball later is not picked up.
  if (fetched_) return;
  fetched_ = true;
  Object& self = object();
  // Whatever the level data put in these two fields is dropped; they stay null if the ball lacks
  // the part.
  rb = nullptr;
  m_Material = nullptr;
  if (self.body) {
    rb = &self;
    body_ = self.body.get();
  } else {
    game().logOnce(id(), "rb", className() + " on " + self.path() + ": the ball has no body");
  }
  if (self.render) {
    m_Material = &self;
    material_ = &self.render->ownMaterial();
  } else {
    game().logOnce(id(), "m_Material",
                   className() + " on " + self.path() + ": the ball has no render");
  }
}

// The tests are not exclusive. In a row with hitByTag, a ball N that also carries the ball tag
// runs hit twice, which repeats the log line but leaves the same state. Ground comes last, so its
// release of the constraints wins over a rest or hit from the same contact.
void LandedBallHandler::onContact(Object& other) {
  fetchParts();
  if (!roster_) roster_.emplace(game());
  const core::RosterSymbols& r = *roster_;
  if (other.tagSym() == r.tagRest) rest();
  if (spec_->hitByTag && other.tagSym() == r.tagBall) hit();
  if (r.isBall(other, spec_->ball)) hit();
  if (spec_->hitByExtra && other.nameSym() == r.extra) hit();
  if (other.tagSym() == r.tagGround) ground();
}

void LandedBallHandler::rest() {
  // Pins the ball only on its first stop. Since hit also sets durursa, a ball that was struck
  // before it ever rested is not pinned by a later rest contact.
  if (!durursa && body_) body_->setConstraints(kFreezePos);
  durursa = true;
  bool hasTop = isSet(top, "top");
  // Once the ball has been hit, top is no longer moved to toppp, so a later rest contact cannot
  // undo the move to deneme made by hit.
  if (!durmazsa && hasTop && isSet(toppp, "toppp")) top->setParent(toppp, true);
  if (hasTop && top->trail) top->trail->visible = false;
  // The fixed mass needs no height, so it holds even without `top`.
  if (!hasTop && spec_->mass == Ladder) return;
  std::optional<float> mass = restingMass(spec_->mass, hasTop ? top->position().y : 0.0f);
  if (mass && body_) body_->setMass(*mass);
}

void LandedBallHandler::hit() {
  if (body_) {
    body_->setConstraints(kFreezeNone);
    body_->setConstraints(kFreezePosZ);
  }
  // Both flags are set even if the ball has no body, and together they switch off the pinning and
  // the move to toppp in rest.
  durursa = true;
  durmazsa = true;
  if (spec_->slowsOnHit) game().setTimeScale(kHitTimeScale);
  game().log("carpıyor");
  if (isSet(top, "top") && isSet(deneme, "deneme")) top->setParent(deneme, true);
  if (material_) material_->color = Color{0, 0, 0, 1};
}

// Also lifts the z freeze that hit applies. The flags stay as they are, so a ball that has already
// rested or been hit is not pinned again afterwards.
void LandedBallHandler::ground() {
  if (body_) body_->setConstraints(kFreezeNone);
}

// Every row gets the same fields, so the row argument goes unused; the rows differ only through
// the spec that the constructor stores. rb and m_Material are marked as set at start because
// fetchParts overwrites them.
void LandedBallHandler::registerMembers(Registry& registry) {
  registerRows<LandedBallHandler>(
      registry, kHandlers, [](ClassBuilder<LandedBallHandler>& c, const LandedSpec&, std::size_t) {
        c.field("top", &LandedBallHandler::top, Needs::Trail)
            .field("toppp", &LandedBallHandler::toppp)
            .field("rb", &LandedBallHandler::rb, Needs::Body)
            .setAtStart()
            .field("durursa", &LandedBallHandler::durursa)
            .field("deneme", &LandedBallHandler::deneme)
            .field("m_Material", &LandedBallHandler::m_Material, Needs::Render)
            .setAtStart()
            .field("durmazsa", &LandedBallHandler::durmazsa);
      });
}

void registerLandedBallHandlers(Registry& registry) {
  LandedBallHandler::registerMembers(registry);
}

}  // namespace bc::play
