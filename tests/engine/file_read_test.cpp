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

// Looking at the parts below the folder answers as resolving the whole paths does, whatever
// links the folder's own path goes through.
TEST(ResolvesInside, PartsBelowTheFolderAnswerAsTheWholePaths) {
  TempDir tmp;
  fs::create_directories(tmp / "real" / "sub");
  fs::create_directories(tmp / "out");
  writeBytes(tmp / "real" / "plain.json", "{}");
  writeBytes(tmp / "real" / "sub" / "deep.json", "{}");
  writeBytes(tmp / "out" / "away.json", "{}");
  fs::create_symlink(tmp / "real" / "plain.json", tmp / "real" / "near.json");
  fs::create_symlink(tmp / "out" / "away.json", tmp / "real" / "far.json");
  fs::create_symlink(tmp / "out", tmp / "real" / "outdir");
  fs::create_symlink(tmp / "real" / "sub", tmp / "real" / "subdir");
  fs::create_symlink(tmp / "real", tmp / "through");  // the folder as reached by a link
  struct Case {
    const char* rel;
    bool inside;
  };
  const Case cases[] = {
      {"plain.json", true},        {"sub/deep.json", true},    {"./plain.json", true},
      {"near.json", true},         {"subdir/deep.json", true}, {"far.json", false},
      {"outdir/away.json", false}, {"missing.json", true},     {"sub/missing.json", true},
  };
  for (const fs::path& folder : {tmp / "real", tmp / "through"})
    for (const Case& c : cases) {
      SCOPED_TRACE(folder.string() + " " + c.rel);
      EXPECT_EQ(resolvesInside(folder / c.rel, folder), c.inside);
      EXPECT_EQ(resolvesInsideBelow(folder, c.rel), c.inside);
    }
}

}  // namespace
}  // namespace bc::test
