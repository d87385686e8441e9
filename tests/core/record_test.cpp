// SPDX-License-Identifier: GPL-3.0-or-later
// The record rule: "gelinenLevel" only ever grows, and an equal value is not written again.
#include "core/record.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/fixture.h"

namespace bc::test {
namespace {

struct RecordCase {
  const char* what;
  std::optional<int> stored;  // nullopt: key missing
  int kayit;
  int calls;
  std::optional<int> after;
  int writes;
};

TEST(Record, SevaOnlyRaisesTheRecord) {
  // clang-format off
  const RecordCase cases[] = {
      // what                        stored        kayit calls after         writes
      {"missing key, first win",      std::nullopt, 1,    1,    1,            1},
      {"missing key, kayit 0",        std::nullopt, 0,    1,    std::nullopt, 0},
      {"missing key, kayit below 0",  std::nullopt, -2,   1,    std::nullopt, 0},
      {"higher kayit",                3,            5,    1,    5,            1},
      {"equal kayit",                 5,            5,    1,    5,            0},
      {"lower kayit",                 5,            2,    1,    5,            0},
      {"kayit 0 over a record",       4,            0,    1,    4,            0},
      {"stored 0, kayit 0",           0,            0,    1,    0,            0},
      {"stored below 0",              -7,           0,    1,    0,            1},
      {"every frame after a win",     3,            6,    120,  6,            1},
  };
  // clang-format on
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    if (c.stored) w.store.setInt(core::kKeyReached, *c.stored);
    w.store.writes = 0;
    for (int i = 0; i < c.calls; ++i) core::seva(*w.game, c.kayit);
    EXPECT_EQ(w.store.writes, c.writes);
    EXPECT_EQ(w.store.has(core::kKeyReached), c.after.has_value());
    EXPECT_EQ(w.store.getInt(core::kKeyReached, -100), c.after.value_or(-100));
    EXPECT_EQ(static_cast<int>(w.events("store").size()), c.writes);
  }
}

}  // namespace
}  // namespace bc::test
