// SPDX-License-Identifier: GPL-3.0-or-later
// Level packs: a folder of scene files with a manifest, pack.json, that names the pack, its author
// and the order of its levels:
//
//   { "title": "Two to start", "author": "A. Author", "levels": ["first.json", "second.json"] }
//
// A pack is played as a set of its own: its levels are build indexes 1..N while it plays (so the
// level data's loaders and next-level buttons work as in the game's own levels), and its stored
// keys live under its own prefix ("pack/FOLDER/"), so the game's keys never change. Its scenes
// pass the same checks and limits as the game's own (scene_file.h); a pack that does not check
// keeps every problem, for the menu to show instead of playing it. pack_loader.h reads and checks
// one; this is what the game needs of it to play.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/json_reader.h"

namespace bc {

constexpr const char* kPackManifest = "pack.json";
// The level data's loaders reach build indexes 1 to 63.
constexpr int kMaxPackLevels = 63;

struct LevelPack {
  std::filesystem::path dir;
  std::string id;  // the folder's name
  std::string title, author;
  std::vector<std::string> levels;   // files of the folder, in play order
  std::vector<Diagnostic> problems;  // errors only; empty when the pack plays
  bool ok() const { return problems.empty(); }
  // The prefix of every key the pack stores.
  std::string keyPrefix() const { return "pack/" + id + "/"; }
  // Level `n` (1..N) as a file; empty when the pack has no such level.
  std::filesystem::path levelFile(int n) const;
  // The first problem and how many more there are, in one line.
  std::string error() const;
};

}  // namespace bc
