// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/pointer.h"

namespace bc::frontend {

void PointerRouter::handle(const PointerEvent& e, const Test& startsOnUi, const Test& inView) {
  if (e.source == PointerEvent::Source::Mouse) {
    if (e.synthesizedFromTouch) return;
    if (e.kind != PointerEvent::Kind::Move && e.button != 1) return;
  }

  bool mine =
      (owner_ == Owner::Mouse && e.source == PointerEvent::Source::Mouse) ||
      (owner_ == Owner::Finger && e.source == PointerEvent::Source::Finger && e.finger == finger_);
  switch (e.kind) {
    case PointerEvent::Kind::Down:
      if (owner_ != Owner::None) return;  // a second finger, or mouse and finger at once
      if (inView && !inView(e.x, e.y)) return;
      owner_ = e.source == PointerEvent::Source::Mouse ? Owner::Mouse : Owner::Finger;
      finger_ = e.finger;
      ui_ = startsOnUi && startsOnUi(e.x, e.y);
      latched_ = true;
      lastWasFinger_ = e.source == PointerEvent::Source::Finger;
      latchedUi_ = ui_;
      x_ = e.x;
      y_ = e.y;
      break;
    case PointerEvent::Kind::Up:
      if (!mine) return;
      lifted_ = owner_ == Owner::Finger;
      owner_ = Owner::None;
      x_ = e.x;
      y_ = e.y;
      break;
    case PointerEvent::Kind::Move:
      // The mouse moves the pointer also while nothing is held (hover); a finger only while it
      // owns the pointer.
      if (mine || (owner_ == Owner::None && e.source == PointerEvent::Source::Mouse)) {
        if (!mine) lastWasFinger_ = false;
        x_ = e.x;
        y_ = e.y;
      }
      break;
  }
}

PointerFrame PointerRouter::frame() {
  PointerFrame f;
  f.x = x_;
  f.y = y_;
  bool held = owner_ != Owner::None;
  bool ui = held ? ui_ : latchedUi_;
  // A lifted finger is still where it was lifted for that frame: a button sees its release there.
  f.hovering = held || latched_ || lifted_ || !lastWasFinger_;
  if (held || latched_) {
    f.gameHeld = !ui;
    f.uiHeld = ui;
  }
  latched_ = false;
  lifted_ = false;
  latchedUi_ = false;
  return f;
}

void PointerRouter::releaseAll() {
  owner_ = Owner::None;
}

}  // namespace bc::frontend
