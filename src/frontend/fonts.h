// SPDX-License-Identifier: GPL-3.0-or-later
// The interface's font, found through fontconfig.
#pragma once

#include <imgui.h>

#include <string>

namespace bc::frontend {

// A bold sans-serif TrueType or OpenType file that has every letter of the game's Turkish names
// (ı, ş, ğ, İ, ç, ö, ü), or empty when the machine has none (the interface then uses ImGui's own).
std::string findUiFont();

// The glyphs baked into the interface's atlas: what its screens write (ASCII and Latin-1 for
// the levels' and panels' texts, the Turkish letters of Latin Extended-A, the volume button's
// minus and the settings gear), as ImGui's zero-ended range pairs.
const ImWchar* uiGlyphRanges();
bool inUiGlyphs(char32_t c);

// Width of `text` drawn `size` pixels high in the interface's font, without a window or GL.
float uiTextWidth(const std::string& text, float size);

}  // namespace bc::frontend
