// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/level_pack.h"

namespace bc {

namespace fs = std::filesystem;

// Looks up a pack's level files by 1-based number and sums up its problems in one line.
fs::path LevelPack::levelFile(int n) const {
  if (n < 1 || n > static_cast<int>(levels.size())) return {};
  return dir / levels[static_cast<std::size_t>(n - 1)];
}

std::string LevelPack::error() const {
  if (problems.empty()) return {};
  std::string out = problems.front().str();
  // Three problems read as the first one's text plus " (and 2 more problems)".
  if (problems.size() > 1)
    out += " (and " + std::to_string(problems.size() - 1) + " more problem" +
           (problems.size() > 2 ? "s" : "") + ")";
  return out;
}

}  // namespace bc
