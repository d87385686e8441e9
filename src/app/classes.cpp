// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/classes.h"

#include "engine/registry.h"

namespace bc {

// Each game folder's own list, defined in its register.cpp.
namespace core {
void registerCore(Registry& registry);
}
namespace play {
void registerPlay(Registry& registry);
}
namespace progress {
void registerProgress(Registry& registry);
}
namespace scenery {
void registerScenery(Registry& registry);
}
namespace ads {
void registerAds(Registry& registry);
}

void registerAllClasses(Registry& registry) {
  core::registerCore(registry);
  play::registerPlay(registry);
  progress::registerProgress(registry);
  scenery::registerScenery(registry);
  ads::registerAds(registry);
}

}  // namespace bc
