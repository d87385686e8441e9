// SPDX-License-Identifier: GPL-3.0-or-later
// The finale's summary: how many levels are won and how many balls were shot.
#pragma once

#include "engine/behaviour.h"

namespace bc {
class Object;
class Registry;
}  // namespace bc

namespace bc::progress {

// ozet: our own kit piece for the end of the game. At start it writes two numbers into the texts
// of two labels: the levels won ("N of sonLevel": the levels below the record, and the one just
// won that shows the finale) and the balls shot since the game started. It writes nothing to the
// store, so the record is left as the last level set it.
class Ozet : public Behaviour {
 public:
  void start() override;
  Object* kazanilan = nullptr;  // label: levels won
  Object* atilan = nullptr;     // label: balls shot
  int sonLevel = 63;
};

void registerSummary(Registry& registry);

}  // namespace bc::progress
