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
  return "?";
}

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

const ClassInfo* Registry::find(std::string_view name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second.get();
}

std::vector<const ClassInfo*> Registry::all() const {
  std::vector<const ClassInfo*> out;
  for (auto& [k, v] : classes_) out.push_back(v.get());
  return out;
}

void Registry::insert(std::unique_ptr<ClassInfo> info) {
  std::string name = info->name;
  if (!classes_.emplace(name, std::move(info)).second)
    throw std::logic_error("behaviour class registered twice: " + name);
}

}  // namespace bc
