// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/focus.h"

#include <cmath>
#include <limits>

namespace bc::frontend {

int focusStep(const std::vector<UiRect>& rects, int from, AimPad::Dir d) {
  if (rects.empty()) return -1;
  if (from < 0 || from >= static_cast<int>(rects.size())) return 0;
  auto centre = [&](int i) {
    const UiRect& r = rects[static_cast<std::size_t>(i)];
    return std::pair{r.x + r.w / 2, r.y + r.h / 2};
  };
  auto [fx, fy] = centre(from);
  float ax = d == AimPad::Dir::Left ? -1.0f : d == AimPad::Dir::Right ? 1.0f : 0.0f;
  float ay = d == AimPad::Dir::Up ? -1.0f : d == AimPad::Dir::Down ? 1.0f : 0.0f;
  int best = -1;
  float bestScore = std::numeric_limits<float>::max();
  for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
    if (i == from) continue;
    auto [x, y] = centre(i);
    float along = (x - fx) * ax + (y - fy) * ay;
    float across = std::fabs((x - fx) * ay - (y - fy) * ax);
    if (along < 1.0f || across >= along) continue;  // nearer the way asked than across it
    // Off the line costs more than distance along it: the grid's row or column comes first.
    float score = along + 3 * across;
    if (score < bestScore) bestScore = score, best = i;
  }
  return best;
}

int focusNext(int count, int from, bool back) {
  if (count <= 0) return -1;
  if (from < 0 || from >= count) return back ? count - 1 : 0;
  return back ? (from + count - 1) % count : (from + 1) % count;
}

}  // namespace bc::frontend
