#pragma once

namespace bc {
class Registry;
}

namespace bc::scenery {
// Registers every behaviour class of this folder.
void registerScenery(Registry& registry);
}  // namespace bc::scenery
