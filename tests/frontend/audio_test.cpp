// SPDX-License-Identifier: GPL-3.0-or-later
// Sound: clip names stay inside the sounds folder, the game's clips exist and load, and a machine
// without an audio device plays silently after one log line.
#include "frontend/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/fixture.h"

namespace bc::frontend {
namespace {

TEST(Audio, ClipNamesAreConfinedToTheSoundsFolder) {
  struct Case {
    const char* clip;
    const char* file;
  };
  const Case cases[] = {
      {"knock", "knock.wav"},
      {"knock.wav", "knock.wav"},
      {"win_2", "win_2.wav"},
      {"../secret", ""},
      {"a/b", ""},
      {"/etc/passwd", ""},
      {".hidden", ""},
      {"", ""},
      {"a..b", ""},
      {"c:\\x", ""},
      {"knock wav", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(clipFileName(c.clip), c.file) << c.clip;
}

TEST(Audio, TheGameShipsItsClipsAsShortWavFiles) {
  std::filesystem::path dir = std::filesystem::path(test::assetsPath()) / "sounds";
  for (const char* clip : {"knock", "chime", "win", "click", "lose"}) {
    SDL_AudioSpec wav{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    std::string path = (dir / clipFileName(clip)).string();
    ASSERT_TRUE(SDL_LoadWAV(path.c_str(), &wav, &buf, &len)) << path << ": " << SDL_GetError();
    double seconds = double(len) / (wav.freq * wav.channels * (SDL_AUDIO_BITSIZE(wav.format) / 8));
    EXPECT_GT(seconds, 0.03) << clip;
    EXPECT_LT(seconds, 3.0) << clip;
    // Not silence.
    bool sound = false;
    for (Uint32 i = 0; i + 1 < len && !sound; i += 2)
      sound = std::abs(int16_t(buf[i] | buf[i + 1] << 8)) > 1000;
    EXPECT_TRUE(sound) << clip;
    SDL_FreeWAV(buf);
  }
}

// What the process writes to standard error while `f` runs.
template <class F>
std::string standardErrorOf(F f) {
  std::fflush(stderr);
  int saved = ::dup(2);
  FILE* sink = std::tmpfile();
  ::dup2(::fileno(sink), 2);
  f();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string out;
  std::rewind(sink);
  for (int c; (c = std::fgetc(sink)) != EOF;) out += char(c);
  std::fclose(sink);
  return out;
}

TEST(Audio, WithoutADeviceLogsOnceAndPlaysSilently) {
  struct Case {
    const char* driver;
    const char* device;  // ALSA, given a device it has not got, says so itself unless hushed
  };
  for (const Case& c : {Case{"no-such-driver", nullptr}, Case{"alsa", "ballchain-no-such-pcm"}}) {
    SCOPED_TRACE(c.driver);
    ::setenv("SDL_AUDIODRIVER", c.driver, 1);
    if (c.device) ::setenv("AUDIODEV", c.device, 1);
    std::vector<std::string> logs;
    std::string err = standardErrorOf([&] {
      Audio a(std::filesystem::path(test::assetsPath()) / "sounds", false,
              [&](const std::string& l) { logs.push_back(l); });
      EXPECT_FALSE(a.hasDevice());
      a.play("knock", 1);
      a.play("win", 1);
      a.play("../nothing", 1);
      EXPECT_EQ(a.plays(), 3);
    });
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("AUDIODEV");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("no audio device"), std::string::npos) << logs[0];
    EXPECT_EQ(err, "");
  }

  std::vector<std::string> logs;
  Audio muted(std::filesystem::path(test::assetsPath()) / "sounds", true,
              [&](const std::string& l) { logs.push_back(l); });
  muted.play("knock", 1);
  EXPECT_FALSE(muted.hasDevice());
  EXPECT_TRUE(logs.empty());
}

// On SDL's dummy device (a real mixer, no speakers): each play takes a channel at its volume, a
// crowd of plays keeps the newest, and a bad or missing clip logs once however often it is played.
TEST(Audio, PlaysMixEachClipAtItsVolume) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<std::string> logs;
  {
    Audio a(std::filesystem::path(test::assetsPath()) / "sounds", false,
            [&](const std::string& l) { logs.push_back(l); });
    ASSERT_TRUE(a.hasDevice()) << (logs.empty() ? "" : logs[0]);
    Mix_Pause(-1);  // nothing finishes while we look
    a.play("win", 0.5f);
    a.play("knock.wav", 2.0f);
    ASSERT_EQ(Mix_Playing(-1), 2);
    std::vector<int> volumes;
    for (int c = 0; c < Mix_AllocateChannels(-1); ++c)
      if (Mix_Playing(c)) volumes.push_back(Mix_Volume(c, -1));
    EXPECT_EQ(volumes, (std::vector<int>{MIX_MAX_VOLUME / 2, MIX_MAX_VOLUME}));
    for (int i = 0; i < 100; ++i) a.play(i % 2 ? "chime" : "click", 1);
    EXPECT_EQ(Mix_Playing(-1), 24);
    for (int i = 0; i < 3; ++i) {
      a.play("no-such-clip", 1);
      a.play("../escape", 1);
    }
    EXPECT_EQ(a.plays(), 108);
    Mix_Resume(-1);
  }
  ::unsetenv("SDL_AUDIODRIVER");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[0].find("no-such-clip.wav cannot be played"), std::string::npos) << logs[0];
  EXPECT_NE(logs[1].find("\"../escape\" is not a plain name"), std::string::npos) << logs[1];
}

}  // namespace
}  // namespace bc::frontend
