// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/json_value.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "engine/json_reader.h"
#include "engine/limits.h"

namespace bc {
namespace {

// Same kinds and values all the way down, keys in the same order.
bool sameTree(const JsonValue& a, const JsonValue& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.items().size(); ++i)
    if (!sameTree(a[i], b[i])) return false;
  for (std::size_t i = 0; i < a.members().size(); ++i)
    if (a.members()[i].key != b.members()[i].key ||
        !sameTree(a.members()[i].value, b.members()[i].value))
      return false;
  return a == b;
}

// What the fast reader accepts it reads as nlohmann does: sorted keys, integers kept as integers
// (unsigned when not negative), larger ones as floats, escapes decoded.
TEST(JsonValue, AcceptedTextReadsAsNlohmannReadsIt) {
  const char* texts[] = {
      R"({"z": 1, "a": [true, false, null], "m": {"y": "ı", "b": -0}})",
      R"([0, -1, 1.5, -2.5e3, 1E2, 18446744073709551615, 18446744073709551616,
          -9223372036854775808, -9223372036854775809, 123456789012345678901234567890])",
      R"({"\u00e9\ud83d\ude00\n\t\"\\\/\b\f\r": "a\u0000b", "": ""})",
      " \n\t\r[[], {}, [[{}]], \"\"] \n",
      R"({"ba": 1, "b": 2, "a": 3, "ab": 4, "\u00ff": 5, "~": 6})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    JsonDocument doc;
    ASSERT_TRUE(parseJsonFast(text, kMaxJsonDepth, doc));
    JsonArena arena;
    EXPECT_TRUE(sameTree(doc.root, fromNlohmann(nlohmann::json::parse(text), arena)));
  }
  JsonDocument doc;
  ASSERT_TRUE(parseJsonFast(R"({"b": [1, 1.0, "x", 2], "a": {"k": 7}})", kMaxJsonDepth, doc));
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

// Anything nlohmann refuses, a repeated key, or nesting past the limit, the fast reader gives up
// on, so that the reader's messages come from nlohmann's parse as before.
TEST(JsonValue, RefusedTextIsLeftToNlohmann) {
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
    EXPECT_FALSE(parseJsonFast(text, kMaxJsonDepth, doc));
  }
  std::string deep(kMaxJsonDepth, '['), closing(kMaxJsonDepth, ']');
  JsonDocument within, beyond;
  EXPECT_TRUE(parseJsonFast(deep + closing, kMaxJsonDepth, within));
  EXPECT_FALSE(parseJsonFast("[" + deep + closing + "]", kMaxJsonDepth, beyond));
}

// What the fast reader gives up on but nlohmann accepts still loads, as nlohmann reads it.
TEST(JsonValue, TextOnlyNlohmannAcceptsStillParses) {
  for (const char* text : {"\xef\xbb\xbf{\"a\": 1}", "[1e-400, 2]"}) {
    SCOPED_TRACE(text);
    JsonReader reader("t.json");
    JsonDocument doc;
    ASSERT_TRUE(reader.parse(text, doc));
    JsonArena arena;
    EXPECT_TRUE(sameTree(doc.root, fromNlohmann(nlohmann::json::parse(text), arena)));
  }
}

}  // namespace
}  // namespace bc
