// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own panels over the game: pause (Continue, Restart, Menu, Settings, Quit), the
// settings (sound volume, stick sensitivity, full screen, frame cap, reset progress) and the
// confirmation of a reset, plus the corner button that opens them by pointer (pause in a level,
// settings in the menu). Every button is reachable from the keyboard through ImGui's navigation:
// arrows or Tab (Shift+Tab back) move a visible focus ring, Enter or Space presses. The panels only
// say what was pressed; the session acts on it. Pages are modal: while one is open the game clock
// stands still. Contract: draw() inside an ImGui frame, after the scene's interface; game thread
// only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/parts.h"
#include "frontend/preferences.h"
#include "frontend/view.h"

struct ImFont;

namespace bc::frontend {

enum class PanelAction {
  None,
  Pause,  // the corner button in a level
  Continue,
  Restart,
  Menu,
  Settings,  // open the settings page
  Quit,
  Back,  // leave the current page
  VolumeDown,
  VolumeUp,
  ToggleFullscreen,
  ToggleFrameCap,
  SensitivityDown,
  SensitivityUp,
  AskReset,
  ConfirmReset,
  Packs,          // open the list of level packs
  OpenPack,       // the levels of pack chosen()
  PlayPackLevel,  // level chosen() of the pack whose levels are shown
};

// A level pack as the menu lists it: one that does not check shows its error instead.
struct PackRow {
  std::string title, author, error;
  int levels = 0;
  int reached = 1;  // the pack's own record: levels 1..reached are open
};

struct PanelState {
  bool inMenu = false;  // the menu scene: no Restart or Menu, and the corner opens the settings
  bool muted = false;   // no sound this run whatever the volume (--mute, or no device)
  bool fullscreen = false;
  Preferences prefs;
  const std::vector<PackRow>* packs = nullptr;  // the level packs found; none: no packs button
};

class Panels {
 public:
  enum class Page { None, Pause, Settings, ConfirmReset, Packs, PackLevels };

  Page page() const { return page_; }
  bool open() const { return page_ != Page::None; }
  void show(Page p);
  // Escape or the window's back action: a page closes to the one it came from.
  void back();
  // The levels page of pack `index` of PanelState::packs.
  void showPack(int index);
  int pack() const { return pack_; }
  // The pack (OpenPack) or the level, from 1 (PlayPackLevel), that the last action chose.
  int chosen() const { return chosen_; }

  // In reference coordinates (1080 x 1920): the corner button, shown while no page is open, and
  // in the menu with packs to list, the packs button in the other corner.
  static UiRect cornerRect();
  static UiRect packsRect();

  PanelAction draw(const PointerMap& map, ImFont* font, const PanelState& state);
  // Where the button `id` ("continue", "settings", "fullscreen", ..., "corner") was last drawn,
  // in drawable pixels; zero size when it was not on the last page drawn.
  UiRect lastRect(const std::string& id) const;

 private:
  bool button(const char* id, const UiRect& ref, const std::string& text, const Color& color,
              bool enabled = true, bool done = false);
  PanelAction corner(const PanelState& state);
  PanelAction packsPage(const PanelState& state);
  PanelAction packLevelsPage(const PanelState& state);

  Page page_ = Page::None;
  bool settingsFromPause_ = false;
  int pack_ = -1, chosen_ = -1;
  bool appearing_ = false;  // the page's first frame: take the keyboard focus to its first button
  bool focusFirst_ = false;
  // Per frame, for button().
  const PointerMap* map_ = nullptr;
  ImFont* font_ = nullptr;
  bool enter_ = false;
  std::map<std::string, UiRect, std::less<>> rects_;
};

}  // namespace bc::frontend
