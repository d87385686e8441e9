// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/json_value.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace bc {

// Reads, compares and builds JSON values that only point at their strings, items and members, so
// the memory behind them must outlive them. fromNlohmann walks a parsed tree depth first, copies
// strings and finished child lists into a JsonArena and wraps the pointers with the factory
// methods. Lookup and object comparison both rely on members being sorted by key. Asking a value
// for a number, items or members it does not hold gives 0 or an empty span.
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
// Bytes compare as unsigned, the order in which nlohmann's std::string keys sort. With signed
// chars a UTF-8 byte such as 0xC3 would come before "z", and the binary search in find could miss
// a key that is there.
bool keyBefore(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  // When one key is a prefix of the other the shorter comes first: "ab" before "abc".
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
  // The search halves the range, so it works only on members sorted as keyBefore orders them.
  const JsonMember* it = std::lower_bound(
      m, m + n, key, [](const JsonMember& a, std::string_view k) { return keyBefore(a.key, k); });
  // The search stops at the first key not before the wanted one, which may be the end or a
  // different, later key.
  return it != m + n && sameKey(it->key, key) ? &it->value : nullptr;
}

bool JsonValue::operator==(const JsonValue& o) const {
  if (type_ != o.type_) {
    // As nlohmann: integers against floats by their value as floats.
    if (isNumber() && o.isNumber()) {
      // One float is enough to compare both sides as doubles, so Int 2 equals Float 2.0.
      if (type_ == Type::Float || o.type_ == Type::Float) return number() == o.number();
      // The types differ and neither is a float here, so one side is Int and the other Uint; this
      // sorts out which.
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
      // Giving both ends makes arrays of different lengths unequal instead of reading past the
      // shorter one. Items compare through this same operator, down the whole tree.
      return std::equal(items().begin(), items().end(), o.items().begin(), o.items().end());
    case Type::Object:
      // Comparing position by position is enough because both sides are sorted by key.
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
  // Rounds up to a multiple of 8 (13 becomes 16, 16 stays), so that a value allocated after an
  // odd-length string still starts aligned.
  bytes = (bytes + 7) & ~std::size_t(7);
  if (bytes > left_) {
    // A request bigger than the next planned block gets a block of exactly its size. What was left
    // of the old block is given up, but the block itself stays, so earlier pointers remain good.
    std::size_t size = std::max(bytes, next_);
    // Planned sizes double from 16 KiB up to 1 MiB.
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
      // Children are gathered outside the arena first: building them allocates from it too, and
      // the finished items must lie side by side.
      std::vector<JsonValue> items;
      items.reserve(j.size());
      for (auto& v : j) items.push_back(fromNlohmann(v, arena));
      return JsonValue::ofArray(arena.copy(items.data(), items.size()), items.size());
    }
    case nlohmann::json::value_t::object: {
      std::vector<JsonMember> members;
      members.reserve(j.size());
      // nlohmann's default objects iterate in key order without duplicates, which is what ofObject
      // asks for.
      for (auto it = j.begin(); it != j.end(); ++it)
        members.push_back({arena.copy(std::string_view(it.key())), fromNlohmann(*it, arena)});
      return JsonValue::ofObject(arena.copy(members.data(), members.size()), members.size());
    }
    // Null lands here, as does any kind JsonValue has no type for, such as binary.
    default:
      return JsonValue();
  }
}

}  // namespace bc
