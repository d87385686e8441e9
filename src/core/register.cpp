/*
 * Registers nothing yet; the cast only marks the parameter as used.
 */
#include "engine/registry.h"

namespace bc::core {
void registerCore(Registry& registry) {
  (void)registry;
}
}  // namespace bc::core
