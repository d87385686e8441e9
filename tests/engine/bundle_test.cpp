// SPDX-License-Identifier: GPL-3.0-or-later
// Asset bundles open only when the whole archive checks out.
#include "engine/bundle.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_dir.h"

namespace bc::test {
namespace {

namespace fs = std::filesystem;

// Writes bundles with writeBundle, reads them back through AssetBundle::loadFromFile, and checks
// that intact archives open while damaged ones are refused with a reason. These entries feed both
// the round-trip test and validBundle, whose bytes the corruption cases edit. Those edits search
// for literal names, contents and the 3000-byte size, so a change here must be carried into them.
const std::vector<BundleFile> kFiles = {
    {"sounds/win.wav", std::string(3000, 'w')},         // compresses: deflated
    {"sounds/board.ogg", "OggS\x01\x02\x03 not much"},  // too short to gain: stored
    {"sounds/empty.wav", ""},
};

// Returns the archive as raw bytes so that cases can edit it. The check is an EXPECT because
// gtest's ASSERT macros only work in functions returning void.
std::string validBundle(const fs::path& at) {
  std::string why;
  EXPECT_TRUE(writeBundle(at, "bundlebuilder", kFiles, true, why)) << why;
  return readBytes(at);
}

TEST(Bundle, WrittenBundlesOpenWithTheirEntries) {
  TempDir tmp;
  for (bool deflate : {false, true}) {
    SCOPED_TRACE(deflate);
    fs::path file = tmp / (deflate ? "deflated" : "stored");
    std::string why;
    ASSERT_TRUE(writeBundle(file, "bundlebuilder", kFiles, deflate, why)) << why;
    auto b = AssetBundle::loadFromFile(file, &why);
    ASSERT_TRUE(b) << why;
    EXPECT_EQ(b->name(), "bundlebuilder");
    // The manifest, bundle.json, is in the archive but is not listed as an entry, so the count
    // equals that of the input files.
    ASSERT_EQ(b->entries().size(), kFiles.size());
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
      EXPECT_EQ(b->entries()[i].name, kFiles[i].name);
      // The size is that of the original data, also when the entry is deflated.
      EXPECT_EQ(b->entries()[i].size, kFiles[i].data.size());
    }
    EXPECT_TRUE(b->loaded());
    b->unload(false);
    EXPECT_FALSE(b->loaded());
  }
  // Both files outlive the loop because tmp does; the run of 3000 equal bytes is what makes the
  // deflated one smaller.
  EXPECT_LT(fs::file_size(tmp / "deflated"), fs::file_size(tmp / "stored"));
}

TEST(Bundle, WriterRefusesNamesOutsideTheBundle) {
  TempDir tmp;
  // Covers climbing out, an absolute path, an empty and a "." path segment, the manifest's own
  // name, and no name.
  for (const char* bad : {"../x.wav", "/abs.wav", "a//b", "a/./b", "bundle.json", ""}) {
    std::string why;
    EXPECT_FALSE(writeBundle(tmp / "b", "x", {{bad, "data"}}, false, why)) << bad;
  }
}

// Archives that other zip tools write (tests/bundles/make-fixtures), and an entry long enough that
// inflating it ends with output still held after the last input.
TEST(Bundle, EveryValidZipOpens) {
  for (const char* name : {"data-descriptors.zip", "zip64.zip", "directories-comment.zip",
                           "info-zip.zip", "prefixed.zip"}) {
    SCOPED_TRACE(name);
    std::string why;
    auto b = AssetBundle::loadFromFile(fs::path(BALLCHAIN_TEST_BUNDLES) / name, &why);
    ASSERT_TRUE(b) << why;
    ASSERT_EQ(b->entries().size(), 1u);
    EXPECT_EQ(b->entries()[0].name, "sounds/win.wav");
    EXPECT_EQ(b->entries()[0].size, 5000u);
  }
  // Runs of repeated bytes, like silence and square waves: long matches that end across the
  // reader's output chunks.
  TempDir tmp;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::string wav;
    std::uint32_t x = seed;
    // A linear congruential generator, so a seed always gives the same sequence. The shift drops
    // the low bits, which repeat soonest.
    auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 8; };
    while (wav.size() < 131074) wav.append(1 + next() % 600, static_cast<char>(next() % 4));
    // The last run may overshoot by up to 599 bytes; trimming gives each seed 131074 bytes, two
    // more than 128 KiB.
    wav.resize(131074);
    std::string why;
    ASSERT_TRUE(writeBundle(tmp / "long", "bundlebuilder", {{"sounds/long.wav", wav}}, true, why))
        << why;
    auto b = AssetBundle::loadFromFile(tmp / "long", &why);
    ASSERT_TRUE(b) << why;
    EXPECT_EQ(b->entries()[0].size, wav.size());
  }
}

// Replaces the occurrences of `from` after the first `skip` ones.
std::string patch(std::string bytes, const std::string& from, const std::string& to,
                  std::size_t skip = 0) {
  // Search resumes after the replacement, so new text is never matched again. Callers pass strings
  // of equal length, which keeps every offset in the archive valid and leaves the intended damage
  // as the only one.
  std::size_t at = 0, seen = 0;
  while ((at = bytes.find(from, at)) != std::string::npos) {
    if (seen++ >= skip) bytes.replace(at, from.size(), to);
    at += to.size();
  }
  return bytes;
}

struct Corruption {
  const char* what;
  std::function<std::string(std::string)> apply;  // from the bytes of a valid bundle
};

TEST(Bundle, AnythingButAWholeBundleOpensNothing) {
  const Corruption cases[] = {
      {"empty file", [](std::string) { return std::string(); }},
      {"last byte cut", [](std::string b) { return b.substr(0, b.size() - 1); }},
      {"cut in half", [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"stored data altered", [](std::string b) { return patch(b, "not much", "not MUCH"); }},
      {"deflated data altered",
       [](std::string b) {
         std::size_t at = b.find("sounds/win.wav") + 14;  // first local header's name end
         // XOR with a nonzero value is certain to change the byte, whatever the compressor wrote
         // there.
         b[at + 3] = static_cast<char>(b[at + 3] ^ 0x55);
         return b;
       }},
      {"end record signature broken",
       [](std::string b) {
         // Without an archive comment the end record is the last 22 bytes, so this hits the first
         // byte of its signature.
         b[b.size() - 22] = 'X';
         return b;
       }},
      {"central directory signature broken",
       [](std::string b) { return patch(b, std::string("PK\x01\x02", 4), "PK\x09\x09"); }},
      {"size in the directory altered",
       [](std::string b) {
         std::size_t cd = b.find(std::string("PK\x01\x02", 4));
         // The uncompressed size sits 24 bytes into a directory record. Only this copy changes, so
         // it disagrees with the local header.
         b[cd + 24] = static_cast<char>(b[cd + 24] + 1);
         return b;
       }},
      // win.wav's uncompressed size (3000), in its local header and in the directory alike.
      {"entry declares 4 GB",
       [](std::string b) {
         // Little-endian: b8 0b 00 00 is 0x0bb8 = 3000, and 00 00 00 f0 is 0xf0000000, about 4.03
         // billion. The explicit length 4 keeps the zero bytes, which would otherwise end the
         // string.
         return patch(b, std::string("\xb8\x0b\0\0", 4), std::string("\0\0\0\xf0", 4));
       }},
      {"entry inflates to more than it declares",
       [](std::string b) {
         // Header and directory agree on 16 bytes, yet the data still inflates to 3000.
         return patch(b, std::string("\xb8\x0b\0\0", 4), std::string("\x10\0\0\0", 4));
       }},
      {"directory entry holding data",
       [](std::string b) { return patch(b, "sounds/board.ogg", "sounds/board.og/"); }},
      {"entry name leaves the bundle",
       [](std::string b) { return patch(b, "sounds/win.wav", "../../wins.wav", 1); }},
      {"entry missing from the manifest",
       [](std::string b) { return patch(b, "sounds/empty.wav", "sounds/other.wav"); }},
      {"no manifest", [](std::string b) { return patch(b, "bundle.json", "bundle.jsox"); }},
      {"garbage",
       [](std::string b) {
         for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 131 + 7);
         return b;
       }},
      {"garbage ending in an end record",
       [](std::string b) { return std::string(100, 'x') + b.substr(b.size() - 22); }},
  };
  TempDir tmp;
  std::string valid = validBundle(tmp / "valid");
  // The undamaged file must open first, or the refusals below would prove nothing.
  ASSERT_TRUE(AssetBundle::loadFromFile(tmp / "valid"));
  for (const Corruption& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.apply(valid);
    // Catches a patch whose search text was not found and so left the bundle intact.
    ASSERT_NE(bytes, valid);
    writeBytes(tmp / "bad", bytes);
    std::string why;
    EXPECT_FALSE(AssetBundle::loadFromFile(tmp / "bad", &why));
    EXPECT_FALSE(why.empty());
  }
  // The budget holds before anything is inflated.
  std::string why;
  // The loop above left the last case's bytes in "bad", so the oversized one is written again to
  // check its message.
  for (const Corruption& c : cases)
    if (std::string(c.what) == "entry declares 4 GB") writeBytes(tmp / "bad", c.apply(valid));
  EXPECT_FALSE(AssetBundle::loadFromFile(tmp / "bad", &why));
  EXPECT_NE(why.find("declares more than 64 MB"), std::string::npos) << why;
  fs::create_directory(tmp / "dir");
  EXPECT_FALSE(AssetBundle::loadFromFile(tmp / "dir"));
  EXPECT_FALSE(AssetBundle::loadFromFile(tmp / "missing"));
}

}  // namespace
}  // namespace bc::test
