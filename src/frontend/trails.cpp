// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/trails.h"

#include <algorithm>

#include "engine/object.h"
#include "engine/scene.h"

namespace bc::frontend {

void TrailRecorder::update(const Scene* scene, double now) {
  if (scene != scene_ || now < last_) trails_.clear();
  scene_ = scene;
  last_ = now;
  if (!scene) return;
  for (auto& up : scene->objects()) {
    const Object& o = *up;
    if (!o.trail) continue;
    bool shown = o.trail->visible && o.activeInHierarchy() && o.trail->time > 0;
    if (!shown) {
      trails_.erase(o.id());
      continue;
    }
    auto& pts = trails_[o.id()];
    Vec3 p = o.position();
    // The newest point rides with the object; a new one is left behind once it has moved on.
    if (pts.size() >= 2 && (pts[pts.size() - 2].position - p).length() < kMinSpacing)
      pts.back() = {p, now};
    else
      pts.push_back({p, now});
    double oldest = now - o.trail->time;
    auto keep =
        std::find_if(pts.begin(), pts.end(), [&](const TrailPoint& t) { return t.time >= oldest; });
    pts.erase(pts.begin(), keep);
  }
  // Objects never leave a scene, so stale entries only come from trails switched off above.
}

const std::vector<TrailPoint>& TrailRecorder::points(const Object& o) const {
  static const std::vector<TrailPoint> none;
  auto it = trails_.find(o.id());
  return it == trails_.end() ? none : it->second;
}

}  // namespace bc::frontend
