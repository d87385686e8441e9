// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own texts in the player's language, through gettext: the panels, the settings, the
// banner and the balls-left line, and the scene's titles and button texts as the level data gives
// them. English is the source; catalogues are BIN/../share/locale/LANG/LC_MESSAGES/ballchain.mo.
// Texts the game's behaviours write (log lines, label texts they set) are never looked up.
//
// The language comes from the environment as gettext reads it (LANGUAGE, then LC_ALL,
// LC_MESSAGES, LANG), whether or not that locale is installed on the machine: glibc would fall
// back to English for a locale it does not have, so messages run under C.UTF-8 with the wanted
// languages as gettext's list. Only LC_MESSAGES is touched: numbers, traces and files stay "C".
// Contract: startTranslations() once, on the game thread, before the first text is looked up.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace bc::frontend {

constexpr const char* kTextDomain = "ballchain";

// The wanted languages in gettext's form, most wanted first ("tr_TR:tr" for LANG=tr_TR.UTF-8;
// a LANGUAGE list as given, its entries' codesets dropped); empty for English (unset, C, POSIX).
// `env` reads a variable (null when unset).
std::string wantedLanguages(const std::function<const char*(const char*)>& env);

// Binds the domain to `localeDir` and chooses the language from the environment.
void startTranslations(const std::filesystem::path& localeDir);

// The text in the chosen language, or as given when the catalogue has none.
std::string tr(const char* english);
inline std::string tr(const std::string& english) {
  return tr(english.c_str());
}
// The form for `n` (plural rules are the language's), with "%d" replaced by n.
std::string trn(const char* one, const char* many, unsigned long n);
// `text` with its first "%d" replaced by n.
std::string withNumber(std::string text, long n);

}  // namespace bc::frontend
