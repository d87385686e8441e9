// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/scene_order.h"

#include <algorithm>

namespace bc {

// Each object goes from New through OnPath to Done once, which keeps the work linear. With parents
// {2, -1, 1}, object 0 climbs 0, 2, 1 and the path is placed backwards as 1, 2, 0 at depths 0, 1,
// 2.
ParentOrder orderParentsFirst(const std::vector<int>& parents, int maxDepth) {
  enum : char { New, OnPath, Done };
  const int n = static_cast<int>(parents.size());
  ParentOrder out;
  out.order.reserve(parents.size());
  std::vector<char> state(parents.size(), New);
  std::vector<int> depth(parents.size(), 0), path;
  for (int i = 0; i < n; ++i) {
    if (state[i] == Done) continue;
    // Climb to the first ancestor already placed (or the root), then place the path top down.
    path.clear();
    int cur = i;
    while (cur >= 0 && cur < n && state[cur] == New) {
      state[cur] = OnPath;
      path.push_back(cur);
      cur = parents[cur];
    }
    int base = -1;
    // Meeting the current path again means a cycle, running from `cur` to the path's end; objects
    // before it merely hang from it.
    if (cur >= 0 && cur < n && state[cur] == OnPath) {
      auto from = std::find(path.begin(), path.end(), cur);
      out.cycles.push_back(*std::min_element(from, path.end()));
    } else if (cur >= 0 && cur < n) {
      base = depth[cur];
    }
    for (auto k = path.rbegin(); k != path.rend(); ++k) {
      depth[*k] = ++base;
      state[*k] = Done;
      out.order.push_back(*k);
      if (base > maxDepth && out.tooDeep < 0) out.tooDeep = *k;
    }
  }
  std::sort(out.cycles.begin(), out.cycles.end());
  return out;
}

}  // namespace bc
