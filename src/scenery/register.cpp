#include "scenery/register.h"

#include "engine/registry.h"

namespace bc::scenery {
void registerScenery(Registry& registry) {
  (void)registry;
}
}  // namespace bc::scenery
