// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/level_select.h"

#include "core/record.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::progress {

void Levelyonetimi::start() {
  // Read with 1, not 0 as the record rule does: a fresh install still opens level 1.
  long long reached = game().getInt(core::kKeyReached, 1);
  for (std::size_t j = 0; j < buttonlarım.size(); ++j) {
    Object* button = buttonlarım[j];
    if (!button) continue;
    if (static_cast<long long>(j) + 1 > reached) button->setInteractable(false);
  }
}

int& Yuklekaydedileni::yukle(Game& game) {
  return game.classCounter("yuklekaydedileni", "yukle");
}

void Yuklekaydedileni::yuklekaydedilenii() {
  int& value = yukle(game());
  value = game().getInt(core::kKeyResume, 0);
  // Any other value goes to the loader as it is; the scene table decides whether it exists.
  if (value != 0) game().requestScene(value);
}

void registerLevelSelect(Registry& registry) {
  registry.add<Levelyonetimi>("levelyonetimi")
      .field("buttonlarım", &Levelyonetimi::buttonlarım, Needs::Button);
  registry.add<Yuklekaydedileni>("yuklekaydedileni")
      .method("yuklekaydedilenii", &Yuklekaydedileni::yuklekaydedilenii);
}

}  // namespace bc::progress
