#include "app/classes.h"

#include "ads/register.h"
#include "core/register.h"
#include "engine/registry.h"
#include "play/register.h"
#include "progress/register.h"
#include "scenery/register.h"

namespace bc {

void registerAllClasses(Registry& registry) {
  core::registerCore(registry);
  play::registerPlay(registry);
  progress::registerProgress(registry);
  scenery::registerScenery(registry);
  ads::registerAds(registry);
}

}  // namespace bc
