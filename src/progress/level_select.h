// SPDX-License-Identifier: GPL-3.0-or-later
// The level-select menu and the resume button, both driven by the stored settings.
#pragma once

#include <vector>

#include "engine/behaviour.h"

namespace bc {
class Object;
class Registry;
}  // namespace bc

namespace bc::progress {

// levelyonetimi: at start, makes the button of every level above the record ("gelinenLevel",
// missing: 1) non-interactable. It never makes a button interactable; empty entries are skipped.
class Levelyonetimi : public Behaviour {
 public:
  void start() override;
  std::vector<Object*> buttonlarım;  // element j opens level j + 1
};

// yuklekaydedileni.yuklekaydedilenii: reads "tut" (missing: 0) into the class-wide `yukle` and
// loads that build index unless it is 0.
class Yuklekaydedileni : public Behaviour {
 public:
  void yuklekaydedilenii();
  static int& yukle(Game& game);
};

void registerLevelSelect(Registry& registry);

}  // namespace bc::progress
