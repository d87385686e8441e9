#include "play/register.h"

#include "engine/registry.h"

namespace bc::play {
void registerPlay(Registry& registry) {
  (void)registry;
}
}  // namespace bc::play
