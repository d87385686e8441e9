// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows a level author: the errors of a scene file that no longer loads while
// `play --watch` keeps the last good scene playing.
// Contract: inside an ImGui frame, game thread only.
#pragma once

#include <imgui.h>

#include <vector>

#include "engine/json_reader.h"
#include "frontend/view.h"

namespace bc::frontend {

// A red box across the top of the view: each error's file, place (JSON pointer or line:column)
// and message, the first few of them.
void drawSceneErrors(ImDrawList* dl, ImFont* font, const PointerMap& map,
                     const std::vector<Diagnostic>& errors);

}  // namespace bc::frontend
