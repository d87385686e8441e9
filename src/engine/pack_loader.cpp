// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/pack_loader.h"

#include <algorithm>
#include <system_error>

#include "engine/file_read.h"
#include "engine/scene_file.h"

namespace bc {

namespace fs = std::filesystem;

namespace {

// A level entry is a plain file name of the pack's folder (or a path below it), never a way out.
bool insidePack(const std::string& entry, const fs::path& dir) {
  // The ".." test goes by whole path components, so "a..b.json" passes it and "sub/../x.json" does
  // not. resolvesInsideBelow() comes last and so sees only relative paths without "..".
  fs::path rel(entry);
  return !entry.empty() && rel.is_relative() &&
         std::none_of(rel.begin(), rel.end(), [](const fs::path& p) { return p == ".."; }) &&
         resolvesInsideBelow(dir, rel);
}

void readManifest(LevelPack& pack, JsonReader& r, const JsonValue& root) {
  if (!root.isObject()) {
    r.error("", "a pack manifest is a JSON object with \"title\" and \"levels\"");
    return;
  }
  r.keysOnly(root, "", {"title", "author", "levels", "comment"});
  if (const JsonValue* t = root.find("title")) {
    // Emptiness is tested only after text() succeeds, so a title of the wrong type is not also
    // called empty.
    if (r.text(*t, "/title", pack.title) && pack.title.empty())
      r.error("/title", "the title is empty");
  } else {
    r.error("/title", "a pack needs a \"title\"");
  }
  if (const JsonValue* a = root.find("author")) r.text(*a, "/author", pack.author);
  const JsonValue* levels = root.find("levels");
  if (!levels || !levels->isArray()) {
    r.error("/levels", "expected an array of the pack's scene files, in play order");
    return;
  }
  if (levels->size() == 0) r.error("/levels", "a pack needs at least one level");
  if (levels->size() > static_cast<std::size_t>(kMaxPackLevels))
    r.error("/levels", "more than " + std::to_string(kMaxPackLevels) +
                           " levels (the level data's loaders reach build index " +
                           std::to_string(kMaxPackLevels) + ")");
  Place at("/levels");
  // A refused entry is reported and left out, so positions in pack.levels can differ from the
  // manifest's; messages keep the manifest's index.
  for (std::size_t i = 0; i < levels->size(); ++i) {
    std::string file;
    if (!r.text((*levels)[i], at.index(i), file)) continue;
    if (!insidePack(file, pack.dir)) {
      r.error(at.index(i), "\"" + file + "\" lies outside the pack's folder");
      continue;
    }
    // Compares the last component only, so a file of that name in a sub-folder is refused too.
    if (fs::path(file).filename() == kPackManifest) {
      r.error(at.index(i), "the manifest is not a level");
      continue;
    }
    pack.levels.push_back(file);
  }
}

}  // namespace

LevelPack readPack(const Registry& registry, const fs::path& dir, const fs::path& prefabDir) {
  LevelPack pack;
  pack.dir = dir;
  pack.id = dir.filename().string();
  // A trailing slash leaves the filename empty: for "levels/first/" the parent path is
  // "levels/first" and the id becomes "first". A path ending in "/." goes the same way.
  if (pack.id.empty() || pack.id == ".") pack.id = dir.parent_path().filename().string();
  fs::path manifest = dir / kPackManifest;
  std::string text, why;
  if (!readInputFile(manifest, kMaxSceneBytes, text, why)) {
    pack.problems.push_back({manifest.string(), "", why, false});
    return pack;
  }
  JsonReader r(manifest.string());
  JsonDocument doc;
  if (r.parse(text, doc)) readManifest(pack, r, doc.root);
  // Reported through the reader, and before takeDiagnostics(), so that it is collected with the
  // manifest's own errors.
  if (!validUtf8(pack.id)) r.error("", "the pack's folder name is not UTF-8");
  for (auto& d : r.takeDiagnostics())
    if (!d.warning) pack.problems.push_back(std::move(d));
  // Level files are opened only once the manifest has passed.
  if (!pack.ok()) return pack;
  // Every level passes the checks the game's own levels pass; warnings (unset references) are
  // allowed there too.
  for (std::size_t i = 0; i < pack.levels.size(); ++i) {
    // levelFile() is given level numbers that start at 1, hence i + 1.
    SceneLoad load = loadSceneFile(registry, pack.levelFile(static_cast<int>(i + 1)), prefabDir);
    for (auto& d : load.diagnostics)
      if (!d.warning) pack.problems.push_back(std::move(d));
  }
  return pack;
}

std::vector<LevelPack> findPacks(const Registry& registry, const fs::path& folder,
                                 const fs::path& prefabDir) {
  std::vector<fs::path> dirs;
  std::error_code ec;
  // With an error_code these calls do not throw: a missing folder sets ec at once and the loop
  // ends with no packs.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) dirs.push_back(it->path());
  // Directory iteration has no set order; sorting makes the list the same on each run.
  std::sort(dirs.begin(), dirs.end());
  std::vector<LevelPack> packs;
  for (auto& d : dirs) packs.push_back(readPack(registry, d, prefabDir));
  return packs;
}

}  // namespace bc
