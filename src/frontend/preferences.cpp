// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/preferences.h"

#include <algorithm>

#include "engine/store_sqlite.h"

namespace bc::frontend {
namespace {
namespace fs = std::filesystem;
// Loads, saves and relocates the preferences, each kept as an integer under its own key. Loading
// repairs what it reads, saving skips values already stored, and moving copies into a temporary
// database that is renamed once checked. A changed key string would make the saved value look
// missing.
constexpr const char* kVolume = "volume";
constexpr const char* kFullscreen = "fullscreen";
constexpr const char* kFrameCap = "frameCap";
constexpr const char* kStickSensitivity = "stickSensitivity";
}  // namespace

Preferences loadPreferences(Store& store) {
  Preferences d, p;
  p.volume = std::clamp(store.getInt(kVolume, d.volume), 0, 100);
  p.fullscreen = store.getInt(kFullscreen, d.fullscreen) != 0;
  p.frameCap =
      store.getInt(kFrameCap, static_cast<int>(d.frameCap)) == static_cast<int>(FrameCap::Unlimited)
          ? FrameCap::Unlimited
          : FrameCap::Display;
  int sens = std::clamp(store.getInt(kStickSensitivity, d.stickSensitivity), kStickSensitivityMin,
                        kStickSensitivityMax);
  // Rounds down to a whole step counted from the minimum: with a minimum of 50 and a step of 20,
  // 85 would become 70.
  p.stickSensitivity = sens - (sens - kStickSensitivityMin) % kStickSensitivityStep;
  return p;
}

void savePreferences(Store& store, const Preferences& p) {
  auto put = [&](const char* key, int v) {
    // The fallback is v itself, so without has() a missing key would look already saved.
    if (!store.has(key) || store.getInt(key, v) != v) store.setInt(key, v);
  };
  put(kVolume, p.volume);
  put(kFullscreen, p.fullscreen ? 1 : 0);
  put(kFrameCap, static_cast<int>(p.frameCap));
  put(kStickSensitivity, p.stickSensitivity);
}

fs::path movePreferences(const fs::path& from, const fs::path& to,
                         const std::function<void(const std::string&)>& log) {
  std::error_code ec;
  const fs::path old = from / kPreferencesFile, moved = to / kPreferencesFile;
  if (fs::equivalent(from, to, ec) || fs::exists(moved, ec) || !fs::exists(old, ec)) return to;
  const std::string partName = std::string(kPreferencesFile) + ".moving";
  const fs::path part = to / partName;
  // Leftovers of an interrupted move must not mix with the new copy.
  fs::remove(part, ec);
  fs::remove(fs::path(part) += "-journal", ec);
  bool failed = false;
  {
    // Both stores go out of scope before the rename below; a message from either counts as
    // failure.
    auto source = openStore(
        from, [&](const std::string& m) { log(m), failed = true; }, kPreferencesFile);
    auto target = openStore(
        to, [&](const std::string& m) { log(m), failed = true; }, partName);
    for (auto& [key, value] : source->all()) target->setInt(key, value);
    // Reads every value back. The fallback ~value differs from value whatever it is, so a key that
    // was not written is caught.
    for (auto& [key, value] : source->all())
      failed = failed || target->getInt(key, ~value) != value;
  }
  // A successful rename also clears ec, so errors left by earlier calls do not count below.
  if (!failed) fs::rename(part, moved, ec);
  if (failed || ec) {
    log("preferences could not be moved from " + from.string() + " to " + to.string() +
        "; they stay where they are");
    fs::remove(part, ec);
    fs::remove(fs::path(part) += "-journal", ec);
    return from;
  }
  fs::remove(fs::path(part) += "-journal", ec);
  fs::remove(old, ec);
  fs::remove(fs::path(old) += "-journal", ec);
  return to;
}

}  // namespace bc::frontend
