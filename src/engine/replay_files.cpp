// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/replay_files.h"

#include <cstdio>
#include <fstream>
#include <regex>

#include "engine/file_read.h"
#include "engine/output_file.h"

namespace bc {

namespace fs = std::filesystem;

namespace {
// Keeps finished attempts as files in one folder, at most a last and a best per level, and
// remembers the ball counts of the best ones. keep() clears out foreign files once, writes the
// attempt as the last and, if it beats the remembered count, also as the best. load() reads a file
// back and removes it if it does not parse or belongs to another level. The counts are read from
// the file headers on first need and then held in step by keep() and load().
constexpr int kLevels = 99;
const std::regex& keptName() {
  static const std::regex re(R"(([0-9]{2})-(last|best)\.replay)");
  return re;
}
}  // namespace

ReplayShelf::ReplayShelf(fs::path folder, std::function<void(const std::string&)> log)
    : folder_(std::move(folder)), log_(std::move(log)) {}

// Level 7 gives "07-best.replay". The form must stay in line with keptName(), or tidy() would
// remove the shelf's own files.
fs::path ReplayShelf::file(int level, Which which) const {
  char name[32];
  std::snprintf(name, sizeof name, "%02d-%s.replay", level, which == Which::Last ? "last" : "best");
  return folder_ / name;
}

bool ReplayShelf::has(int level, Which which) const {
  std::error_code ec;
  return fs::is_regular_file(file(level, which), ec);
}

void ReplayShelf::tidy() {
  if (tidied_) return;
  // Set before the work, so the folder is gone through at most once per shelf, even if it cannot
  // be read.
  tidied_ = true;
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) return;
  for (auto it = fs::directory_iterator(folder_, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::smatch m;
    // The whole name must match before the number is read, so stoi sees just two digits.
    // "00-last.replay" matches the pattern but is refused for its number.
    bool ours = std::regex_match(name, m, keptName()) && std::stoi(m[1].str()) >= 1;
    // Only regular files go; folders are left alone.
    if (!ours && it->is_regular_file(ec)) fs::remove(it->path(), ec);
  }
}

bool ReplayShelf::write(const fs::path& to, const std::string& text) {
  // Whole or not at all: written aside, then moved over the old file.
  fs::path part = to;
  // A leftover such as "07-last.replay.part" does not match keptName(), so a later shelf's tidy()
  // clears it away.
  part += ".part";
  OutputFile out;
  bool ok = out.open(part.string());
  if (ok) out.write(text);
  ok = ok && out.close();
  std::error_code ec;
  if (ok) fs::rename(part, to, ec);
  if (!ok || ec) {
    // If ok is still true here, the rename failed and ec holds the reason, so the message is built
    // before the removal reuses ec. The old file is still in place.
    log_("replay not kept: " + (ok ? to.string() + ": " + ec.message() : out.error()));
    fs::remove(part, ec);
    return false;
  }
  return true;
}

bool ReplayShelf::keep(const Replay& r) {
  int level = r.start.scene;
  // Scenes outside the levels are turned away without a log line.
  if (level < 1 || level > kLevels) return false;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) {
    log_("replay not kept: cannot make " + folder_.string() + ": " + ec.message());
    return false;
  }
  tidy();
  std::string text = replayText(r);
  bool ok = write(file(level, Which::Last), text);
  if (r.won) {
    const auto& best = bestBalls();
    auto it = best.find(level);
    // Strictly fewer, so with 12 kept another 12 changes nothing and 11 replaces it. The
    // remembered count changes only once the file is written.
    if (it == best.end() || r.balls < it->second) {
      if (write(file(level, Which::Best), text))
        best_[level] = r.balls;
      else
        ok = false;
    }
  }
  return ok;
}

std::optional<Replay> ReplayShelf::load(int level, Which which) {
  fs::path f = file(level, which);
  std::string text, why;
  // A file that cannot be read is left in place; only one that was read and refused is removed
  // below.
  if (!readInputFile(f, kMaxReplayBytes + 4096, text, why)) {
    log_("replay " + f.string() + " not read: " + why);
    return std::nullopt;
  }
  auto r = parseReplay(text, why);
  if (r && r->start.scene != level) why = "it is of scene " + std::to_string(r->start.scene);
  if (!r || r->start.scene != level) {
    log_("replay " + f.string() + " refused: " + why);
    std::error_code ec;
    fs::remove(f, ec);
    // The count must go with its file, or the next won attempt would be measured against a replay
    // that is gone.
    if (which == Which::Best) best_.erase(level);
    return std::nullopt;
  }
  return r;
}

const std::map<int, int>& ReplayShelf::bestBalls() {
  if (bestRead_) return best_;
  bestRead_ = true;
  for (int level = 1; level <= kLevels; ++level) {
    fs::path f = file(level, Which::Best);
    std::error_code ec;
    if (!fs::is_regular_file(f, ec)) continue;
    // The header alone: the first few lines say all the menu needs.
    std::ifstream in(f, std::ios::binary);
    std::string head(4096, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer is normal; cutting to the count read keeps the filler zeros
    // out of the parse. A file refused here is only logged, not removed.
    head.resize(static_cast<std::size_t>(in.gcount()));
    std::string why;
    auto r = parseReplayHeader(head, why);
    if (r && r->start.scene == level && r->won)
      best_[level] = r->balls;
    else
      log_("replay " + f.string() + " refused: " + (r ? "not a won attempt at this level" : why));
  }
  return best_;
}

}  // namespace bc
