// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/quality.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace bc::frontend {

// Converts quality tiers to and from their names, picks a tier from the GL renderer's name and
// gives the drawing settings for it. Parsing compares against the names the reverse function
// returns, so the two cannot drift apart; the match is exact, and "Low" is refused.
std::optional<Quality> parseQuality(std::string_view s) {
  for (Quality q : {Quality::Auto, Quality::Low, Quality::High})
    if (s == qualityName(q)) return q;
  return std::nullopt;
}

const char* qualityName(Quality q) {
  switch (q) {
    case Quality::Low:
      return "low";
    case Quality::High:
      return "high";
    case Quality::Auto:
      break;
  }
  return "auto";
}

bool softwareRenderer(std::string_view glRenderer) {
  // Matched in lower case and anywhere in the string, since drivers add versions and other details
  // round the name.
  std::string name(glRenderer);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // SwiftShader: what Chromium draws WebGL with when it has no GPU.
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "swiftshader"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

Quality chooseQuality(Quality asked, std::string_view glRenderer) {
  if (asked != Quality::Auto) return asked;
  return softwareRenderer(glRenderer) ? Quality::Low : Quality::High;
}

Shading Shading::of(Quality q) {
  // Low alone turns things off; other tiers take the defaults declared in Shading.
  if (q != Quality::Low) return {};
  Shading s;
  s.shadowSize = 0;
  s.perPixelLight = false;
  s.skyPerPixel = false;
  s.multisampling = false;
  return s;
}

}  // namespace bc::frontend
