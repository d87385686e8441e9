#pragma once

namespace bc {
class Registry;
}

namespace bc::core {
// Registers every behaviour class of this folder.
void registerCore(Registry& registry);
}  // namespace bc::core
