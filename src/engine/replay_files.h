// SPDX-License-Identifier: GPL-3.0-or-later
// The replays kept in the data folder, under replays/: of each level the last attempt
// (NN-last.replay) and the best won one (NN-best.replay, the fewest balls; the earlier of two
// alike). At most two files a level: a newer attempt replaces the older file, and anything else
// found in the folder (a write cut short, a file of another level number) is removed. A file that
// is damaged or not a replay is refused with a log line and removed.
// Game thread only; one shelf per data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/replay.h"

namespace bc {

class ReplayShelf {
 public:
  enum class Which { Last, Best };

  ReplayShelf(std::filesystem::path folder, std::function<void(const std::string&)> log);

  // Keeps a finished attempt at a level (1..99): as the last, and as the best if it is won with
  // fewer balls than the best kept. False (and a log line) when it could not be written.
  bool keep(const Replay& r);
  std::optional<Replay> load(int level, Which which);
  bool has(int level, Which which) const;
  // The balls of each level's best won attempt.
  const std::map<int, int>& bestBalls();

  std::filesystem::path file(int level, Which which) const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  bool write(const std::filesystem::path& to, const std::string& text);
  void tidy();

  std::filesystem::path folder_;
  std::function<void(const std::string&)> log_;
  std::map<int, int> best_;
  bool bestRead_ = false, tidied_ = false;
};

}  // namespace bc
