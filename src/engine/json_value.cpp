// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/json_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/json_reader.h"

namespace bc {

double JsonValue::number() const {
  switch (type_) {
    case Type::Int:
      return static_cast<double>(i_);
    case Type::Uint:
      return static_cast<double>(u_);
    case Type::Float:
      return d_;
    default:
      return 0;
  }
}

std::span<const JsonValue> JsonValue::items() const {
  if (!isArray()) return {};
  return {items_, size_};
}

std::span<const JsonMember> JsonValue::members() const {
  if (!isObject()) return {};
  return {members_, size_};
}

namespace {

// Keys are short and mostly differ early: cheaper than a call to memcmp for each.
bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}
bool keyBefore(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  return a.size() < b.size();
}

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
  if (!isObject()) return nullptr;
  const JsonMember* m = members_;
  std::size_t n = size_;
  // Most objects of a scene have a handful of members.
  if (n <= 8) {
    for (std::size_t i = 0; i < n; ++i)
      if (sameKey(m[i].key, key)) return &m[i].value;
    return nullptr;
  }
  const JsonMember* it = std::lower_bound(
      m, m + n, key, [](const JsonMember& a, std::string_view k) { return keyBefore(a.key, k); });
  return it != m + n && sameKey(it->key, key) ? &it->value : nullptr;
}

bool JsonValue::operator==(const JsonValue& o) const {
  if (type_ != o.type_) {
    // As nlohmann: integers against floats by their value as floats.
    if (isNumber() && o.isNumber()) {
      if (type_ == Type::Float || o.type_ == Type::Float) return number() == o.number();
      const JsonValue& s = type_ == Type::Int ? *this : o;
      const JsonValue& u = type_ == Type::Int ? o : *this;
      return s.i_ == static_cast<std::int64_t>(u.u_);
    }
    return false;
  }
  switch (type_) {
    case Type::Null:
      return true;
    case Type::Bool:
      return b_ == o.b_;
    case Type::Int:
      return i_ == o.i_;
    case Type::Uint:
      return u_ == o.u_;
    case Type::Float:
      return d_ == o.d_;
    case Type::String:
      return string() == o.string();
    case Type::Array:
      return std::equal(items().begin(), items().end(), o.items().begin(), o.items().end());
    case Type::Object:
      return std::equal(members().begin(), members().end(), o.members().begin(), o.members().end(),
                        [](const JsonMember& a, const JsonMember& b) {
                          return a.key == b.key && a.value == b.value;
                        });
  }
  return false;
}

JsonValue JsonValue::ofBool(bool b) {
  JsonValue v;
  v.type_ = Type::Bool;
  v.b_ = b;
  return v;
}
JsonValue JsonValue::ofInt(std::int64_t i) {
  JsonValue v;
  v.type_ = Type::Int;
  v.i_ = i;
  return v;
}
JsonValue JsonValue::ofUint(std::uint64_t u) {
  JsonValue v;
  v.type_ = Type::Uint;
  v.u_ = u;
  return v;
}
JsonValue JsonValue::ofFloat(double d) {
  JsonValue v;
  v.type_ = Type::Float;
  v.d_ = d;
  return v;
}
JsonValue JsonValue::ofString(std::string_view s) {
  JsonValue v;
  v.type_ = Type::String;
  v.s_ = s.data();
  v.size_ = static_cast<std::uint32_t>(s.size());
  return v;
}
JsonValue JsonValue::ofArray(const JsonValue* items, std::size_t n) {
  JsonValue v;
  v.type_ = Type::Array;
  v.items_ = items;
  v.size_ = static_cast<std::uint32_t>(n);
  return v;
}
JsonValue JsonValue::ofObject(const JsonMember* members, std::size_t n) {
  JsonValue v;
  v.type_ = Type::Object;
  v.members_ = members;
  v.size_ = static_cast<std::uint32_t>(n);
  return v;
}

void* JsonArena::allocate(std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t(7);
  if (bytes > left_) {
    std::size_t size = std::max(bytes, next_);
    next_ = std::min<std::size_t>(next_ * 2, 1 << 20);
    blocks_.emplace_back(new char[size]);  // not zeroed: every byte is written before it is read
    at_ = blocks_.back().get();
    left_ = size;
  }
  void* p = at_;
  at_ += bytes;
  left_ -= bytes;
  return p;
}

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xc0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += char(0xe0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3f));
    out += char(0x80 | (cp & 0x3f));
  } else {
    out += char(0xf0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3f));
    out += char(0x80 | ((cp >> 6) & 0x3f));
    out += char(0x80 | (cp & 0x3f));
  }
}

// Gives up at the first thing that is not plain well-formed JSON; nlohmann's parser then has the
// last word, so that what is refused is refused with its messages.
class FastParser {
 public:
  FastParser(std::string_view text, int maxDepth, JsonArena& arena)
      : p_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth), arena_(arena) {}

  bool run(JsonValue& out) {
    // A byte order mark is nlohmann's to judge.
    if (p_ < end_ && static_cast<unsigned char>(*p_) == 0xef) return false;
    skipSpace();
    if (!value(out, 0)) return false;
    skipSpace();
    return p_ == end_;
  }

 private:
  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool value(JsonValue& out, int depth) {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{':
        return object(out, depth + 1);
      case '[':
        return array(out, depth + 1);
      case '"': {
        std::string_view s;
        if (!string(s)) return false;
        out = JsonValue::ofString(s);
        return true;
      }
      case 't':
        out = JsonValue::ofBool(true);
        return literal("true");
      case 'f':
        out = JsonValue::ofBool(false);
        return literal("false");
      case 'n':
        out = JsonValue();
        return literal("null");
      default:
        return number(out);
    }
  }

  bool literal(std::string_view word) {
    if (std::size_t(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  bool array(JsonValue& out, int depth) {
    if (depth > maxDepth_) return false;
    ++p_;
    skipSpace();
    std::size_t base = items_.size();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      out = JsonValue::ofArray(nullptr, 0);
      return true;
    }
    for (;;) {
      JsonValue v;
      if (!value(v, depth)) return false;
      items_.push_back(v);
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == ']') break;
      if (*p_ != ',') return false;
      ++p_;
      skipSpace();
    }
    ++p_;
    std::size_t n = items_.size() - base;
    out = JsonValue::ofArray(arena_.copy(items_.data() + base, n), n);
    items_.resize(base);
    return true;
  }

  bool object(JsonValue& out, int depth) {
    if (depth > maxDepth_) return false;
    ++p_;
    skipSpace();
    std::size_t base = members_.size();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      out = JsonValue::ofObject(nullptr, 0);
      return true;
    }
    for (;;) {
      JsonMember m;
      if (p_ == end_ || *p_ != '"' || !string(m.key)) return false;
      skipSpace();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skipSpace();
      if (!value(m.value, depth)) return false;
      members_.push_back(m);
      skipSpace();
      if (p_ == end_) return false;
      if (*p_ == '}') break;
      if (*p_ != ',') return false;
      ++p_;
      skipSpace();
    }
    ++p_;
    auto first = members_.begin() + std::ptrdiff_t(base);
    auto byKey = [](const JsonMember& a, const JsonMember& b) { return keyBefore(a.key, b.key); };
    if (!std::is_sorted(first, members_.end(), byKey)) std::sort(first, members_.end(), byKey);
    // A repeated key is refused with its place, which nlohmann's pass finds.
    for (auto it = first; it + 1 < members_.end(); ++it)
      if (sameKey(it->key, (it + 1)->key)) return false;
    std::size_t n = members_.size() - base;
    out = JsonValue::ofObject(arena_.copy(members_.data() + base, n), n);
    members_.resize(base);
    return true;
  }

  bool hex4(unsigned& cp) {
    if (end_ - p_ < 4) return false;
    cp = 0;
    for (int i = 0; i < 4; ++i) {
      char c = *p_++;
      int d = isDigit(c)             ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      cp = cp * 16 + unsigned(d);
    }
    return true;
  }

  bool string(std::string_view& out) {
    ++p_;
    const char* start = p_;
    bool wide = false;
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out = {start, std::size_t(p_ - start)};
        ++p_;
        return !wide || validUtf8(out);
      }
      if (c == '\\') break;
      if (c < 0x20) return false;
      wide = wide || c >= 0x80;
      ++p_;
    }
    if (p_ == end_) return false;
    // Escapes: decoded into the arena.
    std::string& buf = scratch_;
    buf.assign(start, p_);
    while (p_ < end_) {
      auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        if (!validUtf8(buf)) return false;
        out = arena_.copy(std::string_view(buf));
        return true;
      }
      if (c < 0x20) return false;
      ++p_;
      if (c != '\\') {
        buf += char(c);
        continue;
      }
      if (p_ == end_) return false;
      switch (*p_++) {
        case '"':
          buf += '"';
          break;
        case '\\':
          buf += '\\';
          break;
        case '/':
          buf += '/';
          break;
        case 'b':
          buf += '\b';
          break;
        case 'f':
          buf += '\f';
          break;
        case 'n':
          buf += '\n';
          break;
        case 'r':
          buf += '\r';
          break;
        case 't':
          buf += '\t';
          break;
        case 'u': {
          unsigned cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xd800 && cp <= 0xdbff) {
            unsigned low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xdc00 || low > 0xdfff) return false;
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
          } else if (cp >= 0xdc00 && cp <= 0xdfff) {
            return false;
          }
          appendUtf8(buf, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool number(JsonValue& out) {
    const char* start = p_;
    bool negative = false, integral = true;
    if (*p_ == '-') {
      negative = true;
      ++p_;
    }
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && isDigit(*p_)) ++p_;
    } else {
      return false;
    }
    if (p_ < end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    // Integers that fit are kept as integers, as nlohmann keeps them; larger ones become floats.
    if (integral) {
      if (negative) {
        std::int64_t i;
        auto r = std::from_chars(start, p_, i);
        if (r.ec == std::errc() && r.ptr == p_) {
          out = JsonValue::ofInt(i);
          return true;
        }
      } else {
        std::uint64_t u;
        auto r = std::from_chars(start, p_, u);
        if (r.ec == std::errc() && r.ptr == p_) {
          out = JsonValue::ofUint(u);
          return true;
        }
      }
    }
    double d;
    auto r = std::from_chars(start, p_, d);
    if (r.ec != std::errc() || r.ptr != p_ || !std::isfinite(d)) return false;
    out = JsonValue::ofFloat(d);
    return true;
  }

  const char* p_;
  const char* end_;
  int maxDepth_;
  JsonArena& arena_;
  std::vector<JsonValue> items_;
  std::vector<JsonMember> members_;
  std::string scratch_;
};

}  // namespace

bool parseJsonFast(std::string_view text, int maxDepth, JsonDocument& doc) {
  return FastParser(text, maxDepth, doc.arena).run(doc.root);
}

JsonValue fromNlohmann(const nlohmann::json& j, JsonArena& arena) {
  switch (j.type()) {
    case nlohmann::json::value_t::boolean:
      return JsonValue::ofBool(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return JsonValue::ofInt(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return JsonValue::ofUint(j.get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return JsonValue::ofFloat(j.get<double>());
    case nlohmann::json::value_t::string:
      return JsonValue::ofString(arena.copy(j.get_ref<const std::string&>()));
    case nlohmann::json::value_t::array: {
      std::vector<JsonValue> items;
      items.reserve(j.size());
      for (auto& v : j) items.push_back(fromNlohmann(v, arena));
      return JsonValue::ofArray(arena.copy(items.data(), items.size()), items.size());
    }
    case nlohmann::json::value_t::object: {
      std::vector<JsonMember> members;
      members.reserve(j.size());
      for (auto it = j.begin(); it != j.end(); ++it)
        members.push_back({arena.copy(std::string_view(it.key())), fromNlohmann(*it, arena)});
      return JsonValue::ofObject(arena.copy(members.data(), members.size()), members.size());
    }
    default:
      return JsonValue();
  }
}

}  // namespace bc
