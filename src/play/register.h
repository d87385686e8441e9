#pragma once

namespace bc {
class Registry;
}

namespace bc::play {
// Registers every behaviour class of this folder.
void registerPlay(Registry& registry);
}  // namespace bc::play
