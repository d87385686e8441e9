// SPDX-License-Identifier: GPL-3.0-or-later
// Input files are read only when they are regular files within their size limit; devices and
// FIFOs are refused at once instead of read forever or waited on.
#include "engine/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

TEST(ReadInputFile, OnlyRegularFilesWithinTheLimit) {
  TempDir tmp;
  writeBytes(tmp / "ten", "0123456789");
  writeBytes(tmp / "empty", "");
  fs::create_directory(tmp / "folder");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  fs::create_symlink(tmp / "ten", tmp / "link");
  struct Case {
    fs::path file;
    std::size_t limit;
    const char* says;  // null: read whole
    std::string bytes;
  };
  const Case cases[] = {
      {tmp / "ten", 10, nullptr, "0123456789"},
      {tmp / "link", 10, nullptr, "0123456789"},
      {tmp / "empty", 10, nullptr, ""},
      {tmp / "ten", 9, "is larger than 9 bytes", ""},
      {tmp / "folder", 10, "is a directory", ""},
      {tmp / "fifo", 10, "not a regular file", ""},
      {"/dev/zero", 1u << 20, "not a regular file", ""},
      {"/dev/null", 10, "not a regular file", ""},
      {tmp / "missing", 10, "No such file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    std::string out = "stale", why;
    bool ok = readInputFile(c.file, c.limit, out, why);
    if (!c.says) {
      ASSERT_TRUE(ok) << why;
      EXPECT_EQ(out, c.bytes);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
  }
}

}  // namespace
}  // namespace bc::test
