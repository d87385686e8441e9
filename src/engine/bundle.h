// SPDX-License-Identifier: GPL-3.0-or-later
// Asset bundles: zip archives of game files (the sounds) opened from the streaming-assets folder.
//
// A bundle is a zip archive, read and written through libzip, whose entry "bundle.json" names the
// bundle and lists every other file entry:
//   {"bundle": "bundlebuilder", "files": ["sounds/win.wav", ...]}
// Any zip that zip tools accept will do (data descriptors, zip64 records, directory entries,
// comments). Opening checks the whole archive before handing out a handle: its structure and
// local headers (libzip), entry names (relative, no ".."), the total uncompressed size against
// kMaxBundleBytes, every entry's size and CRC-32, and the manifest. Anything else - a missing,
// empty, truncated or altered file - opens nothing. Nothing here throws or aborts on bad input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/limits.h"

namespace bc {

constexpr const char* kBundleManifest = "bundle.json";

struct BundleEntry {
  std::string name;
  std::uint32_t size = 0;  // uncompressed bytes
  std::uint32_t crc = 0;
};

class AssetBundle {
 public:
  // The checked bundle, or null with the reason in `why`.
  static std::unique_ptr<AssetBundle> loadFromFile(const std::filesystem::path& file,
                                                   std::string* why = nullptr);

  const std::string& name() const { return name_; }
  const std::filesystem::path& file() const { return file_; }
  // Every entry but the manifest, in archive order.
  const std::vector<BundleEntry>& entries() const { return entries_; }

  // Releases the bundle. With `unloadAllLoadedObjects` false, what was loaded from it stays (the
  // game loads nothing from bundles yet, so both forms only close it).
  void unload(bool unloadAllLoadedObjects);
  bool loaded() const { return loaded_; }

 private:
  std::filesystem::path file_;
  std::string name_;
  std::vector<BundleEntry> entries_;
  bool loaded_ = true;
};

struct BundleFile {
  std::string name;  // path inside the bundle, '/' separated
  std::string data;
};

// Writes a bundle named `name` holding `files` (plus its manifest), atomically: a reader sees the
// old file or the whole new one. Entries are deflated where that makes them smaller, if asked.
bool writeBundle(const std::filesystem::path& out, const std::string& name,
                 const std::vector<BundleFile>& files, bool deflate, std::string& why);

}  // namespace bc
