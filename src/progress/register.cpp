#include "progress/register.h"

#include "engine/registry.h"

namespace bc::progress {
void registerProgress(Registry& registry) {
  (void)registry;
}
}  // namespace bc::progress
