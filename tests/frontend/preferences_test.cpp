// SPDX-License-Identifier: GPL-3.0-or-later
// The window's preferences: defaults when missing, brought into range when damaged, and only
// what changed is written.
#include "frontend/preferences.h"

#include <gtest/gtest.h>

#include "engine/store_sqlite.h"
#include "support/temp_dir.h"

namespace bc::frontend {
namespace {

TEST(Preferences, StoredValuesAreReadIntoRange) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, int>> stored;
    Preferences want;
  };
  Preferences d;
  const Case cases[] = {
      {"nothing stored: the defaults", {}, d},
      {"as stored",
       {{"volume", 40}, {"fullscreen", 1}, {"frameCap", 1}},
       {40, true, FrameCap::Unlimited}},
      {"too loud", {{"volume", 250}}, {100, false, FrameCap::Display}},
      {"below silence", {{"volume", -5}}, {0, false, FrameCap::Display}},
      {"an unknown cap is the display's", {{"frameCap", 7}}, d},
      {"any other number is on", {{"fullscreen", 2}}, {100, true, FrameCap::Display}},
      {"stick sensitivity as stored",
       {{"stickSensitivity", 150}},
       {100, false, FrameCap::Display, 150}},
      {"stick sensitivity between steps goes down to one",
       {{"stickSensitivity", 140}},
       {100, false, FrameCap::Display, 125}},
      {"stick sensitivity beyond the range",
       {{"stickSensitivity", 900}},
       {100, false, FrameCap::Display, 200}},
      {"stick sensitivity below it",
       {{"stickSensitivity", 0}},
       {100, false, FrameCap::Display, 25}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore s;
    for (auto& [k, v] : c.stored) s.setInt(k, v);
    EXPECT_EQ(loadPreferences(s), c.want);
  }
}

TEST(Preferences, SavingWritesWhatChangedAndReadsBack) {
  MemoryStore s;
  Preferences p;
  p.volume = 70;
  savePreferences(s, p);
  EXPECT_EQ(s.writes, 4);  // a first save writes every key
  EXPECT_EQ(loadPreferences(s), p);
  savePreferences(s, p);
  EXPECT_EQ(s.writes, 4);
  p.frameCap = FrameCap::Unlimited;
  savePreferences(s, p);
  EXPECT_EQ(s.writes, 5);
  EXPECT_EQ(loadPreferences(s), p);
  // None of the game's keys.
  for (auto& [key, value] : s.all()) EXPECT_NE(key, "gelinenLevel");
}

// Earlier versions kept the preferences beside the progress; they move to the configuration
// folder once, whole, and never over preferences already there.
TEST(Preferences, MoveOnceFromBesideTheProgressWithoutLoss) {
  namespace fs = std::filesystem;
  auto write = [](const fs::path& dir, const char* file, int volume) {
    openStore(dir, {}, file)->setInt("volume", volume);
  };
  auto volume = [](const fs::path& dir) {
    return openStore(dir, {}, kPreferencesFile)->getInt("volume", -1);
  };
  struct Case {
    const char* what;
    int oldVolume, newVolume;  // -1: no such file
    bool leftover;             // a move cut short before it took its name
    bool unwritable;           // the configuration folder cannot be made
    int read;                  // the volume read from the folder returned
    bool oldKept;
  };
  const Case cases[] = {
      {"moved", 30, -1, false, false, 30, false},
      {"nothing to move", -1, -1, false, false, -1, false},
      {"already moved: the new ones win, the old are left", 30, 80, false, false, 80, true},
      {"an interrupted move is done again", 30, -1, true, false, 30, false},
      {"no configuration folder: read where they are", 30, -1, false, true, 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    fs::path from = tmp / "data", to = tmp / "config" / "ballchain";
    if (c.oldVolume >= 0) write(from, kPreferencesFile, c.oldVolume);
    if (c.newVolume >= 0) write(to, kPreferencesFile, c.newVolume);
    if (c.leftover) write(to, "preferences.sqlite.moving", 55);
    if (c.unwritable) test::writeBytes(tmp / "config", "a file where the folder should be");
    std::vector<std::string> logs;
    fs::path dir = movePreferences(from, to, [&](const std::string& l) { logs.push_back(l); });
    EXPECT_EQ(dir, c.unwritable ? from : to);
    EXPECT_EQ(logs.empty(), !c.unwritable) << (logs.empty() ? "" : logs[0]);
    EXPECT_EQ(fs::exists(from / kPreferencesFile), c.oldKept);
    EXPECT_FALSE(fs::exists(from / "preferences.sqlite-journal") && !c.oldKept);
    EXPECT_FALSE(fs::exists(to / "preferences.sqlite.moving"));
    if (c.read >= 0) {
      EXPECT_EQ(volume(dir), c.read);
    }
    if (!c.unwritable && c.oldVolume < 0) {
      EXPECT_FALSE(fs::exists(to / kPreferencesFile));
    }
    // Moved once: a second call finds them in place.
    if (!c.unwritable) {
      EXPECT_EQ(movePreferences(from, to, [](const std::string&) {}), to);
      if (c.read >= 0) {
        EXPECT_EQ(volume(to), c.read);
      }
    }
  }
}

}  // namespace
}  // namespace bc::frontend
