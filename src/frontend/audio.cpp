#include "frontend/audio.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace bc::frontend {
namespace {
constexpr std::size_t kMaxVoices = 24;
}

std::string clipFileName(std::string_view clip) {
  if (clip.empty() || clip.size() > 64) return {};
  for (char c : clip)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.'))
      return {};
  if (clip.front() == '.' || clip.find("..") != std::string_view::npos) return {};
  std::string f(clip);
  if (f.size() < 4 || f.compare(f.size() - 4, 4, ".wav") != 0) f += ".wav";
  return f;
}

Audio::Audio(const std::filesystem::path& soundsDir, bool mute, Log log)
    : dir_(soundsDir), log_(std::move(log)) {
  if (mute) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_(std::string("no audio device (") + SDL_GetError() + "); playing without sound");
    return;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &Audio::callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) {
    log_(std::string("no audio device (") + SDL_GetError() + "); playing without sound");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  rate_ = have.freq;
  channels_ = have.channels;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir_, ec))
    if (e.path().extension() == ".wav") clip(e.path().filename().string());
  SDL_PauseAudioDevice(device_, 0);
}

Audio::~Audio() {
  if (!device_) return;
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const std::vector<float>* Audio::clip(const std::string& file) {
  auto it = clips_.find(file);
  if (it != clips_.end()) return &it->second;
  if (missing_.count(file)) return nullptr;
  SDL_AudioSpec wav{};
  Uint8* buf = nullptr;
  Uint32 len = 0;
  std::string path = (dir_ / file).string();
  if (!SDL_LoadWAV(path.c_str(), &wav, &buf, &len)) {
    missing_.insert(file);
    log_("sound clip " + path + " cannot be read: " + SDL_GetError());
    return nullptr;
  }
  SDL_AudioCVT cvt;
  std::vector<float> mono;
  if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, 1, rate_) >= 0) {
    std::vector<Uint8> work(static_cast<std::size_t>(len) * std::max(1, cvt.len_mult));
    std::memcpy(work.data(), buf, len);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(len);
    if (SDL_ConvertAudio(&cvt) == 0) {
      mono.resize(static_cast<std::size_t>(cvt.len_cvt) / sizeof(float));
      std::memcpy(mono.data(), work.data(), mono.size() * sizeof(float));
    }
  }
  SDL_FreeWAV(buf);
  if (mono.empty()) {
    missing_.insert(file);
    log_("sound clip " + path + " has a format that cannot be played");
    return nullptr;
  }
  return &clips_.emplace(file, std::move(mono)).first->second;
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
  const std::vector<float>* samples = clip(file);
  if (!samples) return;
  SDL_LockAudioDevice(device_);
  if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());  // the oldest gives way
  voices_.push_back({samples, 0, std::clamp(volume, 0.0f, 1.0f) * master_});
  SDL_UnlockAudioDevice(device_);
}

void Audio::callback(void* self, std::uint8_t* stream, int len) {
  auto* a = static_cast<Audio*>(self);
  a->mix(reinterpret_cast<float*>(stream), len / static_cast<int>(sizeof(float)) / a->channels_);
}

void Audio::mix(float* out, int frames) {
  std::fill(out, out + static_cast<std::size_t>(frames) * channels_, 0.0f);
  for (Voice& v : voices_) {
    const auto& s = *v.samples;
    int n = static_cast<int>(std::min<std::size_t>(frames, s.size() - v.at));
    for (int i = 0; i < n; ++i) {
      float x = s[v.at + i] * v.volume;
      for (int c = 0; c < channels_; ++c) out[i * channels_ + c] += x;
    }
    v.at += static_cast<std::size_t>(n);
  }
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(),
                               [](const Voice& v) { return v.at >= v.samples->size(); }),
                voices_.end());
  // Several clips at once must clip, not wrap around.
  for (int i = 0; i < frames * channels_; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace bc::frontend
