// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/registry.h"
#include "play/chain.h"
#include "play/counting_floors.h"
#include "play/goal_floors.h"
#include "play/landed.h"
#include "play/launchers.h"
#include "play/out_of_field.h"
#include "play/safety_net.h"

namespace bc::play {
// Gathers the folder's registrations into one call, handing the same registry to each family in
// turn; a new family needs its own line here to be registered with them.
void registerPlay(Registry& registry) {
  registerLaunchers(registry);
  registerGoalFloors(registry);
  registerChainActivators(registry);
  registerCountingFloors(registry);
  registerLandedBallHandlers(registry);
  registerOutOfField(registry);
  registerSafetyNet(registry);
}
}  // namespace bc::play
