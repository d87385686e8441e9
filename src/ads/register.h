#pragma once

namespace bc {
class Registry;
}

namespace bc::ads {
// Registers every behaviour class of this folder.
void registerAds(Registry& registry);
}  // namespace bc::ads
