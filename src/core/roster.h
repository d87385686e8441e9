// SPDX-License-Identifier: GPL-3.0-or-later
// The ball roster and the tags that game code recognises. Names are compared exactly, byte for
// byte: "altıtop" (dotless ı) is ball 6, "altitop" is nothing.
#pragma once

#include <array>
#include <string_view>

#include "engine/object.h"

namespace bc {
class Game;
}

namespace bc::core {

constexpr int kMaxBalls = 20;

// Index k-1 holds the object name of ball k.
constexpr std::array<std::string_view, kMaxBalls> kBallNames = {
    "birincitop", "ikincitop", "ucuncutop", "dorttop",    "bestop",     "altıtop", "yeditop",
    "sekiztop",   "dokuztop",  "ontop",     "onbirtop",   "onikitop",   "onuctop", "ondorttop",
    "onbestop",   "onaltıtop", "onyeditop", "onsekiztop", "ondokuztop", "yirmitop"};

// What a field that must name one of them asks for, in a load's warning.
constexpr const char* kRosterBall = "a ball of the roster";

constexpr std::string_view kExtraBall = "artibir";
// The same for a field that must name the extra ball.
constexpr std::array<std::string_view, 1> kExtraBallNames = {kExtraBall};
constexpr const char* kTheExtraBall = "the extra ball";
constexpr std::string_view kTagBall = "toplar";
constexpr std::string_view kTagGround = "yer";
constexpr std::string_view kTagRest = "ssss";

// Name of ball k (1-based); empty outside 1..20.
constexpr std::string_view ballName(int k) {
  return k >= 1 && k <= kMaxBalls ? kBallNames[k - 1] : std::string_view{};
}

// Ordinal of the ball with this exact name, 0 for anything else (the extra ball included).
constexpr int ballOrdinal(std::string_view name) {
  for (int k = 0; k < kMaxBalls; ++k)
    if (kBallNames[k] == name) return k + 1;
  return 0;
}

// The roster interned in one game, for integer compares in contact hooks.
struct RosterSymbols {
  explicit RosterSymbols(Game& game);
  Symbol ball[kMaxBalls + 1]{};  // ball[k] for k = 1..20
  Symbol extra = 0, tagBall = 0, tagGround = 0, tagRest = 0;

  int ordinal(const Object& o) const {
    for (int k = 1; k <= kMaxBalls; ++k)
      if (o.nameSym() == ball[k]) return k;
    return 0;
  }
  bool isBall(const Object& o, int k) const { return o.nameSym() == ball[k]; }
};

}  // namespace bc::core
