// SPDX-License-Identifier: GPL-3.0-or-later
// The probe a level author opens with F2: the name, tag and behaviours (with their fields) of
// the object under the pointer, every collider as a wireframe, where the aim ray hits, the
// predicted first bounce of the shot that would leave now, and each ball's roster ordinal.
// probe() reads a game and draws nothing (tests call it headless); drawProbing() draws what
// it found over the view. Contract: game thread only; drawProbing inside an ImGui frame.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/math.h"
#include "frontend/view.h"

namespace bc {
class Game;
class Object;
}  // namespace bc

namespace bc::frontend {

struct Probing {
  struct Segment {
    Vec3 a, b;
  };
  struct BallLabel {
    Vec3 at;
    int ordinal;
  };
  const Object* hovered = nullptr;
  std::string hoveredText;     // name, tag, then each behaviour's class and fields, a line each
  std::vector<Segment> wires;  // the colliders' edges, in world units
  std::optional<Vec3> aimHit;  // the nearest collider under the pointer
  // The waiting ball's path from its launch point to where it first meets a collider (the shot
  // as it would leave now, towards the aim hit), and that point.
  std::vector<Vec3> path;
  std::optional<Vec3> bounce;      // on the surface met
  std::optional<Vec3> bounceBall;  // the ball's centre as it touches
  std::vector<BallLabel> balls;
};

// What the game's rules say, given by the game's side: the window knows no game code.
struct ProbeRules {
  std::function<int(const Object&)> ballOrdinal;  // the roster ordinal, 0 for no ball
  float launchImpulse = 20;                       // momentum of a shot along the aim
};

// What the probe shows with the game's pointer at (x, y), in game screen pixels.
Probing probe(Game& game, float x, float y, const ProbeRules& rules);

void drawProbing(ImDrawList* dl, ImFont* font, const PointerMap& map, const CameraView& camera,
                 const Probing& in);

}  // namespace bc::frontend
