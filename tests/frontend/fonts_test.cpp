// SPDX-License-Identifier: GPL-3.0-or-later
// The interface's font comes from fontconfig and draws the game's Turkish letters; its atlas
// holds a glyph for every letter the shipped screens write, in every language they are shown in.
#include "frontend/fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "frontend/po_file.h"
#include "support/fixture.h"

namespace bc::frontend {
namespace {

namespace fs = std::filesystem;

// Code points of UTF-8 text (the scene loader has already refused malformed text).
std::u32string codePoints(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = n == 0 ? c : c & (0x3F >> n);
    for (int k = 1; k <= n && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3F);
    out += cp;
    i += n + 1;
  }
  return out;
}

void collectTexts(const nlohmann::json& j, std::vector<std::string>& out) {
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      if (k == "text" && v.is_string()) out.push_back(v.get<std::string>());
      collectTexts(v, out);
    }
  } else if (j.is_array()) {
    for (auto& v : j) collectTexts(v, out);
  }
}

TEST(Fonts, TheFontFoundDrawsEveryLetterTheScreensWrite) {
  std::string file = findUiFont();
  ASSERT_FALSE(file.empty()) << "no sans-serif font with Turkish letters (fonts-dejavu-core)";
  ImFontAtlas atlas;
  ImFont* font = atlas.AddFontFromFileTTF(file.c_str(), 24, nullptr, uiGlyphRanges());
  ASSERT_NE(font, nullptr) << file;
  ASSERT_TRUE(atlas.Build()) << file;

  // The window's own texts beyond ASCII, the Turkish letters, and every text of every scene.
  std::vector<std::string> texts = {"ı İ ş Ş ğ Ğ ç Ç ö Ö ü Ü", "\u2212", "\u2699", "A…z"};
  int scenes = 0;
  for (auto& e : fs::recursive_directory_iterator(fs::path(test::assetsPath()) / "scenes")) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    auto j = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << e.path();
    collectTexts(j, texts);
    ++scenes;
  }
  EXPECT_GT(scenes, 24);
  // And every translation of them.
  int translations = 0;
  for (const fs::path& po : poFiles())
    for (const PoEntry& e : readPo(po))
      for (const std::string& t : e.translations) texts.push_back(t), ++translations;
  EXPECT_GT(translations, 90);
  for (const std::string& t : texts)
    for (char32_t c : codePoints(t)) {
      if (c == ' ' || c == '\n') continue;
      EXPECT_TRUE(inUiGlyphs(c)) << "U+" << std::hex << std::uint32_t(c) << " in \"" << t << "\"";
      EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
          << file << " lacks U+" << std::hex << std::uint32_t(c) << " of \"" << t << "\"";
    }
  // Nothing far beyond what is written: a wide range would cost texture memory at every size.
  EXPECT_FALSE(inUiGlyphs(0x2190));  // arrows
  EXPECT_FALSE(inUiGlyphs(0x0400));  // Cyrillic
  EXPECT_LT(font->Glyphs.Size, 260);
}

}  // namespace
}  // namespace bc::frontend
