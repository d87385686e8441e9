// SPDX-License-Identifier: GPL-3.0-or-later
// The window's frame loop. On the desktop it is a plain loop; in the browser the page calls the
// frame once per display refresh and must get control back in between, so `runFrames` never
// returns there: whatever the frame uses must outlive the caller's scope (its stack is kept).
#pragma once

#include <functional>

namespace bc::frontend {

// Calls `frame` until it returns false.
void runFrames(std::function<bool()> frame);

}  // namespace bc::frontend
