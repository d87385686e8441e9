// SPDX-License-Identifier: GPL-3.0-or-later
// The advert events a test world recorded, as values.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/events.h"
#include "support/fixture.h"

namespace bc::test {

// Every `ad` event with the frame it was recorded in.
inline std::vector<std::pair<const GameEvent*, const event::Ad*>> adEvents(const World& w) {
  std::vector<std::pair<const GameEvent*, const event::Ad*>> out;
  for (auto& e : w.recorded)
    if (auto* ad = e.as<event::Ad>()) out.emplace_back(&e, ad);
  return out;
}

inline std::vector<std::string> adWhats(const World& w) {
  std::vector<std::string> out;
  for (auto& [e, ad] : adEvents(w)) out.push_back(ad->what);
  return out;
}

inline int adCount(const World& w, std::string_view what) {
  auto whats = adWhats(w);
  return static_cast<int>(std::count(whats.begin(), whats.end(), what));
}

}  // namespace bc::test
