// SPDX-License-Identifier: GPL-3.0-or-later
// Parents before children for a scene's objects, in linear time and without recursion: parent
// links in a level may form a long chain, or by mistake a cycle.
#pragma once

#include <vector>

namespace bc {

struct ParentOrder {
  std::vector<int> order;   // every object once, parents first, otherwise in file order
  std::vector<int> cycles;  // one object of each parent cycle, lowest index first
  int tooDeep = -1;         // the first object with more than maxDepth ancestors, or -1
};

// parents[i] is the index of object i's parent, or -1.
ParentOrder orderParentsFirst(const std::vector<int>& parents, int maxDepth);

}  // namespace bc
