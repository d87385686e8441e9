// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/fonts.h"

#ifndef BALLCHAIN_UI_FONT
#include <fontconfig/fontconfig.h>
#endif

#include <cfloat>
#include <cstring>
#include <memory>

namespace bc::frontend {
#ifndef BALLCHAIN_UI_FONT
namespace {

// Letters beyond ASCII that the game's names and labels use.
constexpr FcChar32 kNeeded[] = {0x131, 0x130, 0x15F, 0x15E, 0x11F, 0x11E,
                                0xE7,  0xC7,  0xF6,  0xD6,  0xFC,  0xDC};

// Picks the interface's font file and measures text with it. Unless BALLCHAIN_UI_FONT fixes the
// file at build time, findUiFont walks fontconfig's sorted matches, and an empty string means that
// none will do. uiTextWidth loads the result once, with the ranges of uiGlyphRanges, and falls
// back to ImGui's default font.
struct FcFree {
  void operator()(FcConfig* c) const { FcConfigDestroy(c); }
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
  void operator()(FcCharSet* s) const { FcCharSetDestroy(s); }
};

// stb_truetype, inside ImGui, reads these formats only.
bool readable(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* f = reinterpret_cast<const char*>(format);
  return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0;
}

}  // namespace
#endif

const ImWchar* uiGlyphRanges() {
  // Inclusive first and last pairs, closed by a 0; a lone character is written twice. Static
  // because ImGui keeps the pointer and reads it when the atlas is built.
  static const ImWchar kRanges[] = {0x0020, 0x00FF, 0x011E, 0x011F, 0x0130, 0x0131, 0x015E, 0x015F,
                                    0x2026, 0x2026, 0x2212, 0x2212, 0x2699, 0x2699, 0};
  return kRanges;
}

bool inUiGlyphs(char32_t c) {
  for (const ImWchar* r = uiGlyphRanges(); r[0]; r += 2)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

#ifdef BALLCHAIN_UI_FONT
// The page ships its font; there is no fontconfig in the browser.
std::string findUiFont() {
  return BALLCHAIN_UI_FONT;
}
#else
std::string findUiFont() {
  std::unique_ptr<FcConfig, FcFree> config(FcInitLoadConfigAndFonts());
  if (!config) return {};
  std::unique_ptr<FcPattern, FcFree> want(
      FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:bold")));
  std::unique_ptr<FcCharSet, FcFree> letters(FcCharSetCreate());
  if (!want || !letters) return {};
  for (FcChar32 c : kNeeded) FcCharSetAddChar(letters.get(), c);
  FcPatternAddCharSet(want.get(), FC_CHARSET, letters.get());
  // Both substitutions must run before the sort: the first applies the user's rules, the second
  // fills in what the pattern still leaves unset.
  FcConfigSubstitute(config.get(), want.get(), FcMatchPattern);
  FcDefaultSubstitute(want.get());

  // The best matches in order; the first readable one with every letter wins.
  FcResult result = FcResultNoMatch;
  // FcFalse keeps the list untrimmed. Trimming drops fonts that add no new characters to those
  // before them, which could lose a readable one with every letter.
  std::unique_ptr<FcFontSet, void (*)(FcFontSet*)> fonts(
      FcFontSort(config.get(), want.get(), FcFalse, nullptr, &result), FcFontSetDestroy);
  if (!fonts) return {};
  for (int i = 0; i < fonts->nfont; ++i) {
    FcPattern* f = fonts->fonts[i];
    FcCharSet* has = nullptr;
    FcChar8* file = nullptr;
    if (!readable(f) || FcPatternGetCharSet(f, FC_CHARSET, 0, &has) != FcResultMatch ||
        !FcCharSetIsSubset(letters.get(), has) ||
        FcPatternGetString(f, FC_FILE, 0, &file) != FcResultMatch)
      continue;
    // The path belongs to the pattern in the font set, so it is copied into the returned string
    // before the set is destroyed.
    return reinterpret_cast<const char*>(file);
  }
  return {};
}
#endif

}  // namespace bc::frontend

namespace bc::frontend {

float uiTextWidth(const std::string& text, float size) {
  // Baked once at the size the interface bakes for a 1080-wide view; widths scale with size.
  static constexpr float kBaked = 128;
  // Static like the font, which lives inside it and is used on every later call.
  static ImFontAtlas atlas;
  static ImFont* font = [] {
    std::string file = findUiFont();
    ImFont* f = nullptr;
    if (!file.empty()) {
      ImFontConfig cfg;
      cfg.OversampleH = 2;
      cfg.OversampleV = 1;
      f = atlas.AddFontFromFileTTF(file.c_str(), kBaked, &cfg, uiGlyphRanges());
    }
    if (!f) {
      ImFontConfig def;
      def.SizePixels = kBaked;
      f = atlas.AddFontDefault(&def);
    }
    atlas.Build();
    return f;
  }();
  // No wrapping, so this is the widest line's width, scaled by size / kBaked: text 256 wide at 128
  // measures 64 at size 32.
  return font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str(), text.c_str() + text.size()).x;
}

}  // namespace bc::frontend
