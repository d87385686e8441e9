// SPDX-License-Identifier: GPL-3.0-or-later
// The window's texts in the player's language: the language chosen from the environment as
// gettext reads it, found also where that locale is not installed, and a complete catalogue.
#include "frontend/i18n.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "frontend/po_file.h"
#include "frontend/status.h"
#include "support/fixture.h"

namespace bc::frontend {
namespace {

namespace fs = std::filesystem;

// Checks how the player's language is worked out from environment variables, and that the Turkish
// catalogue leaves no text of the level data untranslated. The first test feeds made-up variables
// to the lookup, so the process's own environment plays no part. The later ones change the real
// environment through a guard object, set up before startTranslations runs and undone when the
// test ends. The coverage test gathers the texts of the scene files into a set, looks each one up,
// then goes through the .po files for empty entries.
TEST(Translations, TheLanguageComesFromTheEnvironmentAsGettextReadsIt) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* want;
  };
  // A plain locale gives itself without its codeset, then the bare language: tr_TR.UTF-8 becomes
  // tr_TR:tr. LC_ALL beats LC_MESSAGES, which beats LANG. A LANGUAGE list is kept as written, less
  // codesets and empty items, so no bare tr is added after its tr_TR.
  const Case cases[] = {
      {{}, ""},
      {{{"LANG", "C"}}, ""},
      {{{"LANG", "C.UTF-8"}}, ""},
      {{{"LANG", "POSIX"}, {"LANGUAGE", "tr"}}, ""},  // LANGUAGE counts only outside C
      {{{"LANG", "tr_TR.UTF-8"}}, "tr_TR:tr"},
      {{{"LANG", "tr"}}, "tr"},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "tr_TR.UTF-8"}}, "tr_TR:tr"},
      {{{"LC_MESSAGES", "de_DE"}, {"LC_ALL", "tr_TR.ISO-8859-9"}}, "tr_TR:tr"},
      {{{"LANG", "sr_RS.UTF-8@latin"}}, "sr_RS@latin:sr"},
      {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "tr_TR.UTF-8:de::fr"}}, "tr_TR:de:fr"},
  };
  for (const Case& c : cases) {
    // Stands in for getenv: an unset variable gives null, not an empty string.
    std::string got = wantedLanguages([&](const char* n) -> const char* {
      auto it = c.env.find(n);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(got, c.want) << (c.env.count("LANG") ? c.env.at("LANG") : "");
  }
}

// Walks the whole JSON tree, so nested objects are reached at any depth. The type checks let
// objects of other shapes pass through without an exception, and the set keeps a text used in many
// scenes once.
void collect(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    if (j.contains("task") && j["task"].is_string()) out.insert(j["task"].get<std::string>());
    for (const char* part : {"label", "button"})
      if (j.contains(part) && j[part].is_object() && j[part].contains("text") &&
          j[part]["text"].is_string())
        out.insert(j[part]["text"].get<std::string>());
    for (auto& [k, v] : j.items()) collect(v, out);
  } else if (j.is_array()) {
    for (auto& v : j) collect(v, out);
  }
}

// Sets the environment for one test and puts it back.
class Environment {
 public:
  // A null value means the variable is to be unset for the test.
  Environment(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (auto [n, v] : vars) {
      const char* was = std::getenv(n);
      // The old value is copied because setenv and unsetenv may invalidate the pointer getenv
      // gave.
      saved_.push_back({n, was ? std::optional<std::string>(was) : std::nullopt});
      if (v)
        setenv(n, v, 1);
      else
        unsetenv(n);
    }
  }
  ~Environment() {
    for (auto& [n, v] : saved_)
      if (v)
        setenv(n.c_str(), v->c_str(), 1);
      else
        unsetenv(n.c_str());
    std::setlocale(LC_MESSAGES, "C");
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Translations, TurkishCoversEveryTextOfTheScreensEvenWithoutTheLocaleInstalled) {
  // The machine need not have tr_TR: the catalogue is found all the same.
  Environment env{{"LANG", "tr_TR.UTF-8"},
                  {"LC_ALL", nullptr},
                  {"LC_MESSAGES", nullptr},
                  {"LANGUAGE", nullptr}};
  ASSERT_TRUE(fs::exists(fs::path(BALLCHAIN_LOCALE_DIR) / "tr" / "LC_MESSAGES" / "ballchain.mo"));
  startTranslations(BALLCHAIN_LOCALE_DIR);
  EXPECT_EQ(tr("Settings"), "Ayarlar");
  EXPECT_EQ(trn("%d ball left", "%d balls left", 1), "1 top kaldı");
  EXPECT_EQ(trn("%d ball left", "%d balls left", 3), "3 top kaldı");
  EXPECT_EQ(madeItText(5, 7), "5 / 7 top hedefe ulaştı");
  EXPECT_EQ(tr("no such text"), "no such text");
  // In gettext the empty id holds the catalogue's header, which must not show up as a text.
  EXPECT_EQ(tr(""), "");

  // Every text the level data shows, but numbers and the game's name.
  std::set<std::string> texts;
  for (auto& e : fs::recursive_directory_iterator(fs::path(test::assetsPath()) / "scenes")) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path());
    // With exceptions off, a file that does not parse gives a discarded value, from which collect
    // takes nothing.
    collect(nlohmann::json::parse(in, nullptr, false), texts);
  }
  // Keeps the loop below from passing on an empty or nearly empty set.
  ASSERT_GT(texts.size(), 100u);
  for (const std::string& t : texts) {
    if (t.empty() || t == "ballchain" || t.find_first_not_of("0123456789") == std::string::npos)
      continue;
    // An unknown text comes back unchanged, so equality is the sign of a missing entry.
    EXPECT_NE(tr(t), t) << "no Turkish for \"" << t << "\"";
  }
  // Every entry of every catalogue is translated, plural forms too.
  for (const fs::path& po : poFiles())
    for (const PoEntry& e : readPo(po)) {
      ASSERT_FALSE(e.translations.empty()) << po << ": " << e.id;
      for (const std::string& t : e.translations) EXPECT_FALSE(t.empty()) << po << ": " << e.id;
    }
}

TEST(Translations, EnglishWhenNoLanguageIsAsked) {
  // LANGUAGE asks for Turkish here, yet must not count while LANG is a C locale.
  Environment env{
      {"LANG", "C.UTF-8"}, {"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LANGUAGE", "tr"}};
  startTranslations(BALLCHAIN_LOCALE_DIR);
  EXPECT_EQ(tr("Settings"), "Settings");
  EXPECT_EQ(trn("%d ball left", "%d balls left", 2), "2 balls left");
}

}  // namespace
}  // namespace bc::frontend
