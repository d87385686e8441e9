// SPDX-License-Identifier: GPL-3.0-or-later
// Everything the games of one process share, named here and nowhere else: caches of what costs
// more to build than to keep and what every game would build alike. Each is safe to use from any
// thread, and none changes what a game does: a game plays byte for byte the same whether it finds
// them full or empty. Nothing else outlives the game that made it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace bc {

struct JsonDocument;
struct CollisionKit;

// A file as last read: the same file (device and inode) with the same size and times of last
// change, the inode's change time included. That one no program can set back, so an edit that
// keeps the size and the modification time still changes the stamp.
struct FileStamp {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified = 0, modifiedNs = 0, changed = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// Parsed prefab files by path (prefabs.cpp fills it): loads, the solver's thousands above all,
// read the same few prefabs again and again. A tree is handed out only while its file keeps the
// stamp it had when read, so a load never sees an older prefab than the one on disk.
class PrefabCache {
 public:
  std::shared_ptr<const JsonDocument> find(const std::string& file, const FileStamp& stamp) const;
  // File times tick coarsely (two seconds on some file systems), so a file changed within the
  // last two seconds is not kept: it could change again within the same tick, its stamp the same.
  void keep(const std::string& file, const FileStamp& stamp,
            std::shared_ptr<const JsonDocument> tree);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<FileStamp, std::shared_ptr<const JsonDocument>>> trees_;
};
PrefabCache& prefabCache();

// Bullet collision configurations with their dispatchers (physics.cpp): they cost more to build
// than a small world, so worlds take one and give it back empty (BulletShortcuts in physics.h).
class CollisionKitPool {
 public:
  CollisionKitPool();
  ~CollisionKitPool();
  // One whose pools hold `poolSize` manifolds and algorithms, kept or new.
  std::unique_ptr<CollisionKit> take(int poolSize);
  // Kept for the next world if it holds no manifold and the pool is not full; freed otherwise.
  void give(std::unique_ptr<CollisionKit> kit);

 private:
  static constexpr std::size_t kMaxFree = 64;
  std::mutex mutex_;
  std::vector<std::unique_ptr<CollisionKit>> free_;
};
CollisionKitPool& collisionKitPool();

}  // namespace bc
