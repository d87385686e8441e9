// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/registry.h"

namespace bc::core {
void registerCore(Registry& registry) {
  (void)registry;
}
}  // namespace bc::core
