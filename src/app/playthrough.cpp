// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/playthrough.h"

#include <chrono>

namespace bc {

GameOptions gameOptions(const SolveOptions& opt) {
  GameOptions go;
  go.screenWidth = opt.screenWidth;
  go.screenHeight = opt.screenHeight;
  return go;
}

// Folds the bytes in one at a time, XOR before multiply, wrapping modulo 2^64. Iterating as
// unsigned char keeps bytes above 127 from being sign-extended into the high bits.
std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Expects `shots` to be non-empty and `p` already past ready() and waitTo() for the last shot,
// since fire() itself waits for nothing.
Simulation playLast(Playthrough& p, const std::vector<Shot>& shots) {
  const double t0 = secondsNow();
  p.fire(shots.back());
  Simulation s = p.finish(shots);
  s.playSeconds = secondsNow() - t0;
  return s;
}

Simulation simulate(const Registry& registry, const SceneDesc& scene,
                    const std::vector<Shot>& shots, const SolveOptions& opt) {
  const double t0 = secondsNow();
  Playthrough p(registry, scene, opt);
  // The result can be ignored: finish() also scores a play cut short or a scene that failed to
  // load.
  p.play(shots);
  Simulation s = p.finish(shots);
  s.playSeconds = secondsNow() - t0;
  return s;
}

}  // namespace bc
