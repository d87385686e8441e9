// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/author_tools.h"

#include <algorithm>
#include <string>

namespace bc::frontend {

// Joins the errors into one text, measures it wrapped, then draws a box of that height and the
// text over it. Lengths follow the interface scale, but the text never gets smaller than 12. With
// no errors nothing is drawn.
void drawSceneErrors(ImDrawList* dl, ImFont* font, const PointerMap& map,
                     const std::vector<Diagnostic>& errors) {
  if (errors.empty()) return;
  constexpr std::size_t kShown = 4;
  float s = map.uiScale(), size = std::max(12.0f, 32 * s), pad = 16 * s;
  float x = float(map.view.x) + pad, w = float(map.view.w) - 2 * pad;
  std::string text = "The scene file does not load; the last good scene plays on.\n";
  for (std::size_t i = 0; i < errors.size() && i < kShown; ++i) {
    const Diagnostic& d = errors[i];
    text += "\n" + d.file + (d.where.empty() ? "" : "\n  at " + d.where) + "\n  " + d.message;
  }
  if (errors.size() > kShown) text += "\n\n(" + std::to_string(errors.size() - kShown) + " more)";
  // The box drawn below relies on measuring and drawing with this same wrap. At scale 1 in a
  // 1080-wide view, pad is 16, w 1048 and wrap 1016.
  float wrap = w - 2 * pad;
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size());
  ImVec2 at(x, float(map.view.y) + 150 * s);
  dl->AddRectFilled(at, ImVec2(at.x + w, at.y + ts.y + 2 * pad), IM_COL32(120, 16, 16, 235),
                    12 * s);
  dl->AddText(font, size, ImVec2(at.x + pad, at.y + pad), IM_COL32(255, 240, 235, 255),
              text.c_str(), text.c_str() + text.size(), wrap);
}

}  // namespace bc::frontend
