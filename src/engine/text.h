// SPDX-License-Identifier: GPL-3.0-or-later
// Small text helpers shared by the parsers of the command line, scripts and references.
#pragma once

#include <string_view>
#include <vector>

namespace bc {

// Every piece between separators, empty ones included ("a,,b," gives "a", "", "b", "").
inline std::vector<std::string_view> splitOn(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(sep, start);
    pieces.push_back(
        text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

}  // namespace bc
