// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/shared.h"

#include <time.h>

namespace bc {

// Holds the process-wide instances and the prefab cache's lookup, where an entry with another
// stamp counts as a miss and stays until keep() replaces it.
std::shared_ptr<const JsonDocument> PrefabCache::find(const std::string& file,
                                                      const FileStamp& stamp) const {
  std::lock_guard lock(mutex_);
  auto it = trees_.find(file);
  if (it == trees_.end() || !(it->second.first == stamp)) return {};
  return it->second.second;
}

void PrefabCache::keep(const std::string& file, const FileStamp& stamp,
                       std::shared_ptr<const JsonDocument> tree) {
  struct ::timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // With the clock at 100, a file changed at 99 is skipped and one changed at 98 is kept.
  if (stamp.changed > std::int64_t(now.tv_sec) - 2) return;
  std::lock_guard lock(mutex_);
  trees_[file] = {stamp, std::move(tree)};
}

PrefabCache& prefabCache() {
  // Built on the first call; the language makes that initialization thread-safe.
  static PrefabCache cache;
  return cache;
}

CollisionKitPool& collisionKitPool() {
  static CollisionKitPool pool;
  return pool;
}

}  // namespace bc
