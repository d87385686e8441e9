// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/aim_guide.h"

#include <algorithm>
#include <cmath>

#include "engine/behaviour.h"
#include "engine/game.h"
#include "engine/level_status.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/scene.h"

namespace bc::frontend {
namespace {

// Launchers are behaviours; their ball is the object they sit on.
const Object* ballOf(const BallLauncher* l) {
  auto* b = dynamic_cast<const Behaviour*>(l);
  return b ? &b->object() : nullptr;
}

// The launcher shows its aiming line: the player is aiming (or the level shows it throughout).
bool lineShown(const Object& ball) {
  for (const Object* c : ball.children())
    if (c->line && c->line->visible && c->activeInHierarchy()) return true;
  return false;
}

}  // namespace

std::optional<AimGuide> parseAimGuide(std::string_view s) {
  if (s == "off") return AimGuide::Off;
  if (s == "short") return AimGuide::Short;
  if (s == "long") return AimGuide::Long;
  return std::nullopt;
}

const char* aimGuideName(AimGuide g) {
  switch (g) {
    case AimGuide::Off:
      return "off";
    case AimGuide::Long:
      return "long";
    case AimGuide::Short:
      break;
  }
  return "short";
}

float aimGuideSeconds(AimGuide g) {
  switch (g) {
    case AimGuide::Off:
      return 0;
    case AimGuide::Long:
      return 0.9f;
    case AimGuide::Short:
      break;
  }
  return 0.36f;
}

std::vector<Vec3> flightArc(Vec3 from, Vec3 velocity, Vec3 gravity, float step, float seconds) {
  std::vector<Vec3> out{from};
  if (!(step > 0)) return out;
  int steps = static_cast<int>(std::lround(seconds / step));
  Vec3 p = from, v = velocity;
  for (int i = 0; i < steps; ++i) {
    v = v + gravity * step;
    p = p + v * step;
    out.push_back(p);
  }
  return out;
}

std::vector<std::vector<Vec3>> aimArcs(const Scene& scene, AimGuide guide) {
  std::vector<std::vector<Vec3>> arcs;
  if (guide == AimGuide::Off) return arcs;
  LevelStatus status(scene);
  float step = scene.game().time().fixedDeltaTime;
  for (const BallLauncher* l : status.launchers()) {
    const Object* ball = ballOf(l);
    Vec3 from, velocity;
    if (!ball || !lineShown(*ball) || !l->launchNow(from, velocity)) continue;
    arcs.push_back(
        flightArc(from, velocity, scene.physics().gravity(), step, aimGuideSeconds(guide)));
  }
  return arcs;
}

void ShotTrace::update(const Scene* scene) {
  // A reloaded scene may sit where the old one was: the load count tells them apart, so no
  // pointer into the old scene's objects is kept.
  std::uint64_t loads = scene ? scene->game().sceneLoads() : 0;
  if (scene != scene_ || loads != loads_) {
    scene_ = scene;
    loads_ = loads;
    waiting_.clear();
    ball_ = nullptr;
    points_.clear();
  }
  if (!scene) return;
  LevelStatus status(*scene);
  std::vector<const Object*> waiting;
  for (const BallLauncher* l : status.launchers())
    if (l->readyToShoot())
      if (const Object* b = ballOf(l)) waiting.push_back(b);
  // A ball that waited last frame and now flies was shot: its path replaces the last one.
  for (const Object* b : waiting_) {
    if (std::find(waiting.begin(), waiting.end(), b) != waiting.end()) continue;
    if (b->body && !b->body->isKinematic() && b->activeInHierarchy()) {
      ball_ = b;
      points_.clear();
    }
  }
  waiting_ = std::move(waiting);
  if (!ball_ || !ball_->activeInHierarchy() || points_.size() >= kMost) return;
  Vec3 p = ball_->position();
  if (points_.empty() || (p - points_.back()).length() >= kSpacing) points_.push_back(p);
}

}  // namespace bc::frontend
