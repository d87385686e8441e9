// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/record.h"

#include "engine/game.h"

namespace bc::core {

void seva(Game& game, int kayit) {
  int stored = game.getInt(kKeyReached, 0);
  if (kayit > stored) game.setInt(kKeyReached, kayit);
}

}  // namespace bc::core
