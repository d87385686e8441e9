// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace bc::frontend {

// Deterministic 0..1 noise from an integer: the same clouds and confetti in every run.
inline float hash01(unsigned n) {
  n = (n << 13) ^ n;
  n = n * (n * n * 15731u + 789221u) + 1376312589u;
  return static_cast<float>(n & 0x7fffffffu) / static_cast<float>(0x7fffffff);
}

}  // namespace bc::frontend
