// SPDX-License-Identifier: GPL-3.0-or-later
// `ballchain solve --all` over a pack: the difficulty table with each win beside the shipped
// solution, a shipped solution that no longer wins named, and a level no search wins named in a
// failing exit.
#include <gtest/gtest.h>

#include <regex>

#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

TEST(SolveAll, TheExamplePackIsSolvedLevelByLevelBesideItsShippedSolutions) {
  Ran r = runBallchain("solve --all --threads 2 --pack " + q(examplePack()));
  ASSERT_EQ(r.code, 0) << r.out;
  for (const char* level : {"| 1 | 2 | ", "| 2 | 2 | "}) {
    std::size_t at = r.out.find(level);
    ASSERT_NE(at, std::string::npos) << level << " missing from\n" << r.out;
    std::string row = r.out.substr(at, r.out.find('\n', at) - at);
    // simulations, first-shot share, stranded aims, fair aim (two shots, four nudges each), shots
    // found, shipped, seconds
    EXPECT_TRUE(std::regex_search(
        row,
        std::regex(
            R"(\| \d+ \| \d+\.\d% \(\d+ of 960\) \| \d+ \| \d+% \(\d of 8\) \| \d+ \(\w[\w ]*\) \| 2 shots, wins \| \d+\.\d \|$)")))
        << row;
  }
  EXPECT_NE(r.out.find("2 levels in "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" on 2 workers"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("could not solve"), std::string::npos) << r.out;
}

TEST(SolveAll, ALevelNoSearchWinsAndAShippedSolutionThatLosesAreNamed) {
  TempDir t;
  fs::copy(examplePack(), t / "pack", fs::copy_options::recursive);
  // Level 2 behind a wall that no shot passes: nothing is ever called, nothing wins.
  std::string level = readBytes(t / "pack" / "02-further-left.json");
  std::string wall =
      R"({ "name": "blind", "position": [0, 5, 6], "scale": [60, 40, 0.5], "shape": { "box": {} } },
    { "use": "camera" },)";
  level.replace(level.find(R"({ "use": "camera" },)"), 20, wall);
  writeBytes(t / "pack" / "02-further-left.json", level);
  // Level 1's shipped shots now go nowhere near the board.
  writeBytes(t / "pack" / "solutions" / "01.script", "1 press 360 1200\n5 release\n");
  Ran r = runBallchain("solve --all --threads 2 --pack " + q(t / "pack"));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("| 2 | 2 | "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("| - | no win | no longer wins |"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("shipped solutions that no longer win: 1, 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("could not solve: 2\n"), std::string::npos) << r.out;
}

TEST(SolveAll, GivesOneOfSceneOrAllAndARangeOnlyForwards) {
  Ran none = runBallchain("solve");
  EXPECT_EQ(none.code, 2) << none.out;
  EXPECT_NE(none.out.find("give --scene N, or --all"), std::string::npos) << none.out;
  Ran both = runBallchain("solve --all --scene 1");
  EXPECT_GE(both.code, 100) << both.out;  // CLI11 refuses the pair
  Ran range = runBallchain("solve --scene 1 --from 2");
  EXPECT_GE(range.code, 100) << range.out;  // a range is for --all
  Ran backwards = runBallchain("solve --all --from 3 --to 2 --pack " + q(examplePack()));
  EXPECT_EQ(backwards.code, 2) << backwards.out;
  EXPECT_NE(backwards.out.find("--to 2 lies before --from 3"), std::string::npos) << backwards.out;
}

}  // namespace
}  // namespace bc::test
