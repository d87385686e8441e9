#include "engine/registry.h"

namespace bc::ads {
void registerAds(Registry& registry) {
  (void)registry;
}
}  // namespace bc::ads
