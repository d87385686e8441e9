/*
 * Turns text into a JSON value through three checks in order: a bracket scan, the parse itself,
 * then the repeated keys that the parse callback noted on the way. The first check to fail fills
 * the caller's problem and yields nullopt, so a syntax error hides a repeated key in the same
 * text. On success the problem is left as it was.
 */
#include "engine/json_read.h"

#include <functional>
#include <unordered_set>
#include <vector>

namespace bc {

using json = nlohmann::json;

// One pass over the input, so the '~' of an escape is not escaped again: "a/b~" becomes "a~1b~0".
std::string escapePointer(const std::string& k) {
  std::string out;
  for (char c : k) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// Columns count bytes, not characters, and an offset past the end gives the end position. For
// "a\nbc" and byte 3 the result is "2:2".
std::string lineColumn(std::string_view text, std::size_t byte) {
  int line = 1, col = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

namespace {

// Deepest bracket nesting, checked before parsing so absurd input is refused cheaply.
bool depthWithin(std::string_view text, int limit, std::size_t& where) {
  int depth = 0;
  bool inString = false, escape = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Brackets inside strings do not nest, and an escaped quote does not end the string.
    if (inString) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (c == '[' || c == '{') {
      if (++depth > limit) {
        where = i;
        return false;
      }
    }
    if (c == ']' || c == '}') --depth;
  }
  return true;
}

// Follows the parse to know where it is, and notes the first key an object repeats.
class RepeatedKeys {
 public:
  bool operator()(int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        frames_.push_back({false, 0, {}, {}});
        break;
      case json::parse_event_t::array_start:
        frames_.push_back({true, 0, {}, {}});
        break;
      case json::parse_event_t::key: {
        Frame& f = frames_.back();
        f.key = parsed.get<std::string>();
        // Only the first repeat is kept; its pointer must be built now, while the enclosing frames
        // are still open.
        if (!f.keys.insert(f.key).second && first_.empty()) {
          first_ = pointer();
          firstKey_ = f.key;
        }
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        frames_.pop_back();
        // The closed container was itself an element, so its parent's index moves on. In
        // [1,{"a":0,"a":1}] the 1 moves the index to 1, and the repeat is placed at "/1/a".
        next();
        break;
      case json::parse_event_t::value:
        next();
        break;
    }
    return true;
  }
  const std::string& first() const { return first_; }
  const std::string& firstKey() const { return firstKey_; }

 private:
  struct Frame {
    bool array;
    std::size_t index;
    std::string key;
    std::unordered_set<std::string> keys;
  };
  void next() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }
  std::string pointer() const {
    std::string p;
    for (const Frame& f : frames_)
      p += "/" + (f.array ? std::to_string(f.index) : escapePointer(f.key));
    return p;
  }
  std::vector<Frame> frames_;
  std::string first_, firstKey_;
};

}  // namespace

std::optional<json> parseStrictJson(std::string_view text, int maxDepth, JsonProblem& problem) {
  std::size_t at = 0;
  if (!depthWithin(text, maxDepth, at)) {
    problem = {lineColumn(text, at), "nesting deeper than " + std::to_string(maxDepth) + " levels"};
    return std::nullopt;
  }
  RepeatedKeys repeated;
  json root;
  try {
    // Passed by reference because the parser would otherwise fill a copy, and the findings read
    // below would be empty.
    root = json::parse(text, std::ref(repeated));
  } catch (const json::parse_error& e) {
    std::string msg = e.what();
    auto p = msg.find("]: ");
    // The exception counts bytes from 1, lineColumn from 0; a count of 0 stays at the start.
    problem = {lineColumn(text, e.byte > 0 ? e.byte - 1 : 0),
               "malformed JSON: " + (p == std::string::npos ? msg : msg.substr(p + 3))};
    return std::nullopt;
  } catch (const json::out_of_range& e) {
    // Number overflow: the message quotes the literal, which locates it.
    std::string msg = e.what();
    std::string where;
    auto q = msg.find('\'');
    auto q2 = q == std::string::npos ? q : msg.find('\'', q + 1);
    if (q2 != std::string::npos) {
      auto lit = text.find(msg.substr(q + 1, q2 - q - 1));
      if (lit != std::string_view::npos) where = lineColumn(text, lit);
    }
    // Drops the bracketed exception id before the first space; without a space, npos + 1 wraps to
    // 0 and the whole message stays.
    problem = {where, "number is not finite: " + msg.substr(msg.find(' ') + 1)};
    return std::nullopt;
  }
  if (!repeated.first().empty()) {
    problem = {repeated.first(),
               "key \"" + repeated.firstKey() + "\" is given twice in one object"};
    return std::nullopt;
  }
  return root;
}

}  // namespace bc
