// SPDX-License-Identifier: GPL-3.0-or-later
// Ball trails: the world positions an object with a visible trail passed through in the last
// Trail::time game-clock seconds. A trail that is hidden or whose object is switched off is
// cleared, and a new scene starts with none.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/math.h"

namespace bc {
class Scene;
class Object;
}  // namespace bc

namespace bc::frontend {

struct TrailPoint {
  Vec3 position;
  double time = 0;  // game clock when the object was there
};

class TrailRecorder {
 public:
  // Points closer than this to the last one are not kept (the head still follows the object).
  static constexpr float kMinSpacing = 0.05f;

  // Records the objects of `scene` at game-clock time `now` and drops points older than their
  // trail's time.
  void update(const Scene* scene, double now);
  // Oldest first; empty for objects without a trail.
  const std::vector<TrailPoint>& points(const Object& o) const;
  std::size_t size() const { return trails_.size(); }

 private:
  const Scene* scene_ = nullptr;
  double last_ = 0;
  std::unordered_map<std::uint32_t, std::vector<TrailPoint>> trails_;
};

}  // namespace bc::frontend
