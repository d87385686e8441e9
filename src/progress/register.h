#pragma once

namespace bc {
class Registry;
}

namespace bc::progress {
// Registers every behaviour class of this folder.
void registerProgress(Registry& registry);
}  // namespace bc::progress
