#include "play/register.h"

#include "engine/registry.h"
#include "play/chain.h"
#include "play/counting_floors.h"
#include "play/goal_floors.h"
#include "play/launchers.h"

namespace bc::play {
void registerPlay(Registry& registry) {
  registerLaunchers(registry);
  registerGoalFloors(registry);
  registerChainActivators(registry);
  registerCountingFloors(registry);
}
}  // namespace bc::play
