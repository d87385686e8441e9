// SPDX-License-Identifier: GPL-3.0-or-later
// `kurtarici`, the level's safety net. A ball can strand the player where no goal floor timer
// looks: in the basket without touching a chain board, on a glass roof, on a ledge for good. When
// the level is not won, no ball waits on its launcher, no play-again panel is on or on its way (a
// floor's own timer keeps its timing), and every ball in play (tag "toplar") has been at rest, or
// lies on a goal floor that may carry it along, for kRestSeconds of real time, the net runs each
// goal floor's own play-again check, so every family does what it does on a miss. The field prefab
// carries it, so every level built with the kit has one.
//
// Contract: no fields. Acts from its frame hook, looking at the goal floors and balls the scene
// has when it starts. Fires once; it fires again only after a ball has waited or moved (the extra
// ball of a second try).
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/behaviour.h"
#include "engine/level_status.h"

namespace bc {
class Registry;
}

namespace bc::play {

// Real seconds of stillness before the net acts (12 game-clock seconds at the levels' time scale
// of 4). A rolling ball is never still for that long (it is slow only for a moment, where a
// bounce or a slope turns it), and a ball put to sleep by the physics has been still for half a
// real second; the per-ball floors' own timers come 3.75 real seconds after their last ball, so
// the net's panel comes about as soon as theirs.
constexpr float kRestSeconds = 3.0f;
// World Y far below every floor of the kit: a ball under it has fallen off the course.
constexpr float kLostDepth = -100.0f;
constexpr std::string_view kSafetyNetClass = "kurtarici";

class SafetyNet : public Behaviour {
 public:
  void start() override;
  void update() override;

  // Times it has run the floors' checks since the scene started.
  int firings() const { return firings_; }

 private:
  // Nothing can happen any more without the player: not won, nothing waiting, no panel.
  bool standing() const;
  bool settled(const Object& ball) const;

  // The goal floors, launchers and balls of the scene: one scan shared by every net that starts
  // while the scene keeps its objects.
  struct Scan {
    LevelStatus level;
    std::vector<Object*> balls;
  };
  std::shared_ptr<const Scan> scan_;
  float rested_ = 0;  // real seconds everything has stood still
  bool armed_ = true;
  int firings_ = 0;
};

void registerSafetyNet(Registry& registry);

}  // namespace bc::play
