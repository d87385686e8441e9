// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/registry.h"
#include "progress/bundle_check.h"
#include "progress/level_select.h"
#include "progress/navigation.h"

namespace bc::progress {
// Hands the one registry to three registration functions in turn, so their classes can be found by
// name.
void registerProgress(Registry& registry) {
  registerLevelSelect(registry);
  registerNavigation(registry);
  registerBundleCheck(registry);
}
}  // namespace bc::progress
