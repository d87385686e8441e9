// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/panels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "frontend/i18n.h"
#include "frontend/ui_draw.h"

namespace bc::frontend {
namespace {

// Draws the pause, settings, reset and level pack pages, or the corner buttons when no page is
// open, and reports what was pressed. draw() runs once a frame: it stores the map, font and Enter
// key for its helpers, opens one ImGui window over the whole display and lays out the current
// page. A button is drawn and tested in the same call, and the press goes back as a PanelAction
// for the caller to carry out, with `chosen_` set for a pack or level. Pages change through
// show(), showPack() and back(). Layout is in reference units, turned into drawable pixels by the
// PointerMap.
const Color kBlue{0.18f, 0.53f, 0.93f, 1};
const Color kGreen{0.18f, 0.66f, 0.42f, 1};
const Color kRed{0.85f, 0.27f, 0.24f, 1};
const Color kGrey{0.36f, 0.4f, 0.48f, 1};
const Color kWhite{1, 1, 1, 1};

// Layout of the pages, in reference coordinates: a card with a title, then rows of buttons.
constexpr float kCardX = 120, kCardW = 840, kRowX = 240, kRowW = 600, kRowH = 140, kGap = 30;

UiRect row(float y) {
  return {kRowX, y, kRowW, kRowH};
}

// Darkens the whole view first, then draws the panel over it. The title's box ends 160 units below
// `top`, so a page's own content has to start lower than that.
void card(ImDrawList* dl, ImFont* font, const PointerMap& m, float top, float height,
          const std::string& title) {
  const Viewport& v = m.view;
  float s = m.uiScale();
  dl->AddRectFilled(ImVec2(float(v.x), float(v.y)), ImVec2(float(v.x + v.w), float(v.y + v.h)),
                    IM_COL32(0, 0, 0, 140));
  UiRect c = m.uiToDrawable({kCardX, top, kCardW, height});
  drawPanel(dl, c, s);
  centredText(dl, font, 84 * s, m.uiToDrawable({kCardX, top + 40, kCardW, 120}), title, kPanelGold,
              true);
}

// The name is put in by replacement, not by a format call, so a percent sign in it stays plain
// text. A translation may place the %s anywhere; one without it is shown without the author.
std::string byAuthor(const std::string& author) {
  std::string text = tr("by %s");
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, author);
  return text;
}

}  // namespace

UiRect Panels::cornerRect() {
  return {944, 36, 104, 104};
}

UiRect Panels::packsRect() {
  return {32, 36, 240, 104};
}

// Knows only what the last draw() laid out, as that call clears the map first; any other id gives
// an empty rectangle.
UiRect Panels::lastRect(const std::string& id) const {
  auto it = rects_.find(id);
  return it == rects_.end() ? UiRect{} : it->second;
}

void Panels::show(Page p) {
  // Remembers where Settings was opened from, for back(). Coming from ConfirmReset or Packs
  // matches neither line and keeps the old answer, so Pause, Settings, ConfirmReset and two steps
  // back end at Pause again. Both tests need the old `page_`, so they come before it is replaced.
  if (p == Page::Settings && page_ == Page::Pause) settingsFromPause_ = true;
  if (p == Page::Settings && page_ == Page::None) settingsFromPause_ = false;
  page_ = p;
  appearing_ = focusFirst_ = p != Page::None;
}

void Panels::showPack(int index) {
  // The index is not checked here; packLevelsPage() checks it against the list it is given when it
  // draws.
  pack_ = index;
  show(Page::PackLevels);
}

void Panels::back() {
  switch (page_) {
    case Page::PackLevels:
      show(Page::Packs);
      break;
    case Page::Packs:
    case Page::ConfirmReset:
      show(Page::Settings);
      break;
    case Page::Settings:
      show(settingsFromPause_ ? Page::Pause : Page::None);
      break;
    case Page::Pause:
    case Page::None:
      show(Page::None);
      break;
  }
}

// Returns true in the frame the button is pressed, by ImGui's own activation or by Enter while it
// has the focus. It reads `map_`, `font_` and `enter_`, so it works only inside draw(), with the
// page's window begun.
bool Panels::button(const char* id, const UiRect& ref, const std::string& text, const Color& color,
                    bool enabled, bool done) {
  UiRect r = map_->uiToDrawable(ref);
  rects_[id] = r;
  ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
  // A locked button is drawn but neither pressed nor reached by the focus.
  ImGui::BeginDisabled(!enabled);
  // Takes the input but paints nothing; drawButton() paints the same rectangle afterwards, once
  // hover and press are known. The size is held to at least 1 because ImGui asserts on a zero one.
  bool pressed = ImGui::InvisibleButton(id, ImVec2(std::max(1.0f, r.w), std::max(1.0f, r.h)));
  ImGui::EndDisabled();
  if (!enabled) {
    ButtonLook look;
    look.interactable = false;
    drawButton(ImGui::GetWindowDrawList(), font_, r, text, color, look, map_->uiScale());
    return false;
  }
  // The first enabled button drawn after show() takes the keyboard focus, once. The order in which
  // a page lists its buttons therefore decides where the focus starts; locked ones have returned
  // above.
  if (focusFirst_) {
    ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
    focusFirst_ = false;
  }
  bool focused = ImGui::IsItemFocused();
  if (focused && enter_) pressed = true;
  ButtonLook look;
  look.hovered = ImGui::IsItemHovered();
  look.held = ImGui::IsItemActive();
  look.focused = focused;
  look.done = done;
  drawButton(ImGui::GetWindowDrawList(), font_, r, text, color, look, map_->uiScale());
  return pressed;
}

// The buttons shown over the game while no page is open: one at the right that pauses in play and
// opens the settings in the menu, and a second at the left for the packs, only in the menu and
// only when there are some.
PanelAction Panels::corner(const PanelState& st) {
  UiRect r = map_->uiToDrawable(cornerRect());
  rects_["corner"] = r;
  ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
  ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, r.w), std::max(1.0f, r.h)));
  // NoNav and NoFocusOnAppearing keep this small window from taking the keyboard focus when it
  // comes up.
  ImGui::Begin("##corner", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
  bool pressed = ImGui::InvisibleButton("##cornerbutton", ImVec2(std::max(1.0f, r.w), r.h));
  ButtonLook look;
  look.hovered = ImGui::IsItemHovered();
  look.held = ImGui::IsItemActive();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float s = map_->uiScale();
  Color c{0.1f, 0.12f, 0.18f, 0.55f};
  drawButton(dl, font_, r, st.inMenu ? "\u2699" : "", c, look, s);
  if (!st.inMenu) {  // two bars
    // Bars and the gap between them are equally wide: for a button 100 wide they cover 29 to 43
    // and 57 to 71.
    float bw = r.w * 0.14f, bh = r.h * 0.42f, cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
    for (float x : {cx - bw * 1.5f, cx + bw * 0.5f})
      dl->AddRectFilled(ImVec2(x, cy - bh * 0.5f), ImVec2(x + bw, cy + bh * 0.5f),
                        IM_COL32(255, 255, 255, 255), bw * 0.3f);
  }
  ImGui::End();
  if (pressed) return st.inMenu ? PanelAction::Settings : PanelAction::Pause;
  if (!st.inMenu || !st.packs || st.packs->empty()) return PanelAction::None;
  // `r` is used again for the second button; the first one is finished by now.
  r = map_->uiToDrawable(packsRect());
  rects_["packs"] = r;
  ImGui::SetNextWindowPos(ImVec2(r.x, r.y));
  ImGui::SetNextWindowSize(ImVec2(std::max(1.0f, r.w), std::max(1.0f, r.h)));
  ImGui::Begin("##packscorner", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
  pressed = ImGui::InvisibleButton("##packsbutton", ImVec2(std::max(1.0f, r.w), r.h));
  ButtonLook packsLook;
  packsLook.hovered = ImGui::IsItemHovered();
  packsLook.held = ImGui::IsItemActive();
  drawButton(ImGui::GetWindowDrawList(), font_, r, tr("Packs"), c, packsLook, s);
  ImGui::End();
  return pressed ? PanelAction::Packs : PanelAction::None;
}

PanelAction Panels::draw(const PointerMap& map, ImFont* font, const PanelState& st) {
  map_ = &map;
  // The helpers read these two members instead of taking parameters, so both are set before
  // anything is laid out, corner() included.
  font_ = font;
  rects_.clear();
  if (page_ == Page::None) return corner(st);

  ImGuiIO& io = ImGui::GetIO();
  // Key repeat is off, so holding Enter down presses a button once and does not run on through the
  // page that opens next.
  enter_ = ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter], false) ||
           ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_KeyPadEnter], false);
  const char* name = page_ == Page::Pause        ? "##pause"
                     : page_ == Page::Settings   ? "##settings"
                     : page_ == Page::Packs      ? "##packs"
                     : page_ == Page::PackLevels ? "##packlevels"
                                                 : "##reset";
  // Focus has to be asked for before Begin, and only in the first frame after show().
  if (appearing_) ImGui::SetNextWindowFocus();
  appearing_ = false;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoScrollWithMouse);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  float s = map.uiScale();
  PanelAction act = PanelAction::None;
  // Keeps the first press of a frame. The button call is an argument, so it has already run and
  // drawn itself even when its press is dropped.
  auto on = [&](bool pressed, PanelAction a) {
    if (pressed && act == PanelAction::None) act = a;
  };

  switch (page_) {
    case Page::Pause: {
      bool packs = st.inMenu && st.packs && !st.packs->empty();
      // Must agree with the buttons listed below, since the card's height comes from it. In play
      // with a best run but no solution there are 6 rows: h = 220 + 840 + 150 + 70 = 1280, and the
      // card starts at 960 - 640 = 320.
      int rows = st.inMenu ? 3 + packs : 5 + (st.solution ? 1 : 0) + (st.best ? 1 : 0);
      float h = 220 + rows * kRowH + (rows - 1) * kGap + 70;
      float top = 960 - h / 2, y = top + 220;
      card(dl, font, map, top, h, tr("Paused"));
      // Hands out the current row and moves on by 170, so a button that is left out leaves no
      // hole.
      auto next = [&] {
        float at = y;
        y += kRowH + kGap;
        return row(at);
      };
      on(button("continue", next(), tr("Continue"), kGreen), PanelAction::Continue);
      if (packs) on(button("packs", next(), tr("Level packs"), kBlue), PanelAction::Packs);
      if (!st.inMenu) {
        on(button("restart", next(), tr("Restart"), kBlue), PanelAction::Restart);
        on(button("menu", next(), tr("Menu"), kBlue), PanelAction::Menu);
        if (st.best)
          on(button("best", next(), tr("Watch your best"), kBlue), PanelAction::WatchBest);
        if (st.solution)
          on(button("solution", next(), tr("Watch the solution"), kBlue),
             PanelAction::WatchSolution);
      }
      on(button("settings", next(), tr("Settings"), kBlue), PanelAction::Settings);
      on(button("quit", next(), tr("Quit"), kGrey), PanelAction::Quit);
      break;
    }
    case Page::Settings: {
      bool adverts = st.adverts;
      // The adverts row only where the game has adverts; the card stays centred.
      float h = 1700 + (adverts ? kRowH + kGap : 0), top = 980 - h / 2;
      card(dl, font, map, top, h, tr("Settings"));
      // `y` runs down the page by hand, and `h` has to keep up with it: without adverts Back ends
      // at top + 1580 of a card 1700 high. Another row needs kRowH + kGap = 170 more in `h`.
      float y = top + 200;
      std::string volume = st.muted ? tr("Sound volume (muted this run)") : tr("Sound volume");
      centredText(dl, font, 52 * s, map.uiToDrawable({kCardX, y, kCardW, 80}), volume,
                  toU32(Color{0.85f, 0.88f, 0.95f, 1}), false);
      y += 90;
      on(button("quieter", {kRowX, y, 160, kRowH}, "\u2212", kBlue), PanelAction::VolumeDown);
      // The number sits between the two 160 wide buttons, in the 600 - 320 = 280 units left over.
      centredText(dl, font, 64 * s, map.uiToDrawable({kRowX + 160, y, kRowW - 320, kRowH}),
                  std::to_string(st.prefs.volume) + "%", toU32(kWhite), true);
      on(button("louder", {kRowX + kRowW - 160, y, 160, kRowH}, "+", kBlue), PanelAction::VolumeUp);
      y += kRowH + kGap + 20;
      centredText(dl, font, 52 * s, map.uiToDrawable({kCardX, y, kCardW, 80}),
                  tr("Stick sensitivity"), toU32(Color{0.85f, 0.88f, 0.95f, 1}), false);
      y += 90;
      on(button("slower", {kRowX, y, 160, kRowH}, "\u2212", kBlue), PanelAction::SensitivityDown);
      centredText(dl, font, 64 * s, map.uiToDrawable({kRowX + 160, y, kRowW - 320, kRowH}),
                  std::to_string(st.prefs.stickSensitivity) + "%", toU32(kWhite), true);
      on(button("faster", {kRowX + kRowW - 160, y, 160, kRowH}, "+", kBlue),
         PanelAction::SensitivityUp);
      y += kRowH + kGap + 20;
      // The label tells the present state, not what a press would change it to; the same goes for
      // the rows below.
      on(button("fullscreen", row(y),
                st.fullscreen ? tr("Full screen: on") : tr("Full screen: off"), kBlue),
         PanelAction::ToggleFullscreen);
      y += kRowH + kGap;
      on(button("framecap", row(y),
                st.prefs.frameCap == FrameCap::Display ? tr("Frame rate: display")
                                                       : tr("Frame rate: unlimited"),
                kBlue),
         PanelAction::ToggleFrameCap);
      y += kRowH + kGap;
      if (adverts) {
        on(button("adverts", row(y), st.prefs.advertsOff ? tr("Adverts: off") : tr("Adverts: on"),
                  kBlue),
           PanelAction::ToggleAdverts);
        y += kRowH + kGap;
      }
      on(button("aimguide", row(y),
                st.prefs.aimGuide == AimGuide::Off    ? tr("Aim guide: off")
                : st.prefs.aimGuide == AimGuide::Long ? tr("Aim guide: long")
                                                      : tr("Aim guide: short"),
                kBlue),
         PanelAction::CycleAimGuide);
      y += kRowH + kGap;
      on(button("reset", row(y), tr("Reset progress"), kRed), PanelAction::AskReset);
      y += kRowH + kGap;
      on(button("back", row(y), tr("Back"), kGrey), PanelAction::Back);
      break;
    }
    case Page::ConfirmReset: {
      float top = 620, h = 680;
      card(dl, font, map, top, h, tr("Reset progress?"));
      centredText(dl, font, 50 * s, map.uiToDrawable({kCardX + 60, top + 170, kCardW - 120, 160}),
                  tr("Every level but the first will be locked again."),
                  toU32(Color{0.85f, 0.88f, 0.95f, 1}), false);
      // Cancel first: the focus starts on the safe answer.
      on(button("cancel", row(top + 350), tr("Cancel"), kGrey), PanelAction::Back);
      on(button("confirm", row(top + 350 + kRowH + kGap), tr("Reset"), kRed),
         PanelAction::ConfirmReset);
      break;
    }
    case Page::Packs:
      act = packsPage(st);
      break;
    case Page::PackLevels:
      act = packLevelsPage(st);
      break;
    case Page::None:
      break;
  }
  // Tab (and the arrows) go round from the last button to the first.
  ImGui::NavMoveRequestTryWrapping(ImGui::GetCurrentWindow(), ImGuiNavMoveFlags_LoopY);
  ImGui::End();
  return act;
}

PanelAction Panels::packsPage(const PanelState& st) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const PointerMap& map = *map_;
  float s = map.uiScale();
  float top = 215, h = 1530;
  card(dl, font_, map, top, h, tr("Level packs"));
  PanelAction act = PanelAction::None;
  float y = top + 200;
  const std::vector<PackRow> none;
  const std::vector<PackRow>& packs = st.packs ? *st.packs : none;
  // As many as the card holds; the rest are said in one line.
  constexpr float kEntry = kRowH + 75 + kGap;
  // With entries 245 high this is (1530 - 200 - 140 - 140) / 245 = 4.28, so four packs are listed.
  // The space taken off is for the title, the Back button and the line about the rest.
  std::size_t fit = static_cast<std::size_t>((h - 200 - kRowH - 140) / kEntry);
  for (std::size_t i = 0; i < packs.size() && i < fit; ++i, y += kEntry) {
    const PackRow& p = packs[i];
    std::string id = "pack" + std::to_string(i);
    if (p.error.empty()) {
      // `reached` is the level open to play, so one less is finished. In a pack of 10, reached 1
      // shows 0/10 and reached 11 shows 10/10; the min keeps a larger value from showing more than
      // there are.
      std::string text = p.title + "  " + std::to_string(std::min(p.reached, p.levels + 1) - 1) +
                         "/" + std::to_string(p.levels);
      // button() stands first in the condition so that the row is drawn even after another one was
      // pressed.
      if (button(id.c_str(), row(y), text, kBlue) && act == PanelAction::None) {
        act = PanelAction::OpenPack;
        // Counted from 0 here, while packLevelsPage() stores a level number counted from 1; the
        // action returned tells which one it is.
        chosen_ = static_cast<int>(i);
      }
      std::string by = p.author.empty() ? "" : byAuthor(p.author);
      centredText(dl, font_, 40 * s, map.uiToDrawable({kCardX, y + kRowH + 8, kCardW, 60}), by,
                  toU32(Color{0.75f, 0.8f, 0.9f, 1}), false);
    } else {
      // A pack that does not check is listed with its error, and cannot be opened.
      UiRect r = map.uiToDrawable({kCardX + 40, y, kCardW - 80, kRowH + 75});
      // Recorded by hand, because this entry does not go through button(); lastRect() can still
      // find it.
      rects_[id] = r;
      dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h),
                        toU32(Color{0.35f, 0.12f, 0.12f, 1}), 24 * s);
      centredText(dl, font_, 44 * s, map.uiToDrawable({kCardX + 60, y + 6, kCardW - 120, 56}),
                  (p.title.empty() ? p.author : p.title) + ": " + tr("does not load"),
                  toU32(kWhite), false);
      centredText(dl, font_, 30 * s, map.uiToDrawable({kCardX + 60, y + 64, kCardW - 120, 140}),
                  p.error, toU32(Color{1, 0.8f, 0.75f, 1}), false);
    }
  }
  if (packs.size() > fit)
    centredText(dl, font_, 40 * s, map.uiToDrawable({kCardX, y, kCardW, 60}),
                trn("and %d more pack", "and %d more packs", packs.size() - fit),
                toU32(Color{0.75f, 0.8f, 0.9f, 1}), false);
  if (button("back", row(top + h - kRowH - 60), tr("Back"), kGrey) && act == PanelAction::None)
    act = PanelAction::Back;
  return act;
}

PanelAction Panels::packLevelsPage(const PanelState& st) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const PointerMap& map = *map_;
  float s = map.uiScale();
  float top = 215, h = 1530;
  // The list is passed in anew with each draw and may be absent or shorter than when the pack was
  // picked. The page then turns back to the list of packs, which is drawn from the next frame on.
  if (!st.packs || pack_ < 0 || pack_ >= static_cast<int>(st.packs->size())) {
    show(Page::Packs);
    return PanelAction::None;
  }
  const PackRow& p = (*st.packs)[static_cast<std::size_t>(pack_)];
  card(dl, font_, map, top, h, p.title);
  if (!p.author.empty())
    centredText(dl, font_, 44 * s, map.uiToDrawable({kCardX, top + 150, kCardW, 60}),
                byAuthor(p.author), toU32(Color{0.75f, 0.8f, 0.9f, 1}), false);
  PanelAction act = PanelAction::None;
  // Seven to a row, as many rows as the pack needs (63 levels fill nine).
  constexpr float kSide = 96, kStep = 114;
  int across = std::clamp(p.levels, 1, 7);
  // Centres the row on x = 540, leaving out the gap after the last square. Seven across are 7 *
  // 114 - 18 = 780 wide and start at 150; three are 324 wide and start at 378.
  float left = 540 - (across * kStep - (kStep - kSide)) / 2;
  for (int n = 1; n <= p.levels; ++n) {
    int col = (n - 1) % 7, line = (n - 1) / 7;
    UiRect r{left + col * kStep, top + 260 + line * kStep, kSide, kSide};
    std::string id = "level" + std::to_string(n);
    // With `reached` at 5, levels 1 to 4 are drawn as done, 5 is open and 6 onwards are locked.
    // button() returns false for a locked one, so it can never be chosen.
    bool open = n <= p.reached;
    if (button(id.c_str(), r, std::to_string(n), open ? kBlue : kGrey, open, n < p.reached) &&
        act == PanelAction::None) {
      act = PanelAction::PlayPackLevel;
      chosen_ = n;
    }
  }
  if (button("back", row(top + h - kRowH - 60), tr("Back"), kGrey) && act == PanelAction::None)
    act = PanelAction::Back;
  return act;
}

}  // namespace bc::frontend
