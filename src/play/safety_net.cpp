// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/safety_net.h"

#include <algorithm>
#include <string>

#include "core/roster.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/scene.h"

namespace bc::play {

void SafetyNet::start() {
  scan_ = object().scene().shared<Scan>([this] {
    Scan s{LevelStatus(game()), {}};
    const Symbol tagBall = game().intern(core::kTagBall);
    for (auto& o : object().scene().objects())
      if (o->body && o->tagSym() == tagBall) s.balls.push_back(o.get());
    return s;
  });
}

bool SafetyNet::standing() const {
  const auto& floors = scan_->level.goals();
  if (floors.empty() || scan_->level.won() || scan_->level.launcherReady() ||
      scan_->level.playAgainShown())
    return false;
  // A floor with a call on its way (its own play-again check, or the button of a win) keeps its
  // timing.
  return std::none_of(floors.begin(), floors.end(),
                      [](const LevelStatus::Goal& g) { return g.behaviour->pendingCalls() > 0; });
}

// A ball lying on a goal floor has come to its end even while a moving basket carries it along;
// one that fell off the course is out of play however fast it falls.
bool SafetyNet::settled(const Object& ball) const {
  if (!ball.activeInHierarchy() || ball.body->isKinematic() || ball.body->atRest()) return true;
  if (ball.position().y < kLostDepth) return true;
  const PhysicsWorld& physics = object().scene().physics();
  const auto& floors = scan_->level.goals();
  return std::any_of(floors.begin(), floors.end(),
                     [&](const LevelStatus::Goal& f) { return physics.touching(ball, *f.object); });
}

void SafetyNet::update() {
  // Both are plain questions; the level's state is the cheaper one, and mostly says no.
  if (!standing() || !std::all_of(scan_->balls.begin(), scan_->balls.end(),
                                  [&](const Object* b) { return settled(*b); })) {
    rested_ = 0;
    armed_ = true;
    return;
  }
  if (!armed_) return;
  rested_ += game().time().unscaledDeltaTime;
  if (rested_ < kRestSeconds) return;
  armed_ = false;
  ++firings_;
  for (const LevelStatus::Goal& g : scan_->level.goals()) g.floor->missCheck();
}

void registerSafetyNet(Registry& registry) {
  registry.add<SafetyNet>(std::string(kSafetyNetClass));
}

}  // namespace bc::play
