// SPDX-License-Identifier: GPL-3.0-or-later
// The scene loader's JSON reading: the tree it builds and what it refuses.
#include "engine/json_reader.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/limits.h"

namespace bc {
namespace {

// Integers are one kind to the tree's users, whether held signed or not ("-0" is 0).
JsonValue::Type kind(const JsonValue& v) {
  return v.isInteger() ? JsonValue::Type::Int : v.type();
}

// Same kinds and values all the way down, keys in the same order.
bool sameTree(const JsonValue& a, const JsonValue& b) {
  if (kind(a) != kind(b) || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.items().size(); ++i)
    if (!sameTree(a[i], b[i])) return false;
  for (std::size_t i = 0; i < a.members().size(); ++i)
    if (a.members()[i].key != b.members()[i].key ||
        !sameTree(a.members()[i].value, b.members()[i].value))
      return false;
  return a == b;
}

bool parse(std::string_view text, JsonDocument& doc) {
  JsonReader reader("t.json");
  bool ok = reader.parse(text, doc);
  EXPECT_EQ(ok, !reader.hasErrors()) << text;
  return ok;
}

// What the reader accepts it reads as nlohmann does, whichever library read it: sorted keys,
// integers kept as integers (unsigned when not negative), larger ones as floats, escapes decoded;
// and what only nlohmann reads (a byte order mark, a number too small for a double) still loads.
TEST(JsonReader, AcceptedTextReadsAsNlohmannReadsIt) {
  const char* texts[] = {
      R"({"z": 1, "a": [true, false, null], "m": {"y": "ı", "b": -0}})",
      R"([0, -1, 1.5, -2.5e3, 1E2, 18446744073709551615, 18446744073709551616,
          -9223372036854775808, -9223372036854775809, 123456789012345678901234567890])",
      R"({"\u00e9\ud83d\ude00\n\t\"\\\/\b\f\r": "a\u0000b", "": ""})",
      " \n\t\r[[], {}, [[{}]], \"\"] \n",
      R"({"ba": 1, "b": 2, "a": 3, "ab": 4, "\u00ff": 5, "~": 6})",
      "\xef\xbb\xbf{\"a\": 1}",
      "[1e-400, 2]",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    JsonDocument doc;
    ASSERT_TRUE(parse(text, doc));
    JsonArena arena;
    EXPECT_TRUE(sameTree(doc.root, fromNlohmann(nlohmann::json::parse(text), arena)));
  }
  JsonDocument doc;
  ASSERT_TRUE(parse(R"({"b": [1, 1.0, "x", 2], "a": {"k": 7}})", doc));
  EXPECT_EQ(doc.root.members()[0].key, "a");
  EXPECT_EQ(doc.root.find("a")->find("k")->number(), 7);
  // Numbers compare by value whatever their kind, as nlohmann's do when prefab entries are matched.
  const JsonValue& b = *doc.root.find("b");
  EXPECT_TRUE(b[0] == b[1]);
  EXPECT_FALSE(b[0] == b[3]);
  EXPECT_FALSE(b[0] == b[2]);
  EXPECT_EQ(doc.root.find("c"), nullptr);
  EXPECT_EQ(b[2].find("x"), nullptr);
}

// Malformed text, a repeated key and nesting past the limit are refused with an error.
TEST(JsonReader, RefusesWhatIsNotPlainJson) {
  const char* texts[] = {
      "",
      "{",
      "[1,]",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "[01]",
      "[1.]",
      "[.5]",
      "[1e]",
      "[-]",
      "[+1]",
      "[1e999]",
      "[tru]",
      "[nul]",
      "[] []",
      "\"\t\"",
      "\"\\x\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "\"\xff\"",
      "\"\xc0\xaf\"",
      "\"\xed\xa0\x80\"",
      "/*c*/[]",
      "{\"a\": 1, \"a\": 2}",
      "[{\"k\": [], \"k\": {}}]",
      "[\"\\u12\"]",
      "NaN",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    JsonDocument doc;
    EXPECT_FALSE(parse(text, doc));
  }
  std::string deep(kMaxJsonDepth, '['), closing(kMaxJsonDepth, ']');
  JsonDocument within, beyond;
  EXPECT_TRUE(parse(deep + closing, within));
  EXPECT_FALSE(parse("[" + deep + closing + "]", beyond));
}

}  // namespace
}  // namespace bc
