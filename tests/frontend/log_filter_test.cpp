// SPDX-License-Identifier: GPL-3.0-or-later
// The window's terminal writes a repeated line once, then how many times it came.
#include "frontend/log_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace bc::frontend {
namespace {

// Feeds lines to a filter that passes the first of a run straight to a callback and holds back the
// rest, until another line, a flush or the filter's end writes the total. That total includes the
// line already written: three in a row give the line, then a count of 3.
TEST(RepeatedLines, WritesARepeatOnceThenItsCount) {
  struct Case {
    const char* what;
    std::vector<std::string> in;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"distinct lines all pass", {"a", "b", "a"}, {"a", "b", "a"}},
      {"a run, then another line",
       {"next level", "next level", "next level", "dey"},
       {"next level", "\"next level\" \u00d73", "dey"}},
      {"a run to the end is counted at the end", {"x", "y", "y"}, {"x", "y", "\"y\" \u00d72"}},
      {"the empty line is a line too", {"", ""}, {"", "\"\" \u00d72"}},
      {"runs separated by another line count apart",
       {"a", "a", "b", "a", "a", "a"},
       {"a", "\"a\" \u00d72", "b", "a", "\"a\" \u00d73"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got;
    {
      // The inner scope matters: destroying the filter writes the count of a run still open, so
      // the result is compared only afterwards.
      RepeatedLines r([&](const std::string& s) { got.push_back(s); });
      for (auto& l : c.in) r.line(l);
    }
    EXPECT_EQ(got, c.out);
  }
}

TEST(RepeatedLines, FlushEndsARunSoTheNextSameLineIsWrittenAgain) {
  std::vector<std::string> got;
  RepeatedLines r([&](const std::string& s) { got.push_back(s); });
  r.line("carpıyor");
  r.line("carpıyor");
  // Writes the count of 2 and forgets the line, so the next one starts a new run.
  r.flush();
  r.line("carpıyor");
  EXPECT_EQ(got, (std::vector<std::string>{"carpıyor", "\"carpıyor\" \u00d72", "carpıyor"}));
}

}  // namespace
}  // namespace bc::frontend
