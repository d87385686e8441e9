// SPDX-License-Identifier: GPL-3.0-or-later
// One pointer out of mouse and touch, routed either to the game or to the user interface.
// Pure state: the window feeds it events in drawable pixels and asks for one state per frame.
//
// Rules: the left mouse button or the first finger is the pointer, whichever came first; mouse
// events that the platform makes up from a touch are dropped (the finger already counts); any
// other finger is ignored while one is down. A press that starts on a button belongs to the user
// interface until it is released, so it never aims or shoots. A press and release that fall between
// two frames still show as held for one frame, so that no tap is lost.
#pragma once

#include <cstdint>
#include <functional>

namespace bc::frontend {

struct PointerEvent {
  enum class Kind { Down, Up, Move };
  enum class Source { Mouse, Finger };
  Kind kind = Kind::Down;
  Source source = Source::Mouse;
  bool synthesizedFromTouch = false;  // a mouse event made up from a finger
  int button = 1;                     // mouse: 1 left, 2 middle, 3 right
  std::int64_t finger = 0;
  float x = 0, y = 0;  // drawable pixels
};

struct PointerFrame {
  bool gameHeld = false;  // the game sees a held pointer
  bool uiHeld = false;    // the user interface sees a held pointer
  bool hovering = true;   // a mouse hovers; a lifted finger is nowhere
  float x = 0, y = 0;     // drawable pixels
};

class PointerRouter {
 public:
  // `startsOnUi(x, y)`: would a press here land on a button? `inView(x, y)`: is it on the game's
  // view (not on the letterbox bars)?
  using Test = std::function<bool(float, float)>;

  void handle(const PointerEvent& e, const Test& startsOnUi, const Test& inView);
  // The state for the next frame; consumes a press that was already released.
  PointerFrame frame();
  // Focus lost: the press in progress ends where it is.
  void releaseAll();
  bool down() const { return owner_ != Owner::None; }

 private:
  enum class Owner { None, Mouse, Finger };
  Owner owner_ = Owner::None;
  std::int64_t finger_ = 0;
  bool ui_ = false;         // the press in progress (or latched) belongs to the interface
  bool latched_ = false;    // a press began since the last frame
  bool lifted_ = false;     // a finger was lifted since the last frame, where it was lifted
  bool latchedUi_ = false;  // ... and it belonged to the interface
  bool lastWasFinger_ = false;
  float x_ = 0, y_ = 0;
};

}  // namespace bc::frontend
