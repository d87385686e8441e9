// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace bc {
class Registry;
// Every behaviour class of the game, from one explicit list.
void registerAllClasses(Registry& registry);
}  // namespace bc
