#include "play/register.h"

#include "engine/registry.h"
#include "play/launchers.h"

namespace bc::play {
void registerPlay(Registry& registry) {
  registerLaunchers(registry);
}
}  // namespace bc::play
