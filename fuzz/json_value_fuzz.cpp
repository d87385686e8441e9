// SPDX-License-Identifier: GPL-3.0-or-later
// The scene loader's own JSON reader against nlohmann's parser: whatever it accepts, nlohmann
// accepts as the same tree (kinds of number included), and it accepts no repeated key and nothing
// nested deeper than the limit. What it refuses nlohmann judges, so refusing more is allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/json_reader.h"
#include "engine/json_value.h"

namespace {

bool same(const bc::JsonValue& a, const bc::JsonValue& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.isArray()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  if (a.isObject()) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a.members()[i].key != b.members()[i].key ||
          !same(a.members()[i].value, b.members()[i].value))
        return false;
    return true;
  }
  return a == b;
}

// Counts the keys as written; nlohmann's tree keeps one member for a key given twice.
struct KeyCount : nlohmann::json_sax<nlohmann::json> {
  std::size_t keys = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override {
    ++keys;
    return true;
  }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bc::JsonDocument doc;
  if (!bc::parseJsonFast(text, bc::kMaxJsonDepth, doc)) return 0;
  std::size_t at = 0;
  if (!bc::depthWithin(text, bc::kMaxJsonDepth, at)) std::abort();
  nlohmann::json ref;
  try {
    ref = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    std::abort();
  }
  bc::JsonArena arena;
  if (!same(doc.root, bc::fromNlohmann(ref, arena))) std::abort();
  // Every object kept all its keys: none was given twice.
  std::size_t members = 0;
  auto count = [&](auto& self, const nlohmann::json& j) -> void {
    if (j.is_object()) members += j.size();
    if (j.is_structured())
      for (auto& v : j) self(self, v);
  };
  count(count, ref);
  KeyCount written;
  nlohmann::json::sax_parse(text, &written);
  if (members != written.keys) std::abort();
  return 0;
}
