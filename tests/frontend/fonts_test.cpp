// The interface's font comes from fontconfig and draws the game's Turkish letters.
#include "frontend/fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace bc::frontend {
namespace {

TEST(Fonts, TheFontFoundDrawsEveryLetterOfTheGamesNames) {
  std::string file = findUiFont();
  ASSERT_FALSE(file.empty()) << "no sans-serif font with Turkish letters (fonts-dejavu-core)";
  ImFontAtlas atlas;
  static const ImWchar kRange[] = {0x0020, 0x017F, 0};
  ImFont* font = atlas.AddFontFromFileTTF(file.c_str(), 24, nullptr, kRange);
  ASSERT_NE(font, nullptr) << file;
  ASSERT_TRUE(atlas.Build()) << file;
  for (ImWchar c : {ImWchar(u'ı'), ImWchar(u'İ'), ImWchar(u'ş'), ImWchar(u'ğ'), ImWchar(u'ç'),
                    ImWchar(u'ö'), ImWchar(u'ü'), ImWchar(u'A')})
    EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << file << " lacks U+" << std::hex << c;
}

}  // namespace
}  // namespace bc::frontend
