// SPDX-License-Identifier: GPL-3.0-or-later
// How much the renderer spends on a frame. A software rasteriser (Mesa's llvmpipe, softpipe,
// swrast) runs every fragment on the CPU, where the full look cannot keep 60 frames a second at a
// phone-sized view; it gets the low tier, a GPU the high one, unless the player names a tier.
#pragma once

#include <optional>
#include <string_view>

namespace bc::frontend {

enum class Quality { Auto, Low, High };

// "auto", "low" or "high"; nothing for anything else.
std::optional<Quality> parseQuality(std::string_view s);
const char* qualityName(Quality q);

// Whether GL_RENDERER names a rasteriser that runs on the CPU.
bool softwareRenderer(std::string_view glRenderer);

// The tier to draw with: the one asked for, or for Auto the one that suits the renderer. Never
// Auto.
Quality chooseQuality(Quality asked, std::string_view glRenderer);

// What a tier draws.
struct Shading {
  // Texels a side of the sun's shadow map; 0 for none. On software GL the shadow pass costs more
  // than its pixels: the rasteriser must finish it before the view that reads it can start.
  int shadowSize = 1024;
  // Shapes lit at every pixel, with the sun's highlight and a rim; else at their corners.
  bool perPixelLight = true;
  bool skyPerPixel = true;  // the sky's gradient and the sun's disc worked out for every pixel
  bool multisampling = true;

  static Shading of(Quality q);
};

}  // namespace bc::frontend
