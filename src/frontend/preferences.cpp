#include "frontend/preferences.h"

#include <algorithm>

namespace bc::frontend {
namespace {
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
  p.stickSensitivity = sens - (sens - kStickSensitivityMin) % kStickSensitivityStep;
  return p;
}

void savePreferences(Store& store, const Preferences& p) {
  auto put = [&](const char* key, int v) {
    if (!store.has(key) || store.getInt(key, v) != v) store.setInt(key, v);
  };
  put(kVolume, p.volume);
  put(kFullscreen, p.fullscreen ? 1 : 0);
  put(kFrameCap, static_cast<int>(p.frameCap));
  put(kStickSensitivity, p.stickSensitivity);
}

}  // namespace bc::frontend
