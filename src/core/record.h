// SPDX-License-Identifier: GPL-3.0-or-later
// The record rule shared by every goal floor: the highest level reached only ever grows.
#pragma once

namespace bc {
class Game;
}

namespace bc::core {

constexpr const char* kKeyReached = "gelinenLevel";
constexpr const char* kKeyResume = "tut";

// Reads "gelinenLevel" (missing: 0) and writes `kayit` only when it is greater, also than what
// another game on the same data folder has stored meanwhile.
void seva(Game& game, int kayit);

}  // namespace bc::core
