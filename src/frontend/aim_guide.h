// SPDX-License-Identifier: GPL-3.0-or-later
// The window's reading of a shot: a dotted arc of the first part of the flight a shot now would
// make, worked out from the launch the shot will get, and the path of the last ball shot, left as
// a faint trace until the next shot. Neither touches the game: headless runs never see them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace bc {
class Object;
class Scene;
}  // namespace bc

namespace bc::frontend {

enum class AimGuide { Off, Short, Long };

// "off", "short" or "long"; nothing for anything else.
std::optional<AimGuide> parseAimGuide(std::string_view s);
const char* aimGuideName(AimGuide g);
// Game seconds of flight the arc shows (0 when off).
float aimGuideSeconds(AimGuide g);

// The ball's positions from a shot at `from` with `velocity`, one after each physics step of
// `step` seconds for `seconds` (the first point is `from`), integrated as the physics does it
// (velocity first, then position), so the arc ends where the ball will be.
std::vector<Vec3> flightArc(Vec3 from, Vec3 velocity, Vec3 gravity, float step, float seconds);

// The arcs of every launcher that could shoot now and shows its aiming line.
std::vector<std::vector<Vec3>> aimArcs(const Scene& scene, AimGuide guide);

// Follows the last ball shot in a scene until the next shot (or another scene).
class ShotTrace {
 public:
  static constexpr float kSpacing = 0.25f;   // world units between kept points
  static constexpr std::size_t kMost = 800;  // points kept; later ones are dropped
  void update(const Scene* scene);
  const std::vector<Vec3>& points() const { return points_; }

 private:
  const Scene* scene_ = nullptr;
  std::uint64_t loads_ = 0;             // the game's scene loads when scene_ was seen
  std::vector<const Object*> waiting_;  // balls whose launchers could shoot last frame
  const Object* ball_ = nullptr;
  std::vector<Vec3> points_;
};

}  // namespace bc::frontend
