// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/record.h"

#include "engine/game.h"

namespace bc::core {

void seva(Game& game, int kayit) {
  // Called every frame after a win: the copy in memory answers most calls, and a raise past it
  // is decided by the store against what is on disk now.
  if (kayit > game.getInt(kKeyReached, 0)) game.raiseInt(kKeyReached, kayit);
}

}  // namespace bc::core
