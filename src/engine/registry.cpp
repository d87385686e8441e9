#include "engine/registry.h"

#include <stdexcept>

#include "engine/object.h"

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

const char* toString(Needs n) {
  switch (n) {
    case Needs::Object:
      return "object";
    case Needs::Body:
      return "body";
    case Needs::Line:
      return "line";
    case Needs::Camera:
      return "camera";
    case Needs::Sound:
      return "sound";
    case Needs::Trail:
      return "trail";
    case Needs::Animator:
      return "animator";
    case Needs::Button:
      return "button";
    case Needs::Label:
      return "label";
    case Needs::Render:
      return "render";
  }
  return "?";
}

bool objectHas(const Object& o, Needs n) {
  switch (n) {
    case Needs::Object:
      return true;
    case Needs::Body:
      return o.body != nullptr;
    case Needs::Line:
      return o.line != nullptr;
    case Needs::Camera:
      return o.camera != nullptr;
    case Needs::Sound:
      return o.sound != nullptr;
    case Needs::Trail:
      return o.trail != nullptr;
    case Needs::Animator:
      return o.animator != nullptr;
    case Needs::Button:
      return o.button != nullptr;
    case Needs::Label:
      return o.label != nullptr;
    case Needs::Render:
      return o.render != nullptr;
  }
  return false;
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
