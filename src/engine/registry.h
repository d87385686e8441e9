// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of behaviour classes: each class is attached by name from level data, its public
// fields are set by name, and its methods are reached by name (buttons, delayed calls).
// Contract: filled once at start-up, then only read; one registry may serve many Game instances on
// many threads.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/behaviour.h"
#include "engine/level_roles.h"
#include "engine/limits.h"
#include "engine/parts.h"

namespace bc {

class Object;

// The kinds of public fields and the member type each one is stored as.
enum class FieldKind { Int, Float, Bool, Ref, RefList };

template <class V>
struct FieldKindOf;
template <>
struct FieldKindOf<int> : std::integral_constant<FieldKind, FieldKind::Int> {};
template <>
struct FieldKindOf<float> : std::integral_constant<FieldKind, FieldKind::Float> {};
template <>
struct FieldKindOf<bool> : std::integral_constant<FieldKind, FieldKind::Bool> {};
template <>
struct FieldKindOf<Object*> : std::integral_constant<FieldKind, FieldKind::Ref> {};
template <>
struct FieldKindOf<std::vector<Object*>> : std::integral_constant<FieldKind, FieldKind::RefList> {};

const char* toString(FieldKind k);

struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::Int;
  // What the object a reference field names must carry ("lr" needs a line, "rb" a body, ...).
  Needs needs = Needs::Object;
  // Address of the field inside a behaviour of this class, of the type `kind` stands for. Use
  // get() and visit(), which know the type.
  std::function<void*(Behaviour&)> at;
  // What a reference field must name for the class to work as meant, beyond the parts it needs:
  // one of the objects called `oneOf` (`oneOfWhat` says what they are: "a ball of the roster"), or
  // with `wantsButton` an object with a button. A load warns when it names anything else (`check`
  // at its place, play once), since the level may then never be won.
  std::span<const std::string_view> oneOf;
  const char* oneOfWhat = nullptr;
  bool wantsButton = false;
  // The values level data may give an Int field; beyond them a load clamps with a warning.
  int least = -kMaxFieldInt, most = kMaxFieldInt;
  // Written by the behaviour's start hook (a cached part of its own object): the level data may
  // leave it unset without a warning.
  bool setAtStart = false;

  // The field as a V, or null when the field is of another kind.
  template <class V>
  V* get(Behaviour& b) const {
    return kind == FieldKindOf<V>::value ? static_cast<V*>(at(b)) : nullptr;
  }
  // Stores `value`; false when the field is of another kind.
  template <class V>
  bool set(Behaviour& b, V value) const {
    V* slot = get<V>(b);
    if (slot) *slot = std::move(value);
    return slot != nullptr;
  }
  // Calls fn with the field as int&, float&, bool&, Object*& or std::vector<Object*>&.
  template <class F>
  decltype(auto) visit(Behaviour& b, F&& fn) const {
    void* p = at(b);
    switch (kind) {
      case FieldKind::Int:
        return fn(*static_cast<int*>(p));
      case FieldKind::Float:
        return fn(*static_cast<float*>(p));
      case FieldKind::Bool:
        return fn(*static_cast<bool*>(p));
      case FieldKind::Ref:
        return fn(*static_cast<Object**>(p));
      case FieldKind::RefList:
        break;
    }
    return fn(*static_cast<std::vector<Object*>*>(p));
  }
};

struct MethodInfo {
  std::string name;
  std::function<void(Behaviour&)> call;
};

struct ClassInfo {
  std::string name;
  unsigned hooks = 0;
  // Its behaviours are goal floors (answer GoalFloor), whatever their fields are called.
  bool goalFloor = false;
  // Its behaviours launch a ball (answer BallLauncher).
  bool ballLauncher = false;
  std::function<std::unique_ptr<Behaviour>()> make;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;

  const FieldInfo* field(std::string_view n) const;
  const MethodInfo* method(std::string_view n) const;
};

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(&info) {}

  ClassBuilder& field(std::string name, int T::*m) {
    return add(std::move(name), FieldKind::Int, Needs::Object, m);
  }
  ClassBuilder& field(std::string name, float T::*m) {
    return add(std::move(name), FieldKind::Float, Needs::Object, m);
  }
  ClassBuilder& field(std::string name, bool T::*m) {
    return add(std::move(name), FieldKind::Bool, Needs::Object, m);
  }
  ClassBuilder& field(std::string name, Object* T::*m, Needs needs = Needs::Object) {
    return add(std::move(name), FieldKind::Ref, needs, m);
  }
  ClassBuilder& field(std::string name, std::vector<Object*> T::*m, Needs needs = Needs::Object) {
    return add(std::move(name), FieldKind::RefList, needs, m);
  }
  // A reference field whose storage the class computes (families whose field names come from a
  // table, e.g. one slot per ball).
  ClassBuilder& refAt(std::string name, std::function<Object**(T&)> slot,
                      Needs needs = Needs::Object) {
    push(std::move(name), FieldKind::Ref, needs,
         [slot](Behaviour& b) -> void* { return slot(static_cast<T&>(b)); });
    return *this;
  }
  ClassBuilder& intAt(std::string name, std::function<int*(T&)> slot) {
    push(std::move(name), FieldKind::Int, Needs::Object,
         [slot](Behaviour& b) -> void* { return slot(static_cast<T&>(b)); });
    return *this;
  }
  ClassBuilder& method(std::string name, void (T::*m)()) {
    info_->methods.push_back({std::move(name), [m](Behaviour& b) { (static_cast<T&>(b).*m)(); }});
    return *this;
  }
  ClassBuilder& method(std::string name, std::function<void(T&)> fn) {
    info_->methods.push_back({std::move(name), [fn](Behaviour& b) { fn(static_cast<T&>(b)); }});
    return *this;
  }
  // The reference field added last must name one of `names` (`what` they are, for the warning).
  ClassBuilder& namesOneOf(std::span<const std::string_view> names, const char* what) {
    info_->fields.back().oneOf = names;
    info_->fields.back().oneOfWhat = what;
    return *this;
  }
  // The reference field added last must name an object with a button.
  ClassBuilder& namesAButton() {
    info_->fields.back().wantsButton = true;
    return *this;
  }
  // Marks the field added last as one that the start hook writes.
  ClassBuilder& setAtStart() {
    info_->fields.back().setAtStart = true;
    return *this;
  }
  // Members of one family may use fewer hooks than the class overrides.
  ClassBuilder& withoutHooks(unsigned hooks) {
    info_->hooks &= ~hooks;
    return *this;
  }

 private:
  template <class M>
  ClassBuilder& add(std::string name, FieldKind kind, Needs needs, M T::*m) {
    push(std::move(name), kind, needs,
         [m](Behaviour& b) -> void* { return &(static_cast<T&>(b).*m); });
    return *this;
  }
  void push(std::string name, FieldKind kind, Needs needs, std::function<void*(Behaviour&)> at) {
    FieldInfo f;
    f.name = std::move(name);
    f.kind = kind;
    f.needs = needs;
    f.at = std::move(at);
    info_->fields.push_back(std::move(f));
  }
  ClassInfo* info_;
};

class Registry {
 public:
  Registry() = default;
  Registry(Registry&&) = default;
  Registry& operator=(Registry&&) = default;

  // Registers class `name`; `make` builds a fresh behaviour (default: T's default constructor).
  // Classes without a default constructor (configured from a table row) must pass `make`.
  template <class T>
  ClassBuilder<T> add(std::string name, std::function<std::unique_ptr<T>()> make = nullptr) {
    auto info = infoFor<T>(std::move(name));
    if (make) {
      info->make = [make]() -> std::unique_ptr<Behaviour> { return make(); };
    } else if constexpr (std::is_default_constructible_v<T>) {
      info->make = []() -> std::unique_ptr<Behaviour> { return std::make_unique<T>(); };
    } else {
      throw std::logic_error("behaviour class " + info->name + " needs a make function");
    }
    ClassInfo& ref = *info;
    insert(ref.name).info = std::move(info);
    return ClassBuilder<T>(ref);
  }

  // One class per row of `rows`, named by the row's `name`, built as make(row, index) and declared
  // by configure(builder, row, index). Only the names are taken now: a class is built when it is
  // first found, so a start-up that loads one scene pays for the few classes it names.
  template <class T, class Rows, class Configure, class Make>
  void addRows(const Rows& rows, Configure configure, Make make) {
    auto family = std::make_unique<RowsOf<T, Rows, Configure, Make>>(rows, configure, make);
    std::size_t i = 0;
    for (const auto& row : rows) {
      Entry& e = insert(std::string_view(row.name));
      e.family = family.get();
      e.row = i++;
    }
    families_.push_back(std::move(family));
  }

  // Safe on many threads at once: a class first found on two threads is built once.
  const ClassInfo* find(std::string_view name) const;
  std::vector<const ClassInfo*> all() const;

 private:
  template <class T>
  static std::unique_ptr<ClassInfo> infoFor(std::string name) {
    auto info = std::make_unique<ClassInfo>();
    info->name = std::move(name);
    info->hooks = hooksOf<T>();
    info->goalFloor = std::is_base_of_v<GoalFloor, T>;
    info->ballLauncher = std::is_base_of_v<BallLauncher, T>;
    return info;
  }

  // A table of classes not yet built.
  struct RowFamily {
    virtual ~RowFamily() = default;
    virtual std::unique_ptr<ClassInfo> build(std::size_t row) const = 0;
  };
  template <class T, class Rows, class Configure, class Make>
  struct RowsOf final : RowFamily {
    RowsOf(const Rows& r, Configure c, Make m) : rows(r), configure(c), make(m) {}
    const auto& at(std::size_t i) const { return *(std::begin(rows) + std::ptrdiff_t(i)); }
    std::unique_ptr<ClassInfo> build(std::size_t i) const override {
      auto info = infoFor<T>(std::string(at(i).name));
      // Two words, which std::function keeps without an allocation of its own.
      info->make = [family = this, i]() -> std::unique_ptr<Behaviour> {
        return std::unique_ptr<T>(family->make(family->at(i), i));
      };
      ClassBuilder<T> c(*info);
      configure(c, at(i), i);
      return info;
    }
    const Rows& rows;
    Configure configure;
    Make make;
  };

  struct Entry {
    mutable std::unique_ptr<ClassInfo> info;  // null until a row's class is first found
    const RowFamily* family = nullptr;
    std::size_t row = 0;
    mutable std::once_flag built;
  };
  // Throws if `name` is registered already; the name must outlive the registry (a row's name or
  // the ClassInfo's own).
  Entry& insert(std::string_view name);
  const ClassInfo* built(const Entry& e) const;

  std::map<std::string_view, Entry, std::less<>> classes_;
  std::vector<std::unique_ptr<RowFamily>> families_;
};

// One class per table row: registers every row of `rows` under its `name`, built as T(row) or by
// make(row, index), then configure(builder, row, index) declares its fields and methods. Rows
// must outlive the registry (constexpr tables do), and configure and make must not refer to the
// caller's locals: each class is built when it is first found.
template <class T, class Rows, class Configure, class Make>
void registerRows(Registry& registry, const Rows& rows, Configure configure, Make make) {
  registry.addRows<T>(rows, configure, make);
}

template <class T, class Rows, class Configure>
void registerRows(Registry& registry, const Rows& rows, Configure configure) {
  registerRows<T>(registry, rows, configure,
                  [](const auto& row, std::size_t) { return std::make_unique<T>(row); });
}

// A column parsed out of each row of a constexpr table, at compile time: parse(row) for every row.
template <class Row, std::size_t N, class Parse>
constexpr auto parseEachRow(const Row (&rows)[N], Parse parse) {
  std::array<decltype(parse(rows[0])), N> all{};
  for (std::size_t i = 0; i < N; ++i) all[i] = parse(rows[i]);
  return all;
}

// The check a family runs over its table at compile time: valid(row, beside[i]...) for every row,
// each table beside it read at the same index and as long as the rows.
template <class Valid, class Rows, class... Beside>
constexpr bool everyRowValid(Valid valid, const Rows& rows, const Beside&... beside) {
  std::size_t n = std::size(rows);
  if (((std::size(beside) != n) || ...)) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!valid(rows[i], beside[i]...)) return false;
  return true;
}
}  // namespace bc
