// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace bc::frontend {
namespace {
// Clips heard at once; a new one beyond these stops the oldest.
constexpr int kMaxVoices = 24;

extern "C" void ignoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA writes its own lines to standard error before SDL gives up on it,
// where the game says it in one. SDL loads ALSA at run time, so the game looks it up the same way
// and needs it neither to build nor to run; the library stays loaded, as SDL keeps it.
void quietAlsa() {
  static const bool done = [] {
#ifndef __linux__
    return false;  // ALSA is Linux's
#endif
    void* lib = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    auto setHandler = reinterpret_cast<int (*)(Handler)>(::dlsym(lib, "snd_lib_error_set_handler"));
    return setHandler && setHandler(ignoreAlsa) == 0;
  }();
  (void)done;
}
}  // namespace

std::string clipFileName(std::string_view clip) {
  if (clip.empty() || clip.size() > 64) return {};
  // Path separators fail this test. The cast matters because isalnum is undefined for negative
  // char values.
  for (char c : clip)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
      return {};
  if (clip.front() == '.' || clip.find("..") != std::string_view::npos) return {};
  std::string f(clip);
  // The length test comes first so that the subtraction cannot wrap. "knock" becomes "knock.wav",
  // and "knock.ogg" becomes "knock.ogg.wav".
  if (f.size() < 4 || f.compare(f.size() - 4, 4, ".wav") != 0) f += ".wav";
  return f;
}

void Audio::ChunkFree::operator()(Mix_Chunk* c) const {
  Mix_FreeChunk(c);
}

Audio::Audio(const std::filesystem::path& soundsDir, bool mute, Log log)
    : dir_(soundsDir), log_(std::move(log)) {
  if (mute) return;
  quietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_(std::string("no audio device (") + SDL_GetError() + "); playing without sound");
    return;
  }
  if (Mix_OpenAudioDevice(44100, AUDIO_F32SYS, 2, 512, nullptr,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) !=
      0) {
    log_(std::string("no audio device (") + Mix_GetError() + "); playing without sound");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  device_ = true;
  Mix_AllocateChannels(kMaxVoices);
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir_, ec))
    if (e.path().extension() == ".wav") clip(e.path().filename().string());
}

Audio::~Audio() {
  if (!device_) return;
  // The order matters: channels stop before their samples are freed, and the samples are freed
  // while the mixer is still open.
  Mix_HaltChannel(-1);
  clips_.clear();
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The returned pointer is borrowed: the map owns the clip until the destructor clears it.
Mix_Chunk* Audio::clip(const std::string& file) {
  auto it = clips_.find(file);
  if (it != clips_.end()) return it->second.get();
  if (missing_.count(file)) return nullptr;
  std::string path = (dir_ / file).string();
  Mix_Chunk* c = Mix_LoadWAV(path.c_str());
  if (!c) {
    missing_.insert(file);
    log_("sound clip " + path + " cannot be played: " + Mix_GetError());
    return nullptr;
  }
  return clips_.emplace(file, std::unique_ptr<Mix_Chunk, ChunkFree>(c)).first->second.get();
}

void Audio::play(std::string_view name, float volume) {
  ++plays_;
  if (!device_) return;
  std::string file = clipFileName(name);
  if (file.empty()) {
    if (missing_.insert(std::string(name)).second)
      log_("sound clip \"" + std::string(name) + "\" is not a plain name in assets/sounds");
    return;
  }
  Mix_Chunk* samples = clip(file);
  if (!samples) return;
  // A free channel, or the oldest one gives way; its volume is set before it starts.
  int channel = 0;
  while (channel < kMaxVoices && Mix_Playing(channel)) ++channel;
  if (channel == kMaxVoices) {
    // Mix_GroupOldest gives -1 if the channels have all finished since the scan, and channel 0 is
    // then used.
    channel = std::max(0, Mix_GroupOldest(-1));
    Mix_HaltChannel(channel);
  }
  // The clamp also keeps out negative values, which Mix_Volume takes as a query. Volume 0.5 at
  // master 0.5 gives 32 of 128.
  Mix_Volume(channel, static_cast<int>(
                          std::lround(std::clamp(volume, 0.0f, 1.0f) * master_ * MIX_MAX_VOLUME)));
  Mix_PlayChannel(channel, samples, 0);
}

}  // namespace bc::frontend
