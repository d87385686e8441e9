// Strict JSON for level data. Malformed text and numbers out of range are placed by line:column,
// bracket nesting is bounded before parsing, and a key given twice in one object is an error
// placed by its JSON pointer: silently keeping the last would hide a mistake in the level.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace bc {

struct JsonProblem {
  std::string where;  // line:column, or a JSON pointer for a repeated key
  std::string message;
};

std::optional<nlohmann::json> parseStrictJson(std::string_view text, int maxDepth,
                                              JsonProblem& problem);

// "line:column" of a byte offset, both from 1.
std::string lineColumn(std::string_view text, std::size_t byte);
// One JSON pointer segment ('~' and '/' escaped).
std::string escapePointer(const std::string& key);

}  // namespace bc
