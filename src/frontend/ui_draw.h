// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing pieces shared by the scene's interface and the window's own panels, so both look alike.
// Contract: inside an ImGui frame, game thread only. Rectangles are in drawable pixels.
#pragma once

#include <imgui.h>

#include <string>

#include "engine/parts.h"

namespace bc::frontend {

ImU32 toU32(const Color& c, float alphaScale = 1);
Color shade(const Color& c, float k);  // k > 0 lighter, k < 0 darker
Color greyed(const Color& c);
float luminance(const Color& c);
bool contains(const UiRect& r, float x, float y);

// Text centred in `r` (or at its corner when it has no size), wrapped to its width, with a soft
// drop shadow for contrast.
void centredText(ImDrawList* dl, ImFont* font, float size, const UiRect& r, const std::string& text,
                 ImU32 colour, bool shadow);

// The same with a dark rim all round instead of the shadow: light text that stays readable over
// white clouds and bright sky, as the level's title must.
void outlinedText(ImDrawList* dl, ImFont* font, float size, const UiRect& r,
                  const std::string& text, ImU32 colour);

// What `dl` drew from vertex `from` on, faded to `alpha` and moved down by `dy` pixels: a piece of
// the interface on its way in. Its hit areas stay where they are.
void fadeSince(ImDrawList* dl, int from, float alpha, float dy = 0);
// The one look of the window's panels (the pause pages, the level's card, the win banner): a
// dark card with a gold rim, its title in gold.
constexpr ImU32 kPanelGold = IM_COL32(255, 214, 90, 255);
void drawPanel(ImDrawList* dl, const UiRect& r, float s, float alpha = 1);

// The game's name as the title screen shows it: large gold letters over a chain of balls in the
// roster's colours.
void drawLogo(ImDrawList* dl, ImFont* font, float size, const UiRect& r, const std::string& text,
              float s);

struct ButtonLook {
  bool interactable = true, hovered = false, held = false;
  bool focused = false;  // keyboard focus: a ring around it
  bool done = false;     // a completed level: a tick in its corner
};

// A rounded button with a lifted edge and its text as large as fits; `s` is the interface scale.
void drawButton(ImDrawList* dl, ImFont* font, const UiRect& r, const std::string& text,
                const Color& color, const ButtonLook& look, float s);

// A level's button as its picture (the square u0..u1, v0..v1 of `texture`, or the locked one
// lu0..lv1 for a locked level), its number on a dark tab along the bottom, ticked once completed
// as drawButton does. Drawn into three channels of `dl`, split beforehand (its shadow, its
// picture, the rest), so that many pictures of one texture are drawn in one call, under the rest.
struct PictureArea {
  unsigned texture = 0;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  float lu0 = 0, lv0 = 0, lu1 = 1, lv1 = 1;
};
void drawPictureButton(ImDrawList* dl, ImFont* font, const UiRect& r, const std::string& text,
                       const PictureArea& picture, const ButtonLook& look, float s);

}  // namespace bc::frontend
