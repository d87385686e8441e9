// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/roster.h"

#include "engine/game.h"

namespace bc::core {

RosterSymbols::RosterSymbols(Game& game) {
  // The names are 0-based and the symbols 1-based: ball 6 takes the name at index 5. ball[0] stays
  // zero.
  for (int k = 1; k <= kMaxBalls; ++k) ball[k] = game.intern(kBallNames[k - 1]);
  extra = game.intern(kExtraBall);
  tagBall = game.intern(kTagBall);
  tagGround = game.intern(kTagGround);
  tagRest = game.intern(kTagRest);
}

}  // namespace bc::core
