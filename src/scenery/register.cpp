// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/registry.h"
#include "scenery/movers.h"

namespace bc::scenery {
// Passes the registry on to registerMovers, the folder's one registration function.
void registerScenery(Registry& registry) {
  registerMovers(registry);
}
}  // namespace bc::scenery
