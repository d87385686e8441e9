// SPDX-License-Identifier: GPL-3.0-or-later
// Mouse and touch make one pointer; presses that start on a button never reach the game.
#include "frontend/pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bc::frontend {
namespace {

using K = PointerEvent::Kind;
using S = PointerEvent::Source;

// Plays scripted mouse and finger events into a router and checks who holds the pointer in each
// frame: the game, the interface or nobody. Events go in through handle, with two callbacks that
// say whether a point is on a button or in the view; frame then sums up what came since the last
// call. Reading a frame also moves the router on, so the number and order of those calls are part
// of each test.
PointerEvent mouse(K k, float x, float y, int button = 1, bool fromTouch = false) {
  PointerEvent e;
  e.kind = k, e.source = S::Mouse, e.x = x, e.y = y, e.button = button;
  e.synthesizedFromTouch = fromTouch;
  return e;
}
PointerEvent finger(K k, std::int64_t id, float x, float y) {
  PointerEvent e;
  e.kind = k, e.source = S::Finger, e.finger = id, e.x = x, e.y = y;
  return e;
}

// A "frame" marker between events; the string lists the game's held state per frame ("G" held,
// "U" held by the interface, "-" not held).
struct Step {
  // When true this step only reads a frame, and the event is left unused.
  bool frame;
  PointerEvent event;
};
Step F() {
  return {true, {}};
}
Step E(PointerEvent e) {
  return {false, e};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::string want;
  // Where the pointer should be in the last frame; a negative lastX skips the check.
  float lastX = -1, lastY = -1;
};

TEST(Pointer, RoutesMouseAndFingers) {
  // A button covers x < 100; the view covers x < 500.
  auto onUi = [](float x, float) { return x < 100; };
  // From x = 500 on lies the letterbox bar, where a press counts for nobody.
  auto inView = [](float x, float) { return x < 500; };
  // The owner is settled where the press starts: one begun at x = 50 stays with the interface even
  // when dragged to 300. A press and release before the same frame still give one held frame, so a
  // quick click is not lost.
  const Case cases[] = {
      {"mouse press, drag, release",
       {E(mouse(K::Down, 200, 300)), F(), E(mouse(K::Move, 250, 350)), F(),
        E(mouse(K::Up, 260, 360)), F()},
       "GG-",
       260,
       360},
      {"a click within one frame still shows for a frame",
       {E(mouse(K::Down, 200, 300)), E(mouse(K::Up, 200, 300)), F(), F()},
       "G-"},
      {"right button is not the pointer", {E(mouse(K::Down, 200, 300, 3)), F()}, "-"},
      {"mouse events made up from a touch are dropped",
       {E(mouse(K::Down, 200, 300, 1, true)), F(), E(mouse(K::Move, 10, 10, 1, true)), F()},
       "--"},
      {"first finger is the pointer, a second one is ignored",
       {E(finger(K::Down, 7, 200, 300)), F(), E(finger(K::Down, 8, 400, 400)),
        E(finger(K::Move, 8, 410, 410)), F(), E(finger(K::Up, 8, 410, 410)), F(),
        E(finger(K::Move, 7, 220, 320)), F(), E(finger(K::Up, 7, 220, 320)), F()},
       "GGGG-",
       220,
       320},
      {"mouse while a finger is down changes nothing",
       {E(finger(K::Down, 1, 200, 300)), E(mouse(K::Down, 300, 300)), E(mouse(K::Up, 300, 300)),
        F(), E(mouse(K::Move, 450, 450)), F()},
       "GG",
       200,
       300},
      {"a press on a button belongs to the interface until released",
       {E(mouse(K::Down, 50, 50)), F(), E(mouse(K::Move, 300, 300)), F(), E(mouse(K::Up, 300, 300)),
        F()},
       "UU-"},
      {"a quick tap on a button never reaches the game",
       {E(finger(K::Down, 3, 50, 50)), E(finger(K::Up, 3, 50, 50)), F(), F()},
       "U-"},
      {"a press on the letterbox bar is ignored", {E(mouse(K::Down, 700, 300)), F()}, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh router for each case, so no press or finger carries over.
    PointerRouter r;
    std::string got;
    PointerFrame last;
    for (const Step& s : c.steps) {
      if (!s.frame) {
        r.handle(s.event, onUi, inView);
        continue;
      }
      last = r.frame();
      // Checked apart, because the letter chosen below would show only G if both were held.
      EXPECT_FALSE(last.gameHeld && last.uiHeld);
      got += last.gameHeld ? 'G' : last.uiHeld ? 'U' : '-';
    }
    EXPECT_EQ(got, c.want);
    if (c.lastX >= 0) {
      EXPECT_FLOAT_EQ(last.x, c.lastX);
      EXPECT_FLOAT_EQ(last.y, c.lastY);
    }
  }
}

TEST(Pointer, ALiftedFingerHoversNowhereButTheMouseDoes) {
  auto no = [](float, float) { return false; };
  auto yes = [](float, float) { return true; };
  PointerRouter r;
  r.handle(finger(K::Down, 1, 10, 10), no, yes);
  EXPECT_TRUE(r.frame().hovering);
  r.handle(finger(K::Up, 1, 10, 10), no, yes);
  // The frame of the lift still has it there, so that a button under it sees the release.
  PointerFrame lift = r.frame();
  EXPECT_TRUE(lift.hovering);
  EXPECT_FALSE(lift.uiHeld || lift.gameHeld);
  EXPECT_FLOAT_EQ(lift.x, 10);
  EXPECT_FALSE(r.frame().hovering);
  // A move with no button pressed is enough for the mouse to hover.
  r.handle(mouse(K::Move, 20, 20), no, yes);
  PointerFrame f = r.frame();
  EXPECT_TRUE(f.hovering);
  EXPECT_FLOAT_EQ(f.x, 20);
}

TEST(Pointer, LosingFocusEndsThePress) {
  auto no = [](float, float) { return false; };
  auto yes = [](float, float) { return true; };
  PointerRouter r;
  r.handle(mouse(K::Down, 10, 10), no, yes);
  EXPECT_TRUE(r.frame().gameHeld);
  // Ends the press without a button-up event, and the very next frame must show it released.
  r.releaseAll();
  EXPECT_FALSE(r.frame().gameHeld);
  // The button-up that comes later belongs to no press.
  r.handle(mouse(K::Up, 10, 10), no, yes);
  EXPECT_FALSE(r.down());
}

}  // namespace
}  // namespace bc::frontend
