// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots are PNG files that read back to the same pixels; damage is detected.
#include "frontend/png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "support/fixture.h"

namespace bc::frontend {
namespace {

namespace fs = std::filesystem;

fs::path tempFile(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("ballchain-png-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir / name;
}

TEST(Png, RoundTripsPixelsExactly) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{64, 40}}) {
    Image img;
    img.width = w;
    img.height = h;
    std::mt19937 rng(static_cast<unsigned>(w * 131 + h));
    for (int i = 0; i < w * h * 3; ++i) img.rgb.push_back(static_cast<std::uint8_t>(rng()));
    fs::path f = tempFile("round.png");
    std::string err;
    ASSERT_TRUE(writePng(f, img, err)) << err;
    Image back;
    ASSERT_TRUE(readPng(f, back, err)) << err;
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_EQ(back.rgb, img.rgb);
  }
}

TEST(Png, DamagedFilesAndBadPathsAreReported) {
  Image img;
  img.width = 4;
  img.height = 4;
  img.rgb.assign(48, 200);
  std::string err;
  fs::path f = tempFile("damaged.png");
  ASSERT_TRUE(writePng(f, img, err)) << err;
  {
    // A byte of the pixel data, so its chunk no longer matches its CRC.
    std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
    std::size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    io.seekp(static_cast<std::streamoff>(idat + 6));
    io.put(static_cast<char>(bytes[idat + 6] ^ 0x55));
  }
  Image back;
  EXPECT_FALSE(readPng(f, back, err));
  EXPECT_NE(err.find("IDAT"), std::string::npos) << err;

  EXPECT_FALSE(writePng(tempFile("no/such/dir/x.png"), img, err));
  EXPECT_FALSE(err.empty());
  Image empty;
  EXPECT_FALSE(writePng(tempFile("empty.png"), empty, err));
}

// The window's icon, made by the build from data/ballchain.svg: read with its alpha, the rounded
// corners stay see-through and the middle is drawn.
TEST(Png, TheWindowIconKeepsItsTransparency) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  std::string err;
  ASSERT_TRUE(readPngRgba(fs::path(test::assetsPath()) / "icon.png", w, h, rgba, err)) << err;
  ASSERT_EQ(w, 64);
  ASSERT_EQ(h, 64);
  auto alpha = [&](int x, int y) { return rgba[(static_cast<std::size_t>(y) * w + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(63, 63), 0);
  EXPECT_EQ(alpha(32, 32), 255);
  Image rgb;
  ASSERT_TRUE(readPng(fs::path(test::assetsPath()) / "icon.png", rgb, err)) << err;
  EXPECT_EQ(rgb.rgb.size(), rgba.size() / 4 * 3);
}

}  // namespace
}  // namespace bc::frontend
