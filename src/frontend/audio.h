// SPDX-License-Identifier: GPL-3.0-or-later
// Sound through SDL2_mixer: the clips of assets/sounds/*.wav, each play on its own mixer channel.
// Contract: construct, play() and destroy on the game thread; one Audio at a time owns the mixer.
// Without a device (or muted) everything is silent and play() only counts.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

struct Mix_Chunk;

namespace bc::frontend {

// A clip name as the level data gives it ("knock" or "knock.wav") -> its file name, or empty when
// the name would leave the sounds folder or is not a plain name.
std::string clipFileName(std::string_view clip);

class Audio {
 public:
  using Log = std::function<void(const std::string&)>;
  // Loads every clip of `soundsDir` and opens the default device, unless muted. No device: one
  // log line, silent play.
  Audio(const std::filesystem::path& soundsDir, bool mute, Log log);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  // Starts `clip` at `volume` (0..1) times the master volume. An unknown clip logs once.
  void play(std::string_view clip, float volume);
  // The player's volume (0..1) for every clip started from now on.
  void setMasterVolume(float v) { master_ = v < 0 ? 0 : v > 1 ? 1 : v; }
  float masterVolume() const { return master_; }
  bool hasDevice() const { return device_; }
  int plays() const { return plays_; }

 private:
  struct ChunkFree {
    void operator()(Mix_Chunk* c) const;
  };
  Mix_Chunk* clip(const std::string& file);

  std::filesystem::path dir_;
  Log log_;
  bool device_ = false;
  std::map<std::string, std::unique_ptr<Mix_Chunk, ChunkFree>> clips_;  // by file name
  std::set<std::string> missing_;
  int plays_ = 0;
  float master_ = 1;
};

}  // namespace bc::frontend
