// SPDX-License-Identifier: GPL-3.0-or-later
// Balls are recognised by their exact names: case, dotted i and trailing spaces all fail.
#include "core/roster.h"

#include <gtest/gtest.h>

#include "support/fixture.h"

namespace bc {
namespace {

TEST(Roster, OnlyExactNamesAreBalls) {
  struct Case {
    const char* name;
    int ordinal;
  };
  const Case cases[] = {
      {"birincitop", 1}, {"altıtop", 6},     {"onaltıtop", 16}, {"yirmitop", 20}, {"altitop", 0},
      {"Birincitop", 0}, {"birincitop ", 0}, {"onaltitop", 0},  {"artibir", 0},   {"ALTITOP", 0},
      {"", 0},           {"altİtop", 0},
  };
  test::World w;
  w.load(R"({ "objects": [ { "name": "x" } ] })");
  core::RosterSymbols roster(*w.game);
  Scene& s = *w.game->scene();
  for (const Case& c : cases) {
    EXPECT_EQ(core::ballOrdinal(c.name), c.ordinal) << c.name;
    Object& o = s.create(c.name, "toplar");
    EXPECT_EQ(roster.ordinal(o), c.ordinal) << c.name;
  }
  EXPECT_EQ(core::ballName(6), "alt\xc4\xb1top");  // U+0131, dotless i
  EXPECT_EQ(core::ballName(0), "");
  EXPECT_EQ(core::ballName(21), "");
}

}  // namespace
}  // namespace bc
