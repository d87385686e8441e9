// SPDX-License-Identifier: GPL-3.0-or-later
// The record rule: "gelinenLevel" only ever grows, and an equal value is not written again.
#include "core/record.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/store_sqlite.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

// Runs core::seva against a fresh World for each row and compares the store afterwards. A row
// gives the value stored beforehand, the kayit passed in, how often seva is called, and then the
// value and number of writes expected. A missing key acts as 0: kayit 0 writes nothing there, yet
// it does replace a stored -7.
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
    // Seeding the key above may count as a write, so the counter restarts here.
    w.store.writes = 0;
    // With 120 calls, the first raises 3 to 6 and the other 119 find an equal value.
    for (int i = 0; i < c.calls; ++i) core::seva(*w.game, c.kayit);
    EXPECT_EQ(w.store.writes, c.writes);
    EXPECT_EQ(w.store.has(core::kKeyReached), c.after.has_value());
    // The fallback -100 lies below every value in the table, so a missing key cannot pass for a
    // stored one.
    EXPECT_EQ(w.store.getInt(core::kKeyReached, -100), c.after.value_or(-100));
    EXPECT_EQ(static_cast<int>(w.events("store").size()), c.writes);
  }
}

// Two games on one data folder: the one started earlier holds a stale copy of the record, and
// its smaller win must not write that copy back over the other's.
TEST(Record, TwoGamesOnOneFolderNeverLowerTheRecord) {
  TempDir tmp;
  auto quiet = [](const std::string&) {};
  auto storeB = openStore(tmp.path(), quiet);
  World b;
  b.game->setStore(storeB.get());
  (void)b.game->getInt(core::kKeyReached, 0);
  {
    auto storeA = openStore(tmp.path(), quiet);
    World a;
    a.game->setStore(storeA.get());
    core::seva(*a.game, 4);  // A wins level 3
    a.game->setInt(core::kKeyResume, 3);
  }
  core::seva(*b.game, 2);  // B wins level 1
  EXPECT_EQ(openStore(tmp.path(), quiet)->getInt(core::kKeyReached, 0), 4);
  EXPECT_EQ(b.game->getInt(core::kKeyReached, 0), 4);
  EXPECT_TRUE(b.events("store").empty());  // nothing written, so nothing traced
  b.game->setInt(core::kKeyResume, 1);     // the resume point is whoever played last
  core::seva(*b.game, 6);
  auto reopened = openStore(tmp.path(), quiet);
  EXPECT_EQ(reopened->getInt(core::kKeyReached, 0), 6);
  EXPECT_EQ(reopened->getInt(core::kKeyResume, 0), 1);
}

}  // namespace
}  // namespace bc::test
