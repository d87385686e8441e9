// SPDX-License-Identifier: GPL-3.0-or-later
// The scene's buttons, labels and panels, drawn with Dear ImGui over the 3D view. Rectangles are in
// the portrait reference resolution (1080 x 1920, origin top left) and scale with the letterboxed
// view; text is drawn from a font baked for the current scale so it stays sharp.
// Contract: game thread only, with the GL context current; one frame() per rendered frame, after
// the 3D view is drawn. A press on a button calls Game::click, which the game delivers next frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "frontend/level_pictures.h"
#include "frontend/pointer.h"
#include "frontend/redraw.h"
#include "frontend/status.h"
#include "frontend/view.h"

struct SDL_Window;
struct ImFont;
struct ImDrawList;
union SDL_Event;

namespace bc {
class Game;
class Scene;
class Object;
}  // namespace bc

namespace bc::frontend {

class AdOverlay;

// A scene text as the level data gave it, and as the window shows it while it stays so.
struct SceneText {
  std::string given, shown;
};
using SceneTexts = std::unordered_map<const Object*, SceneText>;

// What the window adds to the scene's own interface in one frame.
struct HudExtras {
  bool live = true;  // false: the scene's buttons are drawn but cannot be pressed
  const std::unordered_set<const Object*>* completed = nullptr;  // level buttons to tick
  // The balls of the best attempt at a completed level, by its button.
  const std::unordered_map<const Object*, int>* bestBalls = nullptr;
  // The level select's pictures (in one GL texture, each 9:16), by level button.
  const std::unordered_map<const Object*, LevelPictures::Picture>* pictures = nullptr;
  bool titleScreen = false;  // the game's menu: its "title" label is the game's logo
  // Buttons the window shows locked whatever the scene says (Resume with nothing to resume).
  const std::unordered_set<const Object*>* locked = nullptr;
  const Object* focused = nullptr;  // the button with the keyboard focus ring
  // Translated label and button texts; a text a behaviour has changed is shown as it is.
  const SceneTexts* labelTexts = nullptr;
  const SceneTexts* buttonTexts = nullptr;
  // A level: the balls still to shoot, and once it is won, the "Level complete" banner.
  const LevelStatus* level = nullptr;
  int shotsTaken = 0;
  // The level author's overlays (the probe, a scene file's errors), over the scene's interface.
  std::function<void(ImFont*)> tools;
  // Drawn over everything else (the window's panels).
  std::function<void(ImFont*)> panels;
  // Lines of figures in the view's top left corner, over everything (the F3 frame statistics).
  const std::string* stats = nullptr;
  // How far in (0..1) the win banner and the play-again panel have come, and a dark veil over
  // everything (0: none) that a new scene comes up out of.
  float bannerIn = 1, panelIn = 1, veil = 0;
  // Drawn over the scene's interface and the banner (the win's confetti).
  std::function<void(ImDrawList*)> effects;
};

class Ui {
 public:
  Ui() = default;
  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  bool init(SDL_Window* window, void* glContext, std::string& error);
  // Keyboard and window events for the interface; pointer input comes through frame(). Tab moves
  // the keyboard focus as the down arrow does (Shift+Tab as up).
  void processEvent(const SDL_Event& e);
  // Draws the interface of the game's scene. Returns how many of its buttons were pressed.
  int frame(Game& game, const PointerMap& map, int drawableW, int drawableH, const PointerFrame& p,
            const HudExtras& extras = {});
  // frame() in two halves: the interface and its presses, then drawing it into the bound
  // framebuffer, only inside `clip` (of a drawable `drawableH` tall) when one is given.
  int build(Game& game, const PointerMap& map, int drawableW, int drawableH, const PointerFrame& p,
            const HudExtras& extras = {});
  void present(const PixelRect* clip = nullptr, int drawableH = 0);
  // A hash of what the last build() draws, mixed with `seed`.
  std::uint64_t drawKey(std::uint64_t seed) const;

  // The topmost button shown at this drawable pixel, or null. Buttons that are not interactable
  // count too: a tap on them does nothing, and does not reach the game either.
  static const Object* buttonAt(const Scene& scene, const PointerMap& map, float x, float y);

  // The advert drawn over everything; while it is up the scene's buttons take no taps.
  void setOverlay(AdOverlay* overlay) { overlay_ = overlay; }

  // The font atlas's texture, one byte a texel; 0 x 0 before the first frame.
  int atlasWidth() const { return atlasWidth_; }
  int atlasHeight() const { return atlasHeight_; }

 private:
  void bakeFont(float pixels);
  bool ready_ = false;
  float fontPixels_ = 0;
  unsigned fontTexture_ = 0;
  int atlasWidth_ = 0, atlasHeight_ = 0;
  bool haveTtf_ = false;
  std::string fontFile_;
  AdOverlay* overlay_ = nullptr;
};

}  // namespace bc::frontend
