// SPDX-License-Identifier: GPL-3.0-or-later
// The window's motion and feedback, none of which the game sees: a chain board lights up and
// swells when it calls the next ball, a won level throws a burst of confetti from its goal and
// plays the win sound, the win banner slides in and a play-again panel fades in, and a new scene
// comes up out of a short dark veil instead of cutting in (the first one of a window opens
// plainly). Everything runs on the window's clock (the game's unscaled real time), so a run of
// fixed frames draws the same pictures every time.
// Contract: game thread only; note() once a frame after the game's frame, before drawing.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/parts.h"

struct ImDrawList;

namespace bc {
class Scene;
}  // namespace bc

namespace bc::frontend {

// 0 at 0, 1 from 1 on, smooth in between.
float easeOut(float t);

class Motion {
 public:
  static constexpr double kBoardGlowSeconds = 0.7;
  static constexpr double kBannerSeconds = 0.45;
  static constexpr double kPanelSeconds = 0.35;
  static constexpr double kVeilSeconds = 0.35;
  static constexpr double kBurstSeconds = 1.8;
  // Confetti pieces of a win at each tier; the low one draws fewer, each a plain quad.
  static constexpr int kBurstHigh = 90, kBurstLow = 36;

  struct Piece {
    float x, y, vx, vy;  // view pixels and pixels a second at the burst's start
    float size, spin;
    Color color;
  };

  void setLow(bool low) { low_ = low; }
  bool low() const { return low_; }

  // What the scene (load number `loads`) shows at window time `now`. Returns true once per win,
  // in the frame it is first seen (the caller plays the sound and bursts there).
  struct Level {
    bool won = false, playAgain = false;
  };
  bool note(const Scene* scene, std::uint64_t loads, const Level& level, double now);

  // Confetti from `origin` (view pixels), in the colours given (the level's balls); `scale` is
  // the interface's. Replaces a burst still flying.
  void burst(float originX, float originY, float scale, const std::vector<Color>& colors,
             double now);

  // How far in (0..1) the banner and the play-again panel are, and the veil's opacity.
  float bannerIn(double now) const { return in(wonAt_, kBannerSeconds, now); }
  float panelIn(double now) const { return in(panelAt_, kPanelSeconds, now); }
  float veil(double now) const;
  // Each lit board's glow (0..1) by object id, as of the last note().
  const std::unordered_map<std::uint32_t, float>& glow() const { return glow_; }

  // Where each confetti piece is at `now`: x y, its half size and its turn, in view pixels;
  // empty once the burst is over.
  struct Drawn {
    float x, y, half, angle, alpha;
    Color color;
  };
  std::vector<Drawn> pieces(double now) const;
  // Anything still moving: the window must draw the next frame whole.
  bool moving(double now) const;

 private:
  static float in(double at, double seconds, double now);

  bool low_ = false;
  bool seenScene_ = false;
  const Scene* scene_ = nullptr;
  std::uint64_t loads_ = 0;
  double loadedAt_ = -1;
  double wonAt_ = -1, panelAt_ = -1;
  bool won_ = false, playAgain_ = false;
  // Board object id to its dips at the last note and the time of its last call.
  struct Board {
    int dips = 0;
    double calledAt = -1;
  };
  std::unordered_map<std::uint32_t, Board> boards_;
  std::unordered_map<std::uint32_t, float> glow_;
  std::vector<Piece> pieces_;
  double burstAt_ = -1;
  float gravity_ = 0;
};

// The pieces as small turning quads.
void drawConfetti(ImDrawList* dl, const std::vector<Motion::Drawn>& pieces);

}  // namespace bc::frontend
