// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/summary.h"

#include <algorithm>
#include <string>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::progress {

// Fills each label once at start from the stored record or the shot count, skipping one that is
// unset or has no text.
void Ozet::start() {
  int record = game().getInt("gelinenLevel", 1);
  // With sonLevel 63, record 5 shows 5 and record 64 is held at 63; sonLevel must be at least 1
  // for valid clamp bounds.
  int won = std::clamp(record - 1, 0, sonLevel - 1) + 1;
  if (isSet(kazanilan, "kazanilan") && kazanilan->label)
    kazanilan->label->text = std::to_string(won) + " / " + std::to_string(sonLevel);
  if (isSet(atilan, "atilan") && atilan->label)
    atilan->label->text = std::to_string(game().shotsTaken());
}

void registerSummary(Registry& registry) {
  registry.add<Ozet>("ozet")
      .field("kazanilan", &Ozet::kazanilan, Needs::Label)
      .field("atilan", &Ozet::atilan, Needs::Label)
      .field("sonLevel", &Ozet::sonLevel);
}

}  // namespace bc::progress
