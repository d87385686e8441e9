// SPDX-License-Identifier: GPL-3.0-or-later
// The player's preferences for the window: sound volume, full screen, the frame cap and the
// controller's stick sensitivity. They are the platform's own, kept in a database of their own
// (DIR/preferences.sqlite, DIR being the configuration folder) apart from the game's stored
// settings, so no key of the game ("gelinenLevel", "tut") is ever near them and a headless run
// never sees them. Command-line options override them for one run without saving.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "engine/store.h"
#include "frontend/aim.h"
#include "frontend/pacing.h"

namespace bc::frontend {

constexpr const char* kPreferencesFile = "preferences.sqlite";

struct Preferences {
  int volume = 100;  // percent, 0..100, in steps the settings panel offers
  bool fullscreen = false;
  FrameCap frameCap = FrameCap::Display;
  int stickSensitivity = 100;  // percent, in the steps the settings panel offers (aim.h)

  bool operator==(const Preferences&) const = default;
};

constexpr int kVolumeStep = 10;

// Missing keys give the defaults; values out of range are brought into range.
Preferences loadPreferences(Store& store);
// Writes only what differs from what is stored.
void savePreferences(Store& store, const Preferences& p);

// Moves the preferences kept in `from` (where earlier versions kept them, beside the progress)
// into `to`, once: only when `to` has none yet. They are copied value by value into a new
// database that takes its name only when complete, and the old one is removed after that, so an
// interrupted move loses nothing and is done again next time. Returns the folder to read the
// preferences from: `to`, or `from` when the move failed (said through `log`).
std::filesystem::path movePreferences(const std::filesystem::path& from,
                                      const std::filesystem::path& to,
                                      const std::function<void(const std::string&)>& log);

}  // namespace bc::frontend
