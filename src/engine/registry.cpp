// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/registry.h"

#include <stdexcept>

namespace bc {

const char* toString(FieldKind k) {
  switch (k) {
    case FieldKind::Int:
      return "integer";
    case FieldKind::Float:
      return "number";
    case FieldKind::Bool:
      return "boolean";
    case FieldKind::Ref:
      return "object reference";
    case FieldKind::RefList:
      return "array of object references";
  }
  // Reached only by a value outside the enumerators, since each case returns.
  return "?";
}

// Linear search; of two fields with the same name, the one declared first wins.
const FieldInfo* ClassInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* ClassInfo::method(std::string_view n) const {
  for (auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

const ClassInfo* Registry::built(const Entry& e) const {
  // Entries from add() have no family and already hold their info. For a row, threads arriving
  // together wait for one build; if it throws, the flag stays unset and the next lookup tries
  // again.
  if (e.family) std::call_once(e.built, [&e] { e.info = e.family->build(e.row); });
  return e.info.get();
}

const ClassInfo* Registry::find(std::string_view name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : built(it->second);
}

// Builds every row class not yet found, so it gives up the lazy start-up; the result is sorted by
// name.
std::vector<const ClassInfo*> Registry::all() const {
  std::vector<const ClassInfo*> out;
  out.reserve(classes_.size());
  for (auto& [name, e] : classes_) out.push_back(built(e));
  return out;
}

Registry::Entry& Registry::insert(std::string_view name) {
  auto [it, added] = classes_.try_emplace(name);
  // try_emplace left the earlier entry untouched.
  if (!added) throw std::logic_error("behaviour class registered twice: " + std::string(name));
  return it->second;
}

}  // namespace bc
