// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/motion.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "engine/behaviour.h"
#include "engine/level_roles.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "frontend/hash_noise.h"
#include "frontend/ui_draw.h"

namespace bc::frontend {

// Turns what the game shows once a frame into start times, and works out each effect from the time
// passed since. note() compares the scene and level with what it saw last and stamps the load, the
// win, the panel and the boards' calls, while burst() stamps the confetti and lays out its pieces.
// The const queries then compute the veil, banner, panel and pieces for the `now` they are given,
// and a start time of -1 means not started. glow() is the exception: it holds what the last note()
// stored.
float easeOut(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  float u = 1 - t;
  return 1 - u * u * u;
}

float Motion::in(double at, double seconds, double now) {
  // Not started counts as fully in, so moving() does not keep asking for frames before a win.
  if (at < 0) return 1;
  return easeOut(static_cast<float>((now - at) / seconds));
}

bool Motion::note(const Scene* scene, std::uint64_t loads, const Level& level, double now) {
  // The load number is compared too, so a reload that leaves the scene at the same address still
  // starts afresh.
  if (scene != scene_ || loads != loads_) {
    // The first scene a window shows opens plainly; later ones come up out of the veil.
    loadedAt_ = seenScene_ ? now : -1;
    seenScene_ = seenScene_ || scene;
    scene_ = scene;
    loads_ = loads;
    boards_.clear();
    pieces_.clear();
    burstAt_ = wonAt_ = panelAt_ = -1;
    won_ = playAgain_ = false;
    // Boards as they stand at the load: only a dip after it lights one.
    if (scene)
      for (auto& o : scene->objects())
        for (auto& b : o->behaviours())
          if (auto* board = dynamic_cast<const ChainBoard*>(b.get()))
            boards_[o->id()].dips += board->dips();
  }
  glow_.clear();
  if (scene && !boards_.empty())
    for (auto& o : scene->objects()) {
      auto it = boards_.find(o->id());
      if (it == boards_.end()) continue;
      int dips = 0;
      for (auto& b : o->behaviours())
        if (auto* board = dynamic_cast<const ChainBoard*>(b.get())) dips += board->dips();
      // Only a rise in the object's summed dips lights it; at 0.35 s after the call the glow is 1
      // - 0.35 / 0.7 = 0.5.
      if (dips > it->second.dips) it->second.calledAt = now;
      it->second.dips = dips;
      double since = now - it->second.calledAt;
      if (it->second.calledAt >= 0 && since < kBoardGlowSeconds)
        glow_[o->id()] = 1 - static_cast<float>(since / kBoardGlowSeconds);
    }
  // True only on the change from not won to won, so `won_` must be updated after this test.
  bool wonNow = level.won && !won_;
  if (wonNow) wonAt_ = now;
  if (level.playAgain && !playAgain_) panelAt_ = now;
  won_ = level.won;
  playAgain_ = level.playAgain;
  return wonNow;
}

float Motion::veil(double now) const {
  if (loadedAt_ < 0) return 0;
  return 1 - easeOut(static_cast<float>((now - loadedAt_) / kVeilSeconds));
}

void Motion::burst(float originX, float originY, float scale, const std::vector<Color>& colors,
                   double now) {
  pieces_.clear();
  burstAt_ = now;
  gravity_ = 2600 * scale;
  int n = low_ ? kBurstLow : kBurstHigh;
  static const Color gold{1.0f, 0.84f, 0.35f, 1};
  for (int i = 0; i < n; ++i) {
    // Four hash inputs per piece (angle, speed, size, spin), so no two pieces share one.
    unsigned k = static_cast<unsigned>(i) * 4u;
    // A fan upwards, wider than it is tall, so that the pieces fall back over the field.
    float angle = (-90 + (hash01(k) - 0.5f) * 130) * kDegToRad;
    float speed = (1500 + 1500 * hash01(k + 1)) * scale;
    Piece p;
    p.x = originX, p.y = originY;
    p.vx = std::cos(angle) * speed, p.vy = std::sin(angle) * speed;
    p.size = (18 + 16 * hash01(k + 2)) * scale;
    p.spin = (hash01(k + 3) - 0.5f) * 14;
    p.color = colors.empty() ? gold : colors[static_cast<std::size_t>(i) % colors.size()];
    if (i % 4 == 3) p.color = gold;
    pieces_.push_back(p);
  }
}

std::vector<Motion::Drawn> Motion::pieces(double now) const {
  std::vector<Drawn> out;
  double t = now - burstAt_;
  if (burstAt_ < 0 || t < 0 || t > kBurstSeconds) return out;
  float ft = static_cast<float>(t);
  // Air slows them (velocity falls as e^-kt), gravity pulls them down.
  constexpr float kDrag = 1.6f;
  // The integral of e^-kt: by the end of the burst, at 1.8 s, a piece has covered about 0.59 s
  // worth of its starting speed.
  float travelled = (1 - std::exp(-kDrag * ft)) / kDrag;
  // Fully opaque until 1.3 s, then down to nothing at 1.8 s.
  float fade = std::clamp((static_cast<float>(kBurstSeconds) - ft) / 0.5f, 0.0f, 1.0f);
  for (const Piece& p : pieces_) {
    Drawn d;
    d.x = p.x + p.vx * travelled;
    d.y = p.y + p.vy * travelled + 0.5f * gravity_ * ft * ft * 0.35f;
    d.half = p.size * 0.5f;
    d.angle = p.spin * ft;
    d.alpha = fade;
    d.color = p.color;
    out.push_back(d);
  }
  return out;
}

bool Motion::moving(double now) const {
  return !glow_.empty() || veil(now) > 0 || bannerIn(now) < 1 || panelIn(now) < 1 ||
         (burstAt_ >= 0 && now - burstAt_ <= kBurstSeconds);
}

void drawConfetti(ImDrawList* dl, const std::vector<Motion::Drawn>& pieces) {
  for (const Motion::Drawn& d : pieces) {
    // Long and thin, so that turning reads as a flutter.
    float c = std::cos(d.angle), s = std::sin(d.angle);
    float hx = d.half, hy = d.half * 0.45f;
    auto at = [&](float x, float y) { return ImVec2(d.x + x * c - y * s, d.y + x * s + y * c); };
    dl->AddQuadFilled(at(-hx, -hy), at(hx, -hy), at(hx, hy), at(-hx, hy), toU32(d.color, d.alpha));
  }
}

}  // namespace bc::frontend
