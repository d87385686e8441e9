// The interface's font, found through fontconfig.
#pragma once

#include <string>

namespace bc::frontend {

// A bold sans-serif TrueType or OpenType file that has every letter of the game's Turkish names
// (ı, ş, ğ, İ, ç, ö, ü), or empty when the machine has none (the interface then uses ImGui's own).
std::string findUiFont();

}  // namespace bc::frontend
