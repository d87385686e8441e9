// SPDX-License-Identifier: GPL-3.0-or-later
// Option values at their edges: ranges said as they are, and worker counts that fit the cores the
// process may use.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/solver.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

TEST(Options, RunFpsOutsideItsRangeIsRefusedWithTheRange) {
  test::TempDir tmp;
  const std::string run = "run --scene-file " + test::testScenePath("tumble.json") +
                          " --frames 2 --data-dir " + tmp.path().string() + " --fps ";
  struct Case {
    const char* fps;
    int code;
  };
  // 5e-324 would make a frame last longer than any clock can count.
  const Case cases[] = {{"1e9", 2}, {"100001", 2}, {"5e-324", 2}, {"0", 2},
                        {"-60", 2}, {"nan", 2},    {"inf", 2},    {"0.5", 2},
                        {"1", 0},   {"100000", 0}, {"37.5", 0}};
  for (const Case& c : cases) {
    test::Ran r = test::runBallchain(run + c.fps);
    EXPECT_EQ(r.code, c.code) << c.fps << "\n" << r.out;
    bool said = r.out.find("--fps must lie between 1 and 100000") != std::string::npos;
    EXPECT_EQ(said, c.code == 2) << c.fps << "\n" << r.out;
  }
}

TEST(Options, DifficultyRangeBackwardsIsRefused) {
  test::Ran r = test::runBallchain("difficulty --from 6 --to 3");
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_NE(r.out.find("--to 3 lies before --from 6"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("level 6"), std::string::npos) << r.out;
}

// Under an affinity mask of two cores (as `taskset -c 0,1` sets), "every core" is those two.
TEST(Options, EveryCoreMeansTheCoresTheProcessMayUse) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  if (CPU_COUNT(&mine) < 2) GTEST_SKIP() << "this process may use only one core";
  EXPECT_EQ(usableCores(), CPU_COUNT(&mine));
  cpu_set_t two;
  CPU_ZERO(&two);
  for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &two);
      ++n;
    }
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(sched_setaffinity(0, sizeof two, &two) == 0 ? usableCores() : 100);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);

  // And what `solve` says it ran on.
  std::string cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &two)) cpus += (cpus.empty() ? "" : ",") + std::to_string(c);
  test::Ran r = test::runBallchain("solve --scene 1 --threads 0 --beam 1 --candidates 8",
                                   "taskset -c " + cpus);
  EXPECT_NE(r.out.find(" on 2 workers"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace bc
