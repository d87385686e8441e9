// SPDX-License-Identifier: GPL-3.0-or-later
// Block orders of the goal floors that count each ball once: what the contact of ball k does with
// the count and the win test, written as in the member tables ("1-3 CT; 4-9 TC") and parsed at
// compile time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/roster.h"

namespace bc::core {

// What the block of ball k does with the count and the win test.
enum class Block : std::uint8_t {
  None,  // not counted
  CT,    // count, then test: the contact that completes the count wins at once
  TC,    // test, then count: the win waits for the per-frame test
  C,     // count only
};

struct BlockOrders {
  std::array<Block, kMaxBalls + 1> of{};  // of[k] for ball k
  bool ok = true;
};

// "1-3 CT; 4, 5 C": groups of ball numbers and ranges, each followed by its code. The result is
// not ok unless every ball 1..balls gets exactly one code.
constexpr BlockOrders parseBlocks(std::string_view text, int balls) {
  BlockOrders r;
  auto fail = [&r] {
    r.ok = false;
    return r;
  };
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  auto number = [](std::string_view s, bool& ok) {
    int v = 0;
    if (s.empty()) ok = false;
    for (char ch : s) {
      if (ch < '0' || ch > '9') ok = false;
      v = v * 10 + (ch - '0');
    }
    return v;
  };
  while (!text.empty()) {
    std::size_t semi = text.find(';');
    std::string_view group = trim(text.substr(0, semi));
    text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    std::size_t space = group.rfind(' ');
    if (space == std::string_view::npos) return fail();
    std::string_view code = group.substr(space + 1);
    Block b = code == "CT"   ? Block::CT
              : code == "TC" ? Block::TC
              : code == "C"  ? Block::C
                             : Block::None;
    if (b == Block::None) return fail();
    std::string_view list = group.substr(0, space);
    while (!list.empty()) {
      std::size_t comma = list.find(',');
      std::string_view item = trim(list.substr(0, comma));
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      std::size_t dash = item.find('-');
      int from = number(trim(item.substr(0, dash)), r.ok);
      int to = dash == std::string_view::npos ? from : number(trim(item.substr(dash + 1)), r.ok);
      if (!r.ok || from < 1 || to > balls || from > to) return fail();
      for (int k = from; k <= to; ++k) {
        if (r.of[k] != Block::None) return fail();
        r.of[k] = b;
      }
    }
  }
  for (int k = 1; k <= balls; ++k)
    if (r.of[k] == Block::None) r.ok = false;
  return r;
}

}  // namespace bc::core
