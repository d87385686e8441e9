// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/json_reader.h"

#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace bc {

using json = nlohmann::json;

// Turns JSON text into a JsonDocument and checks its values as typed engine data.
// JsonReader::parse tries simdjson first and converts its tree with FromSimdjson; when either
// refuses, nlohmann's parser drives TreeBuilder, which either places the fault or yields a tree to
// convert. The typed readers (number, text, vec3, color and the rest) then check one value each,
// returning false after recording an error. Diagnostics gather in diags_ under the reader's file
// name, so one load can report several faults, and hasErrors tells whether one of them was more
// than a warning.
std::string Diagnostic::str() const {
  std::string s = file;
  // A fault without a known position drops this part, giving "a.json: error: ..." instead of
  // "a.json: 3:5: error: ...".
  if (!where.empty()) s += ": " + where;
  s += warning ? ": warning: " : ": error: ";
  return s + message;
}

// Decodes each sequence to its code point, because the bit patterns alone would let through
// overlong forms and surrogates. For example, C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9. Empty
// text is valid.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c >> 5) == 6) {
      n = 1;
      cp = c & 0x1f;
    } else if ((c >> 4) == 14) {
      n = 2;
      cp = c & 0x0f;
    } else if ((c >> 3) == 30) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last continuation byte sits at i + n, so a sequence cut off by the end of the text is
    // refused before s[i + k] could read past it.
    if (i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    // Each length has a smallest code point it may encode: C0 AF decodes to 0x2F, which fits one
    // byte, so it is refused as overlong. Values above 0x10FFFF and the surrogates D800 to DFFF
    // are not characters either.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += n + 1;
  }
  return true;
}

// Needs a leading '#' and then 3, 4, 6 or 8 hex digits in either case. Any other length, a bare
// '#' included, gives nullopt.
std::optional<Color> parseColor(std::string_view h) {
  if (h.empty() || h[0] != '#') return std::nullopt;
  h.remove_prefix(1);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Checking every digit first lets the arithmetic below use hex() without meeting its -1.
  for (char c : h)
    if (hex(c) < 0) return std::nullopt;
  Color col;
  if (h.size() == 3 || h.size() == 4) {
    float v[4] = {1, 1, 1, 1};
    // Times 17 doubles the digit: 8 becomes 0x88 = 136, so "#f80" gives 1, about 0.533 and 0.
    // Alpha keeps its preset 1 unless a fourth digit is given.
    for (std::size_t i = 0; i < h.size(); ++i) v[i] = hex(h[i]) * 17 / 255.0f;
    col = {v[0], v[1], v[2], v[3]};
  } else if (h.size() == 6 || h.size() == 8) {
    // Alpha starts at 1 for the six-digit form, whose loop fills only three entries. A pair such
    // as "80" gives (8 * 16 + 0) / 255, about 0.502.
    float v[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < h.size() / 2; ++i)
      v[i] = (hex(h[2 * i]) * 16 + hex(h[2 * i + 1])) / 255.0f;
    col = {v[0], v[1], v[2], v[3]};
  } else {
    return std::nullopt;
  }
  return col;
}

namespace {

// Works in one pass over the source, so the '~' it writes is not escaped again: "a/b~c" becomes
// "a~1b~0c".
void appendEscaped(std::string& out, std::string_view k) {
  for (char c : k) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
}

}  // namespace

std::string escapePointer(std::string_view k) {
  std::string out;
  appendEscaped(out, k);
  return out;
}

std::string Place::str() const {
  std::string out;
  append(out);
  return out;
}

// Recurses to the root first, so segments come out from the outside in. The root's text is added
// as it stands, which lets it hold a line:column or a ready-made pointer; only keys below it are
// escaped. Under root "/x", key "a/b" and then index 2 print "/x/a~1b/2".
void Place::append(std::string& out) const {
  if (!parent_) {
    out += text_;
    return;
  }
  parent_->append(out);
  if (hasKey_) {
    out += '/';
    appendEscaped(out, text_);
  }
  if (index_ != kNoIndex) {
    out += '/';
    out += std::to_string(index_);
  }
}

// Deepest bracket nesting, checked before parsing so absurd input is refused cheaply.
bool depthWithin(std::string_view text, int limit, std::size_t& where) {
  int depth = 0;
  bool inString = false, escape = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Brackets inside strings do not count as nesting, and the escape flag keeps \" from ending a
    // string early. After "\\\\" the flag is clear again, so the next quote does close it.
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
      // The outermost bracket is level 1. With a limit of 2, "[[[" fails at offset 2, the bracket
      // that goes too deep.
      if (++depth > limit) {
        where = i;
        return false;
      }
    }
    // Mismatched or surplus closers are not judged here; the parser that runs afterwards reports
    // them.
    if (c == ']' || c == '}') --depth;
  }
  return true;
}

// Columns count bytes, not characters, so a two-byte letter moves the column by two. In "a\nbc",
// byte 3 is "2:2". An offset beyond the text gives the position just after its end.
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

// Only records the fault and neither throws nor stops the reading; the caller decides whether to
// return false or carry on.
void JsonReader::error(const Place& where, std::string message) {
  diags_.push_back({file_, where.str(), std::move(message), false});
}

void JsonReader::warn(const Place& where, std::string message) {
  diags_.push_back({file_, where.str(), std::move(message), true});
}

void JsonReader::notice(const Place& where, std::string message) {
  diags_.push_back({file_, where.str(), std::move(message), true, true});
}

// Notices are stored with the warning flag set as well, so neither they nor warnings make a load
// fail.
bool JsonReader::hasErrors() const {
  for (auto& d : diags_)
    if (!d.warning) return true;
  return false;
}

namespace {

// Builds the tree as nlohmann's own parser does, and notes the first key an object repeats on the
// way (a separate pass after the parse would read the text twice). Parse errors are thrown as the
// parser reports them, so they win over a repeated key anywhere in the file.
class TreeBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return value(nullptr); }
  bool boolean(bool b) { return value(b); }
  bool number_integer(number_integer_t n) { return value(n); }
  bool number_unsigned(number_unsigned_t n) { return value(n); }
  bool number_float(number_float_t n, const string_t&) { return value(n); }
  bool string(string_t& s) { return value(std::move(s)); }
  bool binary(binary_t& b) { return value(std::move(b)); }
  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  // Called before each member's value. It creates the member as null and leaves slot_ pointing at
  // it for place() to fill. A repeated key yields the existing member, whose value is then
  // overwritten, which does no harm because parse() refuses the tree.
  bool key(string_t& k) {
    auto& members = stack_.back().value->get_ref<json::object_t&>();
    auto [it, fresh] = members.emplace(std::move(k), nullptr);
    // Object members live in map nodes that do not move, so the pointers to key and value hold
    // while more members are added.
    stack_.back().key = &it->first;
    slot_ = &it->second;
    if (!fresh && repeatedKey_.empty()) {
      // Each open container gives one segment: an object its current key, an array its last index,
      // since the element being read has already been appended. In {"a":[1,{"b":1,"b":2}]} the
      // result is "/a/1/b".
      for (const Frame& f : stack_) {
        repeated_ += '/';
        if (f.key)
          repeated_ += escapePointer(*f.key);
        else
          repeated_ += std::to_string(f.value->size() - 1);
      }
      repeatedKey_ = it->first;
    }
    return true;
  }
  // A template so that the throw keeps the concrete exception type; parse() tells syntax errors
  // from number overflow by its separate catch clauses.
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }

  json& root() { return root_; }
  // The JSON pointer of the first repeated key, and the key; empty when none was.
  const std::string& repeated() const { return repeated_; }
  const std::string& repeatedKey() const { return repeatedKey_; }

 private:
  // One container still open. In an array the key stays null, which is how key() tells the two
  // apart.
  struct Frame {
    json* value;
    const std::string* key;  // the member being read, in an object
  };
  template <class V>
  bool value(V&& v) {
    place(std::forward<V>(v));
    return true;
  }
  template <class V>
  json* place(V&& v) {
    // An empty stack means the top-level value. Otherwise the innermost open container takes the
    // value, at its end for an array and in slot_ for an object.
    if (stack_.empty()) {
      root_ = json(std::forward<V>(v));
      return &root_;
    }
    json& top = *stack_.back().value;
    if (top.is_array()) {
      auto& items = top.get_ref<json::array_t&>();
      items.emplace_back(std::forward<V>(v));
      return &items.back();
    }
    *slot_ = json(std::forward<V>(v));
    return slot_;
  }
  // The container is placed empty in its parent and filled through the pointer on the stack. That
  // pointer stays good because the parent array can grow, and move its items, only after this
  // container has closed.
  bool open(json::value_t type) {
    json* j = place(type);
    stack_.push_back({j, nullptr});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  json root_;
  std::vector<Frame> stack_;
  json* slot_ = nullptr;
  std::string repeated_, repeatedKey_;
};

// simdjson's tree as ours: members sorted by key, strings copied into the arena. False for what
// simdjson accepts but a load must not (nesting past the limit, a key given twice); nlohmann's
// parse then says where.
class FromSimdjson {
 public:
  FromSimdjson(int maxDepth, JsonArena& arena) : maxDepth_(maxDepth), arena_(arena) {}

  // `depth` counts the containers around this value, so a top-level array is entered at depth 1,
  // the same count depthWithin uses. `out` is written only on success.
  bool value(simdjson::dom::element e, int depth, JsonValue& out) {
    using simdjson::dom::element_type;
    switch (e.type()) {
      case element_type::ARRAY:
        return array(e.get_array().value_unsafe(), depth + 1, out);
      case element_type::OBJECT:
        return object(e.get_object().value_unsafe(), depth + 1, out);
      case element_type::INT64: {
        // Not negative: unsigned, as nlohmann keeps it.
        std::int64_t i = e.get_int64().value_unsafe();
        out = i < 0 ? JsonValue::ofInt(i) : JsonValue::ofUint(std::uint64_t(i));
        return true;
      }
      case element_type::UINT64:
        out = JsonValue::ofUint(e.get_uint64().value_unsafe());
        return true;
      case element_type::DOUBLE:
        out = JsonValue::ofFloat(e.get_double().value_unsafe());
        return true;
      case element_type::STRING:
        // The string lies in simdjson's parser, which the next file reuses, so it has to be
        // copied.
        out = JsonValue::ofString(arena_.copy(e.get_string().value_unsafe()));
        return true;
      case element_type::BOOL:
        out = JsonValue::ofBool(e.get_bool().value_unsafe());
        return true;
      case element_type::NULL_VALUE:
        out = JsonValue();
        return true;
    }
    return false;
  }

 private:
  bool array(simdjson::dom::array a, int depth, JsonValue& out) {
    if (depth > maxDepth_) return false;
    // items_ serves as a stack shared by all nested arrays: each one works above its own base and
    // cuts back to it when done. The base is an index because pushes from inner arrays may
    // reallocate the vector.
    std::size_t base = items_.size();
    for (simdjson::dom::element e : a) {
      // Read into a local, since a nested array pushes to items_ and could move an element being
      // written in place.
      JsonValue v;
      if (!value(e, depth, v)) return false;
      items_.push_back(v);
    }
    std::size_t n = items_.size() - base;
    out = JsonValue::ofArray(arena_.copy(items_.data() + base, n), n);
    items_.resize(base);
    return true;
  }

  bool object(simdjson::dom::object o, int depth, JsonValue& out) {
    if (depth > maxDepth_) return false;
    std::size_t base = members_.size();
    for (simdjson::dom::key_value_pair kv : o) {
      JsonMember m{arena_.copy(kv.key), {}};
      if (!value(kv.value, depth, m.value)) return false;
      members_.push_back(m);
    }
    auto first = members_.begin() + std::ptrdiff_t(base);
    auto byKey = [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; };
    // Keys already in order skip the sort. Sorting also brings equal keys side by side, which the
    // adjacent_find below depends on.
    if (!std::is_sorted(first, members_.end(), byKey)) std::sort(first, members_.end(), byKey);
    auto sameKey = [](const JsonMember& a, const JsonMember& b) { return a.key == b.key; };
    if (std::adjacent_find(first, members_.end(), sameKey) != members_.end()) return false;
    std::size_t n = members_.size() - base;
    out = JsonValue::ofObject(arena_.copy(members_.data() + base, n), n);
    members_.resize(base);
    return true;
  }

  int maxDepth_;
  JsonArena& arena_;
  std::vector<JsonValue> items_;
  std::vector<JsonMember> members_;
};

}  // namespace

// Files up to this size are read by the thread's kept parser.
constexpr std::size_t kKeptParserBytes = 256 << 10;

bool JsonReader::parse(std::string_view text, JsonDocument& doc) {
  std::size_t at = 0;
  if (text.size() > kMaxSceneBytes) {
    error("", "file is larger than " + std::to_string(kMaxSceneBytes) + " bytes");
    return false;
  }
  {
    // simdjson reads well-formed text fast but cannot say where a fault lies; what it refuses is
    // judged, and its errors placed, by nlohmann's parser, which also accepts what simdjson
    // alone refuses (a byte order mark, integers beyond 64 bits read as floats).
    // One parser a thread, kept for the next file: building one costs more than reading a
    // prefab. What it grew to for a large file is let go with it.
    thread_local simdjson::dom::parser kept;
    // Filled only for text above 256 KiB. The element refers to the parser's memory, so the
    // conversion into doc must finish within this block.
    std::optional<simdjson::dom::parser> own;
    simdjson::dom::parser& parser = text.size() <= kKeptParserBytes ? kept : own.emplace();
    simdjson::dom::element root;
    if (parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS &&
        FromSimdjson(kMaxJsonDepth, doc.arena).value(root, 0, doc.root))
      return true;
  }
  // Runs only after the fast path has refused the text, to give excessive nesting its own message
  // and position.
  if (!depthWithin(text, kMaxJsonDepth, at)) {
    error(lineColumn(text, at), "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    return false;
  }
  TreeBuilder tree;
  try {
    json::sax_parse(text, &tree);
  } catch (const json::parse_error& e) {
    std::string msg = e.what();
    auto p = msg.find("]: ");
    // nlohmann counts bytes from 1 while lineColumn takes an offset from 0, hence the minus one; a
    // byte of 0 is kept from wrapping around.
    error(lineColumn(text, e.byte > 0 ? e.byte - 1 : 0),
          "malformed JSON: " + (p == std::string::npos ? msg : msg.substr(p + 3)));
    return false;
  } catch (const json::out_of_range& e) {
    // Number overflow: the message quotes the literal, which locates it.
    std::string msg = e.what();
    std::string where;
    auto q = msg.find('\'');
    auto q2 = q == std::string::npos ? q : msg.find('\'', q + 1);
    // Without a quoted literal, or when it is not found in the text, `where` stays empty and the
    // diagnostic prints no position.
    if (q2 != std::string::npos) {
      auto lit = text.find(msg.substr(q + 1, q2 - q - 1));
      if (lit != std::string_view::npos) where = lineColumn(text, lit);
    }
    error(where, "number is not finite: " + msg.substr(msg.find(' ') + 1));
    return false;
  }
  // nlohmann's parser takes a NUL byte for the end of the text; whatever follows it is still text.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    error(lineColumn(text, nul), "malformed JSON: unexpected NUL byte after the value");
    return false;
  }
  // Reported last, once the whole text has proved well formed. The place is a JSON pointer here,
  // not a line:column.
  if (!tree.repeated().empty()) {
    error(tree.repeated(), "key \"" + tree.repeatedKey() + "\" is given twice in one object");
    return false;
  }
  doc.root = fromNlohmann(tree.root(), doc.arena);
  return true;
}

bool JsonReader::number(const JsonValue& v, const Place& w, float& out) {
  if (!v.isNumber()) {
    error(w, "expected a number");
    return false;
  }
  double d = v.number();
  // The limit lies a little below the largest float, about 3.4e38, so the cast cannot overflow to
  // infinity. `out` keeps its old value on failure.
  if (!std::isfinite(d) || std::fabs(d) > 3.0e38) {
    error(w, "number is not finite");
    return false;
  }
  out = static_cast<float>(d);
  return true;
}
bool JsonReader::boolean(const JsonValue& v, const Place& w, bool& out) {
  if (!v.isBool()) {
    error(w, "expected true or false");
    return false;
  }
  out = v.boolean();
  return true;
}
bool JsonReader::text(const JsonValue& v, const Place& w, std::string& out) {
  if (!v.isString()) {
    error(w, "expected a string");
    return false;
  }
  // Assigned before the UTF-8 check, so `out` has changed even when this returns false.
  out = v.string();
  if (!validUtf8(out)) {
    error(w, "text is not valid UTF-8");
    return false;
  }
  return true;
}
// An array of `least` to `most` numbers into f; false (with an error) otherwise.
bool JsonReader::numbers(const JsonValue& v, const Place& w, std::size_t least, std::size_t most,
                         float* f, const char* expected) {
  // The size check comes before any write, so f needs room for `most` entries and no more.
  if (!v.isArray() || v.size() < least || v.size() > most) {
    error(w, expected);
    return false;
  }
  // Stops at the first bad entry, with the error placed at its index. Entries beyond the array's
  // size keep what the caller preset, which color() relies on for alpha.
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!number(v[i], w.index(i), f[i])) return false;
  return true;
}

bool JsonReader::vec3(const JsonValue& v, const Place& w, Vec3& out) {
  float f[3];
  if (!numbers(v, w, 3, 3, f, "expected [x, y, z]")) return false;
  out = {f[0], f[1], f[2]};
  return true;
}

// Takes a hex string or an array of 3 or 4 numbers. The array's components are used as given,
// without scaling or clamping, so [1, 0.5, 0] is opaque with alpha 1.
bool JsonReader::color(const JsonValue& v, const Place& w, Color& out) {
  if (v.isString()) {
    auto c = parseColor(v.string());
    if (!c) {
      error(w, "expected a colour \"#rgb\", \"#rrggbb\" or \"#rrggbbaa\"");
      return false;
    }
    out = *c;
    return true;
  }
  float f[4] = {1, 1, 1, 1};
  if (!numbers(v, w, 3, 4, f, "expected a colour \"#rrggbb\" or [r, g, b, a]")) return false;
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

bool JsonReader::rect(const JsonValue& v, const Place& w, UiRect& out) {
  float f[4];
  if (!numbers(v, w, 4, 4, f, "expected [x, y, width, height]")) return false;
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

// Reports every unknown key in one go instead of stopping at the first. It returns nothing, so the
// outcome shows only in the diagnostics and hasErrors().
void JsonReader::keysOnly(const JsonValue& v, const Place& w,
                          std::initializer_list<const char*> keys) {
  for (auto& [k, x] : v.members()) {
    bool known = false;
    for (const char* key : keys) known = known || k == key;
    if (!known) error(w.key(k), "unknown key \"" + std::string(k) + "\"");
  }
}

}  // namespace bc
