// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzz targets' scratch folder: made where the fuzz script says, gone when the target exits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "../../fuzz/scratch.h"
#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

TEST(FuzzScratch, MadeInTheGivenFolderAndRemovedAtExit) {
  TempDir base;
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::setenv("BALLCHAIN_FUZZ_SCRATCH", base.path().c_str(), 1);
    const fs::path& dir = fuzz::scratchDir();
    const std::uint8_t bytes[] = {'{', '}'};
    fuzz::writeInput(dir / "input", bytes, sizeof bytes);
    bool inBase = dir.parent_path() == base.path() && fs::is_regular_file(dir / "input");
    std::exit(inBase ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the folder was not made in BALLCHAIN_FUZZ_SCRATCH";
  EXPECT_TRUE(fs::is_empty(base.path())) << "a scratch folder was left behind";
}

}  // namespace
}  // namespace bc::test
