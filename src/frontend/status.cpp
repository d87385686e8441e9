// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/status.h"

#include <vector>

#include "engine/behaviour.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/scene.h"

namespace bc::frontend {
namespace {

// The reference field `name` of `b`, or null when its class has none of that kind.
Object* refField(Behaviour& b, const char* name) {
  const FieldInfo* f = b.classInfo().field(name);
  if (!f || f->kind != FieldKind::Ref) return nullptr;
  return *static_cast<Object**>(f->at(b));
}

}  // namespace

LevelStatus readLevel(const Scene& scene) {
  LevelStatus s;
  for (auto& o : scene.objects()) {
    if (o->label && o->name() == "title" && s.title.empty()) s.title = o->label->text;
    for (auto& b : o->behaviours()) {
      const std::string& cls = b->className();
      // A shot launcher is disabled (and the ordinary one then removed). The extra ball waits
      // off until an advert earns it, so it counts only once it is on.
      if ((cls == "topkodu" || cls == "sontop") && b->enabled() &&
          (o->name() != "artibir" || o->activeInHierarchy()))
        ++s.launchers;
      if (Object* next = refField(*b, "nextlevbut"); next && next->activeInHierarchy())
        s.won = true;
    }
  }
  return s;
}

std::unordered_set<const Object*> completedLevelButtons(const Scene& scene, int reached) {
  std::unordered_set<const Object*> done;
  for (auto& o : scene.objects())
    for (auto& b : o->behaviours()) {
      if (b->className() != "levelyonetimi") continue;
      const FieldInfo* f = b->classInfo().field("buttonlarım");
      if (!f || f->kind != FieldKind::RefList) continue;
      auto& buttons = *static_cast<std::vector<Object*>*>(f->at(*b));
      // Element j opens level j + 1.
      for (std::size_t j = 0; j < buttons.size(); ++j)
        if (buttons[j] && static_cast<int>(j) + 1 < reached) done.insert(buttons[j]);
    }
  return done;
}

}  // namespace bc::frontend
