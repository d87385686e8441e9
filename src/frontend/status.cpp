// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/status.h"

#include <algorithm>
#include <vector>

#include "engine/behaviour.h"
#include "engine/level_status.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "frontend/i18n.h"

namespace bc::frontend {

namespace {
// An inactive object ends the search of its whole branch, so a panel that is switched off never
// counts; otherwise the object's own panel or one at any depth below it is enough.
bool hasPanel(const Object& o) {
  if (!o.activeInHierarchy()) return false;
  if (o.panel) return true;
  return std::any_of(o.children().begin(), o.children().end(),
                     [](const Object* c) { return hasPanel(*c); });
}
}  // namespace

LevelStatus readLevel(const Scene& scene) {
  LevelStatus v;
  // Qualified because the plain name here means the struct being returned, not the engine's reader
  // of the scene.
  bc::LevelStatus level(scene);
  v.launchers = level.ballsLeft();
  v.won = level.won();
  // The button is looked up only on a won level; with none found, ownEndScreen keeps its default.
  if (Object* win = v.won ? level.winButton() : nullptr) v.ownEndScreen = hasPanel(*win);
  v.playAgain = !v.won && level.playAgainShown();
  v.counted = level.ballsCounted();
  v.needed = level.ballsNeeded();
  for (auto& o : scene.objects()) {
    // The first title with text wins, in scene order, whether or not its object is active.
    if (o->label && o->name() == "title" && v.title.empty()) v.title = o->label->text;
    if (level.inPlayAgainPanel(*o)) v.panelObjects.insert(o.get());
  }
  return v;
}

// The plural follows the balls needed; the count made comes first in every language.
std::string madeItText(int counted, int needed) {
  // A negative count would turn into a huge unsigned number in the cast, so it is held at 0.
  return std::to_string(counted) + " " +
         trn("of %d ball made it", "of %d balls made it",
             static_cast<unsigned long>(std::max(0, needed)));
}

namespace {

// Each button of the level select's list with the level it opens (element j opens level j + 1).
template <class Visit>
void forEachLevelButton(const Scene& scene, Visit visit) {
  for (auto& o : scene.objects())
    for (auto& b : o->behaviours()) {
      if (b->className() != "levelyonetimi") continue;
      const FieldInfo* f = b->classInfo().field("buttonlarım");
      // The cast below is valid only for a list of references, so a field of another kind is
      // skipped.
      if (!f || f->kind != FieldKind::RefList) continue;
      auto& buttons = *static_cast<std::vector<Object*>*>(f->at(*b));
      // An empty slot still uses up its number: with element 1 null, element 2 opens level 3.
      for (std::size_t j = 0; j < buttons.size(); ++j)
        if (buttons[j]) visit(buttons[j], static_cast<int>(j) + 1);
    }
}

}  // namespace

std::unordered_map<const Object*, int> levelButtons(const Scene& scene) {
  std::unordered_map<const Object*, int> out;
  // A button listed twice keeps the first level it was found with.
  forEachLevelButton(scene, [&](const Object* button, int level) { out.emplace(button, level); });
  return out;
}

std::unordered_set<const Object*> completedLevelButtons(const Scene& scene, int reached) {
  std::unordered_set<const Object*> done;
  forEachLevelButton(scene, [&](const Object* button, int level) {
    // With reached at 4, the buttons of levels 1 to 3 are marked and that of level 4 is not.
    if (level < reached) done.insert(button);
  });
  return done;
}

}  // namespace bc::frontend
