// SPDX-License-Identifier: GPL-3.0-or-later
// The delayed-call queue hands calls out in exactly the order of one priority queue by (due,
// scheduling order), whatever mix of in-order and out-of-order due times it is given.
#include "engine/call_queue.h"

#include <gtest/gtest.h>

#include <queue>
#include <random>

namespace bc {
namespace {

struct Pattern {
  const char* name;
  int calls;
  // The due time of call i, from a generator seeded per pattern.
  double (*due)(int i, std::mt19937& rng);
  int popEvery;  // pops after every n-th push (0: all pops at the end)
};

const Pattern kPatterns[] = {
    {"one delay, a call a frame", 500, [](int i, std::mt19937&) { return i * 0.02 + 2.0; }, 1},
    {"equal due times keep their order", 300, [](int i, std::mt19937&) { return double(i / 7); },
     2},
    {"short calls among long ones", 400,
     [](int i, std::mt19937&) { return i * 0.02 + (i % 5 == 0 ? 0.1 : 2.0); }, 1},
    {"random due times", 600,
     [](int, std::mt19937& rng) { return double(std::uniform_int_distribution<>(0, 50)(rng)); }, 3},
    {"falling due times, taken at the end", 200, [](int i, std::mt19937&) { return 100.0 - i; }, 0},
};

TEST(CallQueue, TakesCallsInDueThenSchedulingOrder) {
  for (const Pattern& p : kPatterns) {
    SCOPED_TRACE(p.name);
    std::mt19937 rng(7);
    CallQueue q;
    std::priority_queue<DelayedCall, std::vector<DelayedCall>, std::greater<DelayedCall>> ref;
    auto popBoth = [&] {
      ASSERT_EQ(q.size(), ref.size());
      ASSERT_FALSE(q.empty());
      EXPECT_EQ(q.top().seq, ref.top().seq);
      EXPECT_EQ(q.top().due, ref.top().due);
      q.pop();
      ref.pop();
    };
    for (int i = 0; i < p.calls; ++i) {
      DelayedCall c{p.due(i, rng), std::uint64_t(i + 1), nullptr, nullptr};
      q.push(c);
      ref.push(c);
      if (p.popEvery && i % p.popEvery == p.popEvery - 1 && i % 3 != 0) popBoth();
    }
    while (!ref.empty()) popBoth();
    EXPECT_TRUE(q.empty());
    q.push({1.0, 1000, nullptr, nullptr});
    q.clear();
    EXPECT_TRUE(q.empty());
  }
}

}  // namespace
}  // namespace bc
