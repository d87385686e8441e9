// SPDX-License-Identifier: GPL-3.0-or-later
// Parents-first order: file order where it can be kept, cycles found, depth bounded, and a chain
// of a hundred thousand links handled without recursion.
#include "engine/scene_order.h"

#include <gtest/gtest.h>

#include <numeric>

namespace bc {
namespace {

TEST(ParentOrder, ParentsComeFirstCyclesAndDepthAreFound) {
  struct Case {
    std::vector<int> parents;
    std::vector<int> order;
    std::vector<int> cycles;
    int tooDeep;
  };
  const Case cases[] = {
      {{-1, 0, 1}, {0, 1, 2}, {}, -1},
      {{1, -1}, {1, 0}, {}, -1},                     // a child written before its parent
      {{2, 2, -1, 0}, {2, 0, 1, 3}, {}, -1},         // siblings keep their file order
      {{1, 0}, {1, 0}, {0}, -1},                     // a cycle of two
      {{0}, {0}, {0}, -1},                           // its own parent
      {{-1, 3, 1, 2, 0}, {0, 2, 3, 1, 4}, {1}, -1},  // a cycle beside a sound one
      {{-1, 0, 1, 2}, {0, 1, 2, 3}, {}, 3},          // three ancestors, two allowed
  };
  for (const Case& c : cases) {
    ParentOrder o = orderParentsFirst(c.parents, 2);
    EXPECT_EQ(o.order, c.order) << ::testing::PrintToString(c.parents);
    EXPECT_EQ(o.cycles, c.cycles) << ::testing::PrintToString(c.parents);
    EXPECT_EQ(o.tooDeep, c.tooDeep) << ::testing::PrintToString(c.parents);
  }
}

TEST(ParentOrder, AVeryLongChainNeedsNoDeepStack) {
  // Written leaf first, so every object waits for the next one's parent.
  const int n = 200000;
  std::vector<int> parents(n);
  for (int i = 0; i < n; ++i) parents[i] = i + 1 < n ? i + 1 : -1;
  ParentOrder o = orderParentsFirst(parents, n);
  ASSERT_EQ(o.order.size(), std::size_t(n));
  EXPECT_EQ(o.order.front(), n - 1);
  EXPECT_EQ(o.order.back(), 0);
  EXPECT_TRUE(o.cycles.empty());
  EXPECT_EQ(o.tooDeep, -1);
  EXPECT_EQ(orderParentsFirst(parents, 32).tooDeep, n - 34);
}

}  // namespace
}  // namespace bc
