// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/ui_draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace bc::frontend {

// Turns rectangles, text and button states into shapes appended to a Dear ImGui draw list, and
// keeps nothing between calls. Colours start as floats, are greyed or shaded by a button's state,
// then are packed to bytes here. Later shapes cover earlier ones, so rims and shadows go in before
// what they surround. Text, plain or rimmed, ends up in centredText. fadeSince works afterwards,
// on vertices already in the list, so a caller must note the vertex count before drawing the piece
// it wants to fade.
ImU32 toU32(const Color& c, float alphaScale) {
  auto b = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a * alphaScale));
}

// Positive k moves each channel that share of the way to white, negative k scales it towards
// black: 0.5 becomes 0.56 at k = 0.12 and 0.41 at k = -0.18. Alpha is kept. With k in -1..1,
// channels in 0..1 stay in range.
Color shade(const Color& c, float k) {
  if (k >= 0) return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
  return {c.r * (1 + k), c.g * (1 + k), c.b * (1 + k), c.a};
}

// Squeezes brightness into 0.35..0.65, so black and white buttons both come out a middling grey
// but can still be told apart.
Color greyed(const Color& c) {
  float y = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  float g = 0.35f + y * 0.3f;
  return {g, g, g, c.a * 0.55f};
}

float luminance(const Color& c) {
  return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Left and top edges count, right and bottom do not, so of two rectangles that touch, a point on
// the shared edge belongs to one. A rectangle of zero width or height contains nothing.
bool contains(const UiRect& r, float x, float y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

void centredText(ImDrawList* dl, ImFont* font, float size, const UiRect& r, const std::string& text,
                 ImU32 colour, bool shadow) {
  if (text.empty()) return;
  // A wrap width of 0 means no wrapping to ImGui. Wrapped text is centred as one block; its lines
  // stay aligned left within it.
  float wrap = r.w > 0 ? r.w : 0.0f;
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size());
  // One positive side is enough for centring; only a rectangle with neither puts the text at its
  // corner.
  ImVec2 pos = r.w > 0 || r.h > 0 ? ImVec2(r.x + (r.w - ts.x) * 0.5f, r.y + (r.h - ts.y) * 0.5f)
                                  : ImVec2(r.x, r.y);
  if (shadow) {
    float o = std::max(1.0f, size * 0.05f);
    dl->AddText(font, size, ImVec2(pos.x + o, pos.y + o), IM_COL32(0, 0, 0, 90), text.c_str(),
                text.c_str() + text.size(), wrap);
  }
  dl->AddText(font, size, pos, colour, text.c_str(), text.c_str() + text.size(), wrap);
}

void outlinedText(ImDrawList* dl, ImFont* font, float size, const UiRect& r,
                  const std::string& text, ImU32 colour) {
  float o = std::max(1.5f, size * 0.045f);
  for (int i = 0; i < 16; ++i) {
    float a = float(i) * 0.3926991f;  // a sixteenth of a turn
    // The rectangle is moved but keeps its size, so every copy wraps at the same words as the text
    // on top.
    UiRect at{r.x + o * std::cos(a), r.y + o * std::sin(a), r.w, r.h};
    centredText(dl, font, size, at, text, IM_COL32(16, 24, 40, 210), false);
  }
  centredText(dl, font, size, r, text, colour, false);
}

void drawPanel(ImDrawList* dl, const UiRect& r, float s, float alpha) {
  // Scales each colour's own opacity, so card and rim fade together: at alpha 0.5 the card's 228
  // becomes 114 and the rim's 255 becomes 127.
  auto a = [alpha](int v) { return static_cast<int>(float(v) * std::clamp(alpha, 0.0f, 1.0f)); };
  float round = 44 * s;
  dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), IM_COL32(16, 24, 40, a(228)),
                    round);
  dl->AddRect(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), IM_COL32(255, 214, 90, a(255)), round,
              0, std::max(2.0f, 6 * s));
}

void drawLogo(ImDrawList* dl, ImFont* font, float size, const UiRect& r, const std::string& text,
              float s) {
  // A rim of eight copies, not sixteen: the title stands where clouds pass, and every frame a
  // cloud moves redraws it.
  float o = std::max(1.5f, size * 0.04f);
  for (int i = 0; i < 8; ++i) {
    float a = float(i) * 0.7853982f;  // an eighth of a turn
    centredText(dl, font, size, {r.x + o * std::cos(a), r.y + o * std::sin(a), r.w, r.h}, text,
                IM_COL32(16, 24, 40, 220), false);
  }
  centredText(dl, font, size, r, text, kPanelGold, false);
  // Seven balls on a chain under the letters: red, blue, green, yellow, violet, orange, gold.
  const ImU32 balls[] = {IM_COL32(226, 59, 59, 255),  IM_COL32(59, 130, 226, 255),
                         IM_COL32(60, 180, 90, 255),  IM_COL32(240, 200, 40, 255),
                         IM_COL32(150, 80, 210, 255), IM_COL32(245, 140, 40, 255),
                         IM_COL32(255, 214, 90, 255)};
  // At s = 1 the row is 7 * 40 + 6 * 26 = 436 pixels wide. n, the loop below and the colour table
  // must agree on the number of balls.
  float rad = 20 * s, gap = 26 * s, n = 7;
  float width = n * 2 * rad + (n - 1) * gap;
  // x is the first ball's centre, hence the added radius; the chain ends at the last centre, two
  // radii short of the width. The balls hang below r, so a caller has to leave room there.
  float x = r.x + (r.w - width) * 0.5f + rad, y = r.y + r.h + rad * 0.6f;
  dl->AddLine(ImVec2(x, y), ImVec2(x + width - 2 * rad, y), IM_COL32(16, 24, 40, 230),
              std::max(2.0f, 7 * s));
  for (int i = 0; i < 7; ++i, x += 2 * rad + gap) {
    dl->AddCircleFilled(ImVec2(x, y), rad + std::max(1.5f, 3 * s), IM_COL32(16, 24, 40, 230));
    dl->AddCircleFilled(ImVec2(x, y), rad, balls[i]);
    // A highlight up and to the left, as the glossy balls in play have.
    dl->AddCircleFilled(ImVec2(x - rad * 0.35f, y - rad * 0.35f), rad * 0.28f,
                        IM_COL32(255, 255, 255, 170));
  }
}

namespace {

// Outside the button, white over a dark rim, so it shows on any background.
void focusRing(ImDrawList* dl, const UiRect& r, float round, float lift, float s) {
  // The gap keeps the ring clear of the button, and the bottom edge also goes down by lift to take
  // in the raised edge. Adding g to the corner radius keeps the curves parallel.
  float g = std::max(2.0f, 10.0f * s), w = std::max(2.0f, 6.0f * s);
  dl->AddRect(ImVec2(r.x - g, r.y - g), ImVec2(r.x + r.w + g, r.y + r.h + lift + g),
              IM_COL32(20, 20, 30, 200), round + g, 0, w + 2.0f);
  // Two pixels thinner than the dark stroke on the same path, which leaves a pixel of dark on each
  // side.
  dl->AddRect(ImVec2(r.x - g, r.y - g), ImVec2(r.x + r.w + g, r.y + r.h + lift + g),
              IM_COL32(255, 255, 255, 255), round + g, 0, w);
}

// A tick badge on the top right corner of a completed level's button.
void tick(ImDrawList* dl, const UiRect& r) {
  float d = std::min(r.w, r.h) * 0.46f;
  // The centre lies 0.35 d inside the corner and the radius is 0.5 d, so the badge sticks out by
  // 0.15 d. On a 100 pixel square d is 46 and it overhangs by about 7 pixels.
  ImVec2 c0(r.x + r.w - d * 0.35f, r.y + d * 0.35f);
  dl->AddCircleFilled(c0, d * 0.5f, IM_COL32(255, 255, 255, 255));
  dl->AddCircle(c0, d * 0.5f, IM_COL32(30, 130, 70, 255), 0, std::max(1.0f, d * 0.08f));
  ImVec2 pts[3] = {ImVec2(c0.x - d * 0.24f, c0.y + d * 0.01f),
                   ImVec2(c0.x - d * 0.06f, c0.y + d * 0.19f),
                   ImVec2(c0.x + d * 0.25f, c0.y - d * 0.17f)};
  dl->AddPolyline(pts, 3, IM_COL32(30, 150, 80, 255), 0, std::max(1.5f, d * 0.13f));
}

}  // namespace

void drawButton(ImDrawList* dl, ImFont* font, const UiRect& r, const std::string& text,
                const Color& color, const ButtonLook& look, float s) {
  Color c = color;
  // Being locked wins over being held, and held over hovered, so a locked button does not react to
  // the pointer.
  if (!look.interactable)
    c = greyed(c);
  else if (look.held)
    c = shade(c, -0.18f);
  else if (look.hovered)
    c = shade(c, 0.12f);
  float round = std::min(r.h * 0.5f, 36.0f * s);
  // A held or locked button has no lift, so it looks pressed flat. Its face and text do not move.
  float lift = look.interactable && !look.held ? std::max(1.0f, 6.0f * s) : 0.0f;
  if (look.focused) focusRing(dl, r, round, lift, s);
  dl->AddRectFilled(ImVec2(r.x, r.y + lift), ImVec2(r.x + r.w, r.y + r.h + lift),
                    toU32(shade(c, -0.35f), 0.9f), round);
  dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), toU32(c), round);
  // Text as large as the button allows, shrunk to fit its width.
  float size = std::min(r.h * 0.46f, 84.0f * s);
  if (!text.empty()) {
    float w = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str()).x;
    // Width grows in proportion to size, so one correction is enough: text 330 wide on a button
    // 300 wide is scaled by 264 / 330 = 0.8.
    if (w > r.w * 0.88f) size *= r.w * 0.88f / w;
  }
  // Judged by the colour passed in, not the shaded one, so the text does not flip between dark and
  // white as the pointer comes and goes.
  Color tc = luminance(color) > 0.65f ? Color{0.1f, 0.1f, 0.12f, 1} : Color{1, 1, 1, 1};
  if (!look.interactable) tc.a = 0.6f;
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str());
  // The position is worked out here and passed with no size, so centredText neither wraps nor
  // centres it again.
  UiRect tr{r.x + (r.w - ts.x) * 0.5f, r.y + (r.h - ts.y) * 0.5f, 0, 0};
  centredText(dl, font, size, tr, text, toU32(tc), look.interactable);
  if (look.done) tick(dl, r);
}

void drawPictureButton(ImDrawList* dl, ImFont* font, const UiRect& r, const std::string& text,
                       const PictureArea& picture, const ButtonLook& look, float s) {
  float round = std::min(r.h * 0.5f, 28.0f * s);
  float lift = look.interactable && !look.held ? std::max(1.0f, 6.0f * s) : 0.0f;
  // Only what shows is drawn: a locked button lies flat, its picture dimmed, with no rim (a menu
  // of sixty pictures costs no more to draw than one of plain buttons).
  if (lift > 0) {
    // The channel is set before each layer, and the list is left on channel 2 on return. The
    // caller must have split it and must merge it afterwards.
    dl->ChannelsSetCurrent(0);
    dl->AddRectFilled(ImVec2(r.x, r.y + lift), ImVec2(r.x + r.w, r.y + r.h + lift),
                      IM_COL32(10, 14, 24, 200), round);
  }
  dl->ChannelsSetCurrent(1);
  bool open = look.interactable;
  // The locked picture has its own place in the same texture, so switching to it needs no change
  // of texture.
  float u0 = open ? picture.u0 : picture.lu0, v0 = open ? picture.v0 : picture.lv0;
  float u1 = open ? picture.u1 : picture.lu1, v1 = open ? picture.v1 : picture.lv1;
  // A button that is not square shows the middle of the square.
  float aspect = r.w / std::max(1.0f, r.h);
  if (aspect < 1) {
    // The cut is a share of this picture's own span, so it stays inside its place in the texture.
    // For a button of 200 x 250 the aspect is 0.8 and a tenth goes from each side.
    float cut = (u1 - u0) * (1 - aspect) * 0.5f;
    u0 += cut, u1 -= cut;
  } else if (aspect > 1) {
    float cut = (v1 - v0) * (1 - 1 / aspect) * 0.5f;
    v0 += cut, v1 -= cut;
  }
  ImU32 tint = look.held ? IM_COL32(200, 200, 200, 255) : IM_COL32(255, 255, 255, 255);
  auto id = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(picture.texture));
  dl->AddImageRounded(id, ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), ImVec2(u0, v0),
                      ImVec2(u1, v1), tint, round);
  dl->ChannelsSetCurrent(2);
  if (look.focused) focusRing(dl, r, round, lift, s);
  if (open)
    dl->AddRect(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h),
                look.hovered ? IM_COL32(255, 255, 255, 255) : IM_COL32(255, 214, 90, 230), round, 0,
                std::max(1.0f, 4.0f * s));
  // The number on a dark tab along the bottom edge.
  float h = r.h * 0.36f, size = h * 0.86f;
  // At least half the button wide and at most all of it. On a 100 pixel square h is 36, so text 20
  // wide gets the minimum of 50 and text 60 wide gets 81.6.
  float w = std::max(font->CalcTextSizeA(size, FLT_MAX, 0, text.c_str()).x + h * 0.6f, r.w * 0.5f);
  w = std::min(w, r.w);
  UiRect tab{r.x + (r.w - w) * 0.5f, r.y + r.h - h, w, h};
  dl->AddRectFilled(ImVec2(tab.x, tab.y), ImVec2(tab.x + tab.w, tab.y + tab.h),
                    look.interactable ? IM_COL32(16, 24, 40, 220) : IM_COL32(40, 42, 48, 220),
                    h * 0.5f, ImDrawFlags_RoundCornersTop);
  centredText(dl, font, size, tab, text,
              look.interactable ? IM_COL32(255, 255, 255, 255) : IM_COL32(190, 190, 190, 200),
              false);
  if (look.done) tick(dl, r);
}

void fadeSince(ImDrawList* dl, int from, float alpha, float dy) {
  // Fully arrived and not displaced: the vertices can stay as they are.
  if (alpha >= 1 && dy == 0) return;
  // Scaled to 256, not 255, so that the shift by 8 below returns full alpha unchanged: 200 * 256
  // >> 8 is 200, and at alpha 0.5 it is 100.
  auto a = static_cast<unsigned>(std::clamp(alpha, 0.0f, 1.0f) * 256);
  for (int i = std::max(0, from); i < dl->VtxBuffer.Size; ++i) {
    ImDrawVert& v = dl->VtxBuffer[i];
    v.pos.y += dy;
    unsigned old = (v.col >> IM_COL32_A_SHIFT) & 0xffu;
    // Multiplies the alpha already there, so translucent parts keep their proportions and a second
    // fade over the same vertices adds to the first.
    v.col = (v.col & ~IM_COL32_A_MASK) | (((old * a) >> 8) << IM_COL32_A_SHIFT);
  }
}

}  // namespace bc::frontend
