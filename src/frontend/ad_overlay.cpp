// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/ad_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "adsdk/adsdk.h"
#include "frontend/i18n.h"

namespace bc::frontend {
namespace {

// Centred in `r`: wrapped to its width, or for a single line shrunk to fit it.
void text(ImDrawList* dl, float size, const UiRect& r, const std::string& s, ImU32 colour,
          bool oneLine = false) {
  ImFont* font = ImGui::GetFont();
  // A wrap width of 0 turns ImGui's wrapping off, so a single line is measured and drawn whole.
  float wrap = oneLine ? 0.0f : r.w;
  if (oneLine) {
    float w = font->CalcTextSizeA(size, FLT_MAX, 0, s.c_str(), s.c_str() + s.size()).x;
    if (w > r.w * 0.9f) size *= r.w * 0.9f / w;
  }
  // Measured after any shrinking, since the centring needs the size that is drawn. Wrapped text is
  // centred as one block; its lines share a left edge.
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, wrap, s.c_str(), s.c_str() + s.size());
  dl->AddText(font, size, ImVec2(r.x + (r.w - ts.x) * 0.5f, r.y + (r.h - ts.y) * 0.5f), colour,
              s.c_str(), s.c_str() + s.size(), wrap);
}

ImVec2 min(const UiRect& r) {
  return {r.x, r.y};
}
ImVec2 max(const UiRect& r) {
  return {r.x + r.w, r.y + r.h};
}

}  // namespace

bool AdOverlay::up() const {
  return sdk_.screen().up;
}

bool AdOverlay::draw(const PointerMap& map, int drawableW, int drawableH) {
  // One snapshot serves the whole frame, so the bar, the label and the button agree on the time.
  adsdk::Screen s = sdk_.screen();
  if (!s.up) return false;
  float k = map.uiScale();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(float(drawableW), float(drawableH)));
  // Every path from here must reach ImGui::End, so nothing returns before it.
  ImGui::Begin("##advert", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The game shows through, dimmed, as it stands.
  dl->AddRectFilled(ImVec2(0, 0), ImVec2(float(drawableW), float(drawableH)),
                    IM_COL32(8, 10, 20, 215));

  bool rewarded = s.kind == adsdk::AdKind::Rewarded;
  // Rectangles are x, y, width, height in interface units: this one runs from 90 to 990 across and
  // 300 to 1620 down.
  UiRect card = map.uiToDrawable({90, 300, 900, 1320});
  dl->AddRectFilled(min(card), max(card), IM_COL32(250, 250, 246, 255), 36 * k);
  UiRect art = map.uiToDrawable({150, 440, 780, 620});
  ImU32 top = rewarded ? IM_COL32(255, 183, 3, 255) : IM_COL32(42, 157, 143, 255);
  ImU32 bottom = rewarded ? IM_COL32(251, 133, 0, 255) : IM_COL32(38, 70, 83, 255);
  // Corner colours go clockwise from the top left, so these pairs make a vertical gradient.
  dl->AddRectFilledMultiColor(min(art), max(art), top, top, bottom, bottom);
  // A little scene of the advertised game: three balls on a board.
  UiRect board = map.uiToDrawable({260, 860, 560, 40});
  dl->AddRectFilled(min(board), max(board), IM_COL32(240, 240, 240, 255), 12 * k);
  const ImU32 balls[] = {IM_COL32(226, 59, 59, 255), IM_COL32(59, 130, 226, 255),
                         IM_COL32(255, 210, 63, 255)};
  for (int i = 0; i < 3; ++i) {
    // An empty rectangle maps just a point, the ball's centre: 330, 500 and 670 across. With
    // radius 70 the balls end at 850, just above the board at 860.
    UiRect b = map.uiToDrawable({330.0f + 170.0f * i, 780, 0, 0});
    dl->AddCircleFilled(ImVec2(b.x, b.y), 70 * k, balls[i], 32);
  }
  text(dl, 86 * k, map.uiToDrawable({150, 320, 780, 110}), tr("Advertisement"),
       IM_COL32(40, 40, 48, 255));
  text(dl, 64 * k, map.uiToDrawable({150, 1090, 780, 100}),
       rewarded ? tr("Watch to the end for an extra ball")
                : tr("Chains of balls, one shot at a time"),
       IM_COL32(40, 40, 48, 255));

  std::string label;
  bool canClose = true;
  if (rewarded) {
    double left = std::max(0.0, s.rewardAt - s.now);
    // The floor keeps the division below defined when the reward is due at the moment of opening.
    // Opened at 10, due at 40 and now 25, the bar is 1 - 15 / 30, half full.
    double total = std::max(1e-6, s.rewardAt - s.openedAt);
    UiRect bar = map.uiToDrawable({150, 1220, 780, 40});
    dl->AddRectFilled(min(bar), max(bar), IM_COL32(220, 220, 215, 255), 20 * k);
    UiRect done = bar;
    done.w *= static_cast<float>(std::clamp(1 - left / total, 0.0, 1.0));
    dl->AddRectFilled(min(done), max(done), IM_COL32(251, 133, 0, 255), 20 * k);
    text(dl, 60 * k, map.uiToDrawable({150, 1270, 780, 90}),
         s.rewardEarned ? tr("Reward earned")
                        : withNumber(tr("Reward in %d s"), long(std::ceil(left))),
         IM_COL32(40, 40, 48, 255));
    label = s.rewardEarned ? tr("Close") : tr("Close (no reward)");
  } else {
    double left = s.closableAt - s.now;
    // The tolerance absorbs rounding: a tiny remainder would otherwise be rounded up to a whole
    // second and keep the button disabled.
    canClose = left <= 1e-9;
    label = canClose ? tr("Close") : withNumber(tr("Close in %d s"), long(std::ceil(left)));
  }

  UiRect close = map.uiToDrawable({290, 1400, 500, 160});
  ImGui::SetCursorScreenPos(min(close));
  ImGui::BeginDisabled(!canClose);
  bool pressed = ImGui::InvisibleButton("##close", ImVec2(close.w, close.h));
  // Refers to the last item submitted, so it must directly follow the button.
  bool held = ImGui::IsItemActive();
  ImGui::EndDisabled();
  ImU32 fill = !canClose ? IM_COL32(170, 170, 170, 255)
               : held    ? IM_COL32(30, 30, 36, 255)
                         : IM_COL32(52, 52, 64, 255);
  dl->AddRectFilled(min(close), max(close), fill, 40 * k);
  text(dl, 64 * k, close, label, IM_COL32(255, 255, 255, 255), true);
  ImGui::End();
  if (pressed && canClose) return sdk_.close();
  return false;
}

}  // namespace bc::frontend
