// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/i18n.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace bc::frontend {
namespace {

bool english(const std::string& locale) {
  return locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
}

// "tr_TR.UTF-8@euro" -> "tr_TR@euro": the catalogue folders carry no codeset.
std::string withoutCodeset(std::string l) {
  auto dot = l.find('.');
  if (dot == std::string::npos) return l;
  auto at = l.find('@', dot);
  return l.substr(0, dot) + (at == std::string::npos ? "" : l.substr(at));
}

}  // namespace

std::string wantedLanguages(const std::function<const char*(const char*)>& env) {
  auto get = [&](const char* name) {
    const char* v = env(name);
    return std::string(v ? v : "");
  };
  std::string locale = get("LC_ALL");
  if (locale.empty()) locale = get("LC_MESSAGES");
  if (locale.empty()) locale = get("LANG");
  // As gettext does: LANGUAGE counts only when the locale is not C.
  if (english(locale)) return {};
  std::vector<std::string> list;
  std::istringstream given(get("LANGUAGE"));
  for (std::string l; std::getline(given, l, ':');)
    if (!l.empty()) list.push_back(withoutCodeset(l));
  if (list.empty()) {
    std::string l = withoutCodeset(locale);
    list.push_back(l);
    // "tr_TR" also finds a catalogue for "tr".
    if (auto cut = l.find_first_of("_@"); cut != std::string::npos)
      list.push_back(l.substr(0, cut));
  }
  std::string out;
  for (const std::string& l : list) out += (out.empty() ? "" : ":") + l;
  return out;
}

void startTranslations(const std::filesystem::path& localeDir) {
  bindtextdomain(kTextDomain, localeDir.c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  std::string wanted = wantedLanguages([](const char* n) { return std::getenv(n); });
  if (wanted.empty()) return;
  // A C locale that is always there and that does not make gettext ignore LANGUAGE.
  if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) std::setlocale(LC_MESSAGES, "C.utf8");
  setenv("LANGUAGE", wanted.c_str(), 1);
}

std::string tr(const char* english) {
  if (!english || !*english) return english ? english : "";  // "" is the catalogue's header
  return dgettext(kTextDomain, english);
}

std::string withNumber(std::string text, long n) {
  if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(n));
  return text;
}

std::string trn(const char* one, const char* many, unsigned long n) {
  return withNumber(dngettext(kTextDomain, one, many, n), static_cast<long>(n));
}

}  // namespace bc::frontend
