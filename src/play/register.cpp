#include "play/register.h"

#include "engine/registry.h"
#include "play/chain.h"
#include "play/goal_floors.h"

namespace bc::play {
void registerPlay(Registry& registry) {
  registerGoalFloors(registry);
  registerChainActivators(registry);
}
}  // namespace bc::play
