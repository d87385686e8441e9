// The window's preferences: defaults when missing, brought into range when damaged, and only
// what changed is written.
#include "frontend/preferences.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace bc::frontend
