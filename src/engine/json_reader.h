// SPDX-License-Identifier: GPL-3.0-or-later
// The bottom of the scene loader: typed readers over parsed JSON that report every problem as a
// diagnostic naming the file and the place (a JSON pointer), and the limits checked before
// parsing. Nothing here throws on bad input.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json_value.h"
#include "engine/limits.h"
#include "engine/parts.h"

namespace bc {

struct Diagnostic {
  std::string file;
  std::string where;  // JSON pointer or line:column
  std::string message;
  bool warning = false;
  // A warning about level data that a load mends (a value clamped, a reference of the wrong
  // kind): play logs it once when the scene loads, where `check` reports it.
  bool inPlay = false;
  std::string str() const;
};

bool validUtf8(std::string_view s);
std::optional<Color> parseColor(std::string_view hex);
// A key as one step of a JSON pointer ("~" and "/" escaped).
std::string escapePointer(std::string_view key);
// Deepest bracket nesting within `limit`; otherwise false with the byte where it went deeper.
bool depthWithin(std::string_view text, int limit, std::size_t& where);
std::string lineColumn(std::string_view text, std::size_t byte);

// Where a value sits in a file, as a JSON pointer that is spelt out only when a diagnostic is
// written: a step refers to the place it extends (and to its key), so it lives no longer than they
// do. Build one step at a time; a step of a temporary step dangles once the statement ends.
class Place {
 public:
  Place() = default;
  // A pointer already spelt out ("" is the file's root).
  Place(const std::string& pointer) : text_(pointer) {}  // NOLINT: a spelt-out place is a place
  Place(const char* pointer) : text_(pointer) {}         // NOLINT
  // "/key", the key escaped.
  Place key(std::string_view key) const { return Place(this, true, key, kNoIndex); }
  Place index(std::size_t i) const { return Place(this, false, {}, i); }
  // "/key/i".
  Place key(std::string_view key, std::size_t i) const { return Place(this, true, key, i); }
  std::string str() const;

 private:
  static constexpr std::size_t kNoIndex = ~std::size_t(0);
  Place(const Place* parent, bool hasKey, std::string_view key, std::size_t index)
      : parent_(parent), hasKey_(hasKey), text_(key), index_(index) {}
  void append(std::string& out) const;
  const Place* parent_ = nullptr;
  bool hasKey_ = false;
  std::string_view text_;  // the key, or the whole pointer at the root
  std::size_t index_ = kNoIndex;
};

// Each reader checks the value's type and range, stores it in `out` and returns true, or records
// an error at `where` and leaves `out` alone.
class JsonReader {
 public:
  explicit JsonReader(std::string file) : file_(std::move(file)) {}

  // Parses text within the size and nesting limits into `doc`, whose tree then refers to `text`;
  // false (with an error) when it cannot. A key given twice in one object is an error at its JSON
  // pointer: keeping the last silently would hide a mistake in the level.
  bool parse(std::string_view text, JsonDocument& doc);

  bool number(const JsonValue& v, const Place& where, float& out);
  bool boolean(const JsonValue& v, const Place& where, bool& out);
  bool text(const JsonValue& v, const Place& where, std::string& out);
  bool vec3(const JsonValue& v, const Place& where, Vec3& out);
  bool color(const JsonValue& v, const Place& where, Color& out);
  bool rect(const JsonValue& v, const Place& where, UiRect& out);
  // An error for every key of `v` not in `keys`.
  void keysOnly(const JsonValue& v, const Place& where, std::initializer_list<const char*> keys);

  void error(const Place& where, std::string message);
  void warn(const Place& where, std::string message);
  // A warning that play logs too (see Diagnostic::inPlay).
  void notice(const Place& where, std::string message);
  bool hasErrors() const;
  const std::string& file() const { return file_; }
  std::vector<Diagnostic> takeDiagnostics() { return std::move(diags_); }

 private:
  bool numbers(const JsonValue& v, const Place& where, std::size_t least, std::size_t most,
               float* out, const char* expected);
  std::string file_;
  std::vector<Diagnostic> diags_;
};

}  // namespace bc
