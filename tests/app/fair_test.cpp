// SPDX-License-Identifier: GPL-3.0-or-later
// `ballchain fair` over every shipped level: each one meets the fairness rules of docs/levels.md,
// or is among the levels still being reworked, listed here with the rules they still break. A
// level that gets worse fails, and so does one that gets better until its line here goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "app/fairness.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

// Not yet reworked to meet the rules.
const std::map<int, std::string> kNotYetFair = {};
const bool kAimOverAllLevelsFair = true;

TEST(Fair, EveryShippedLevelMeetsTheRulesOrIsListedWithWhatItStillBreaks) {
  test::Ran r = test::runBallchain("fair --threads 0");
  std::map<int, std::string> unfair;
  std::regex line(R"(level (\d+) is not fair: (.*))");
  std::istringstream in(r.out);
  bool aimOverAll = true;
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_match(l, m, line)) unfair[std::stoi(m[1].str())] = m[2].str();
    if (l.rfind("fair aim over all levels", 0) == 0) aimOverAll = false;
  }
  EXPECT_EQ(unfair, kNotYetFair) << r.out;
  EXPECT_EQ(aimOverAll, kAimOverAllLevelsFair) << r.out;
  EXPECT_EQ(r.code, unfair.empty() && aimOverAll ? 0 : 1) << r.out;
  // A row of figures for every real level.
  for (int n : test::realLevels()) {
    EXPECT_NE(r.out.find("\n| " + std::to_string(n) + " | " + std::to_string(n) + ". "),
              std::string::npos)
        << "no row for level " << n << "\n"
        << r.out;
  }
}

// A shortcut written down beside the solutions is replayed, and one that wins fails the level:
// here level 1's own solution, written down as the shortcut.
TEST(Fair, AWrittenDownShortcutThatWinsFailsTheLevel) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  fs::create_directory_symlink(fs::path(test::assetsPath()) / "scenes", dir / "scenes");
  fs::create_directories(dir / "solutions" / "shortcuts");
  std::string solution = test::readBytes(fs::path(test::assetsPath()) / "solutions" / "01.script");
  test::writeBytes(dir / "solutions" / "01.script", solution);
  test::Ran fair = test::runBallchain("fair --scene 1 --assets " + dir.path().string());
  EXPECT_EQ(fair.code, 0) << fair.out;
  test::writeBytes(dir / "solutions" / "shortcuts" / "01-the-same-shot-twice.script", solution);
  test::writeBytes(dir / "solutions" / "shortcuts" / "02-another-level.script", solution);
  fair = test::runBallchain("fair --scene 1 --assets " + dir.path().string());
  EXPECT_EQ(fair.code, 1) << fair.out;
  EXPECT_NE(fair.out.find("level 1 is not fair: shortcut\n"), std::string::npos) << fair.out;
  EXPECT_NE(fair.out.find("| 1 of 1 |"), std::string::npos) << "only level 1's own is tried\n"
                                                            << fair.out;
}

TEST(Fair, EachRuleFailsBelowItsShareAndOnlyThere) {
  FairOptions o;
  auto fair = [] {
    FairFigures f;
    f.balls = 3;
    f.solutionWins = true;
    f.aimVariants = 12;
    f.aimWins = 6;
    f.timingVariants = 6;
    f.timingWins = 3;
    f.callAims = 10;
    f.callReached = 5;
    return f;
  };
  struct Case {
    const char* what;
    void (*change)(FairFigures&);
    std::vector<std::string> failures;
  };
  const Case cases[] = {
      {"every rule met at exactly its share", [](FairFigures&) {}, {}},
      {"aim below half", [](FairFigures& f) { f.aimWins = 5; }, {"fair aim"}},
      {"timing below half", [](FairFigures& f) { f.timingWins = 2; }, {"fair timing"}},
      {"calls that fall short",
       [](FairFigures& f) { f.callReached = 4; },
       {"calls that reach the goal"}},
      {"a first shot that calls no ball",
       [](FairFigures& f) { f.callAims = f.callReached = 0; },
       {"the shipped first shot calls no ball"}},
      {"a shortcut that wins",
       [](FairFigures& f) { f.shortcutsWon = {"rapid fire"}; },
       {"shortcut"}},
      {"a target under the HUD",
       [](FairFigures& f) { f.screenFaults = {"under the title"}; },
       {"on screen and clear of the HUD"}},
      {"an aim at the edge",
       [](FairFigures& f) { f.edgeShots = {"shot 1 at 3 3"}; },
       {"aim off the edge"}},
      {"a panel while a ball waits on its launcher",
       [](FairFigures& f) { f.waitFaults = {"ball 4: a panel after 4.8 s"}; },
       {"waiting is safe"}},
      {"a solution that loses",
       [](FairFigures& f) { f.solutionWins = false; },
       {"the shipped solution does not win"}},
  };
  for (const Case& c : cases) {
    FairFigures f = fair();
    c.change(f);
    EXPECT_EQ(f.failures(o), c.failures) << c.what;
  }
  FairFigures a = fair(), b = fair();
  a.aimWins = b.aimWins = 8;  // two thirds each: fair per level, short of three quarters overall
  EXPECT_NE(fairTable({a, b}, o).find("fair aim over all levels"), std::string::npos);
  a.aimWins = b.aimWins = 9;
  EXPECT_EQ(fairTable({a, b}, o).find("fair aim over all levels"), std::string::npos);
}

}  // namespace
}  // namespace bc
