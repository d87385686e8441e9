// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/platform_rules.h"

#include "engine/game.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "frontend/i18n.h"

namespace bc::frontend {
namespace {

// The menu's Resume button's class.
constexpr const char* kResumeClass = "yuklekaydedileni";

}  // namespace

PlatformRules::Noted PlatformRules::note(Game& game) {
  Noted n;
  int index = game.sceneIndex();
  n.changed = index != lastScene_;
  lastScene_ = index;
  // A restart reloads the same index, and its shots start again from none.
  n.reloaded = game.sceneLoads() != lastLoad_;
  lastLoad_ = game.sceneLoads();
  if (n.changed && index >= kFirstLevel && index <= kLastLevel) game.setInt(kResumeKey, index);
  if (n.changed || n.reloaded) {
    // The texts as the level data gives them are translated; once a behaviour writes one, it is
    // shown as written.
    labelTexts_.clear();
    buttonTexts_.clear();
    if (game.scene())
      for (auto& o : game.scene()->objects()) {
        if (o->label) labelTexts_[o.get()] = {o->label->text, tr(o->label->text)};
        if (o->button) buttonTexts_[o.get()] = {o->button->text, tr(o->button->text)};
      }
  }
  // What the interface shows of the level; shots are counted as launchers go out of play.
  level_ = game.scene() ? readLevel(*game.scene()) : LevelStatus{};
  for (auto& [o, t] : labelTexts_)
    if (o->name() == "title" && t.given == level_.title) level_.title = t.shown;
  if (n.reloaded) shots_ = 0;
  if (!n.reloaded && level_.launchers < launchersSeen_) shots_ += launchersSeen_ - level_.launchers;
  launchersSeen_ = level_.launchers;
  completed_ = game.scene() ? completedLevelButtons(*game.scene(), game.getInt(kReachedKey, 1))
                            : std::unordered_set<const Object*>{};
  // Resume does nothing until a level has been played: shown so, and offered to no focus.
  locked_.clear();
  if (game.scene() && game.getInt(kResumeKey, 0) == 0)
    for (auto& o : game.scene()->objects())
      if (o->button)
        for (auto& b : o->behaviours())
          if (b->className() == kResumeClass) locked_.insert(o.get());
  return n;
}

void PlatformRules::resetProgress(Game& game) {
  game.setInt(kReachedKey, 1);
  game.setInt(kResumeKey, 0);
}

}  // namespace bc::frontend
