// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/behaviour.h"

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc {

const std::string& Behaviour::className() const {
  return class_->name;
}

void Behaviour::setEnabled(bool on) {
  // Only a change from off to on moves the version; switching off, or on twice, leaves it alone.
  if (on && !enabled_) ++game_->enableVersion_;
  enabled_ = on;
}

void Behaviour::invoke(std::string_view method, float delay) {
  game_->invoke(*this, method, delay);
}

void Behaviour::remove() {
  object_->removeBehaviour(this);
}

bool Behaviour::isSet(const void* ref, std::string_view field) {
  if (ref) return true;
  // The message is put together on each call with a null reference, also when this field has
  // already been logged.
  game_->logOnce(
      id_, field,
      class_->name + " on " + object_->path() + ": " + std::string(field) + " is not set");
  return false;
}

}  // namespace bc
