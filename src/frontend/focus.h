// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard and controller focus over the scene's own buttons (the menu's level grid, a won
// level's next-level button): arrows and the d-pad move it to the nearest button that way, Tab
// (Shift+Tab) to the next (previous) in the scene's order, round at the ends. Only buttons that
// take a press are offered, so locked levels are skipped. Pure geometry over rectangles.
#pragma once

#include <vector>

#include "engine/parts.h"
#include "frontend/aim.h"

namespace bc::frontend {

// The rectangle to move to from `from` in direction `d` (nearer it than across it, nearest along
// it, favouring those in line), or -1 when there is none that way. With `from` -1, the first.
int focusStep(const std::vector<UiRect>& rects, int from, AimPad::Dir d);
// Tab order: the next (or previous) of `from`, round at the ends; -1 when there are none.
int focusNext(int count, int from, bool back);

}  // namespace bc::frontend
