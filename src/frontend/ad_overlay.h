// SPDX-License-Identifier: GPL-3.0-or-later
// The advert on screen, drawn full screen over the standing game: an interstitial card whose close
// button appears after the SDK's delay, or a rewarded advert counting down to its reward, with a
// close button all along (closing early earns nothing).
// Contract: game thread only, inside the interface's ImGui frame (Ui::setOverlay); a tap on the
// close button tells the SDK, which raises the closed event at the next frame boundary.
#pragma once

#include "frontend/view.h"

namespace bc::adsdk {
class Sdk;
}

namespace bc::frontend {

class AdOverlay {
 public:
  explicit AdOverlay(adsdk::Sdk& sdk) : sdk_(sdk) {}
  // An advert covers the game.
  bool up() const;
  // Draws the advert, if one is up, in drawable pixels; true when its close button was tapped.
  bool draw(const PointerMap& map, int drawableW, int drawableH);

 private:
  adsdk::Sdk& sdk_;
};

}  // namespace bc::frontend
