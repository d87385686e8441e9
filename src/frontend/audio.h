// Sound on SDL2 audio: the clips of assets/sounds/*.wav, mixed on SDL's audio thread.
// Contract: construct, play() and destroy on the game thread; the mixer state is shared with the
// audio callback under SDL's device lock. Without a device (or muted) everything is silent and
// play() only counts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
  bool hasDevice() const { return device_ != 0; }
  int plays() const { return plays_; }

 private:
  struct Voice {
    const std::vector<float>* samples;
    std::size_t at;
    float volume;
  };
  static void callback(void* self, std::uint8_t* stream, int len);
  void mix(float* out, int frames);
  const std::vector<float>* clip(const std::string& file);

  std::filesystem::path dir_;
  Log log_;
  std::uint32_t device_ = 0;
  int rate_ = 0, channels_ = 0;
  std::map<std::string, std::vector<float>> clips_;  // file name -> mono samples at device rate
  std::set<std::string> missing_;
  std::vector<Voice> voices_;  // touched under the device lock
  int plays_ = 0;
  float master_ = 1;
};

}  // namespace bc::frontend
