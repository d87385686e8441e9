// The bottom of the scene loader: typed readers over parsed JSON that report every problem as a
// diagnostic naming the file and the place (a JSON pointer), and the limits checked before
// parsing. Nothing here throws on bad input.
#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/limits.h"
#include "engine/parts.h"

namespace bc {

struct Diagnostic {
  std::string file;
  std::string where;  // JSON pointer or line:column
  std::string message;
  bool warning = false;
  std::string str() const;
};

bool validUtf8(std::string_view s);
std::optional<Color> parseColor(std::string_view hex);
// A key as one step of a JSON pointer ("~" and "/" escaped).
std::string escapePointer(const std::string& key);
// Deepest bracket nesting within `limit`; otherwise false with the byte where it went deeper.
bool depthWithin(std::string_view text, int limit, std::size_t& where);
std::string lineColumn(std::string_view text, std::size_t byte);

// Each reader checks the value's type and range, stores it in `out` and returns true, or records
// an error at `where` and leaves `out` alone.
class JsonReader {
 public:
  using json = nlohmann::json;
  explicit JsonReader(std::string file) : file_(std::move(file)) {}

  // Parses text within the size and nesting limits; null (with an error) when it cannot. A key
  // given twice in one object is an error at its JSON pointer: keeping the last silently would
  // hide a mistake in the level.
  std::optional<json> parse(std::string_view text);

  bool number(const json& v, const std::string& where, float& out);
  bool boolean(const json& v, const std::string& where, bool& out);
  bool text(const json& v, const std::string& where, std::string& out);
  bool vec3(const json& v, const std::string& where, Vec3& out);
  bool color(const json& v, const std::string& where, Color& out);
  bool rect(const json& v, const std::string& where, UiRect& out);
  // An error for every key of `v` not in `keys`.
  void keysOnly(const json& v, const std::string& where, std::initializer_list<const char*> keys);

  void error(std::string where, std::string message);
  void warn(std::string where, std::string message);
  bool hasErrors() const;
  const std::string& file() const { return file_; }
  std::vector<Diagnostic> takeDiagnostics() { return std::move(diags_); }

 private:
  bool numbers(const json& v, const std::string& where, std::size_t least, std::size_t most,
               float* out, const char* expected);
  std::string file_;
  std::vector<Diagnostic> diags_;
};

}  // namespace bc
