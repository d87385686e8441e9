// SPDX-License-Identifier: GPL-3.0-or-later
// The scene loader's JSON: a compact read-only tree in an arena, its objects' members sorted by key
// as nlohmann's objects keep them, that the reader builds from a JSON library's parse. A scene's
// text is read once, so the tree is built with a few large allocations instead of one per value,
// and thrown away as a whole; prefab instances merge into new values in the same arena.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bc {

struct JsonMember;

class JsonValue {
 public:
  enum class Type : std::uint8_t { Null, Bool, Int, Uint, Float, String, Array, Object };

  JsonValue() = default;
  Type type() const { return type_; }
  bool isNull() const { return type_ == Type::Null; }
  bool isBool() const { return type_ == Type::Bool; }
  bool isNumber() const {
    return type_ == Type::Int || type_ == Type::Uint || type_ == Type::Float;
  }
  bool isInteger() const { return type_ == Type::Int || type_ == Type::Uint; }
  bool isString() const { return type_ == Type::String; }
  bool isArray() const { return type_ == Type::Array; }
  bool isObject() const { return type_ == Type::Object; }

  bool boolean() const { return b_; }
  double number() const;
  std::string_view string() const { return {s_, size_}; }
  // Items of an array, members of an object; 0 for anything else.
  std::size_t size() const { return isArray() || isObject() ? size_ : 0; }
  const JsonValue& operator[](std::size_t i) const { return items_[i]; }
  std::span<const JsonValue> items() const;
  std::span<const JsonMember> members() const;
  // The member under `key` of an object; null when there is none or this is no object.
  const JsonValue* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Equal as nlohmann's values compare: numbers by value whatever their kind.
  bool operator==(const JsonValue& o) const;

  // Values over memory the caller keeps (an arena's, or the text's).
  static JsonValue ofBool(bool b);
  static JsonValue ofInt(std::int64_t i);
  static JsonValue ofUint(std::uint64_t u);
  static JsonValue ofFloat(double d);
  static JsonValue ofString(std::string_view s);
  static JsonValue ofArray(const JsonValue* items, std::size_t n);
  // `members` sorted by key, no key twice.
  static JsonValue ofObject(const JsonMember* members, std::size_t n);

 private:
  Type type_ = Type::Null;
  std::uint32_t size_ = 0;
  union {
    std::uint64_t bits_ = 0;
    bool b_;
    std::int64_t i_;
    std::uint64_t u_;
    double d_;
    const char* s_;
    const JsonValue* items_;
    const JsonMember* members_;
  };
};

struct JsonMember {
  std::string_view key;
  JsonValue value;
};

// Memory for values that live as long as a document or a load: freed all at once.
class JsonArena {
 public:
  JsonArena() = default;
  JsonArena(const JsonArena&) = delete;
  JsonArena& operator=(const JsonArena&) = delete;
  void* allocate(std::size_t bytes);
  template <class T>
  T* copy(const T* from, std::size_t n) {
    if (n == 0) return nullptr;
    T* to = static_cast<T*>(allocate(n * sizeof(T)));
    std::copy(from, from + n, to);
    return to;
  }
  std::string_view copy(std::string_view s) { return {copy(s.data(), s.size()), s.size()}; }

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* at_ = nullptr;
  std::size_t left_ = 0;
  std::size_t next_ = 16 << 10;
};

// A parsed file: its text (when it was handed over), the arena and the root value.
struct JsonDocument {
  std::string text;
  JsonArena arena;
  JsonValue root;
};

// The same tree as nlohmann's, its strings copied into the arena.
JsonValue fromNlohmann(const nlohmann::json& j, JsonArena& arena);

}  // namespace bc
