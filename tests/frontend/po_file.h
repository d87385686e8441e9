// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The entries of a gettext .po file, for the tests that check a catalogue against the screens.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bc::frontend {

struct PoEntry {
  std::string id, plural;
  std::vector<std::string> translations;  // msgstr, or msgstr[0], msgstr[1], ...
};

// The text of a quoted PO string: "..." with C escapes.
inline std::string poString(const std::string& line) {
  std::string out;
  auto a = line.find('"'), b = line.rfind('"');
  if (a == std::string::npos || b <= a) return out;
  for (std::size_t i = a + 1; i < b; ++i) {
    if (line[i] != '\\' || i + 1 >= b) {
      out += line[i];
      continue;
    }
    char e = line[++i];
    out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
  }
  return out;
}

// Every entry but the header; comments skipped.
inline std::vector<PoEntry> readPo(const std::filesystem::path& file) {
  std::vector<PoEntry> entries;
  std::ifstream in(file);
  std::string* last = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("msgid_plural", 0) == 0) {
      last = &entries.back().plural;
    } else if (line.rfind("msgid", 0) == 0) {
      entries.emplace_back();
      last = &entries.back().id;
    } else if (line.rfind("msgstr", 0) == 0) {
      entries.back().translations.emplace_back();
      last = &entries.back().translations.back();
    } else if (line[0] != '"' || !last) {
      continue;
    }
    *last += poString(line);
  }
  std::erase_if(entries, [](const PoEntry& e) { return e.id.empty(); });
  return entries;
}

inline std::vector<std::filesystem::path> poFiles() {
  std::vector<std::filesystem::path> files;
  for (auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(BALLCHAIN_SOURCE_DIR) / "po"))
    if (e.path().extension() == ".po") files.push_back(e.path());
  return files;
}

}  // namespace bc::frontend
