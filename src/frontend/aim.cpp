// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/aim.h"

#include <algorithm>
#include <cmath>

namespace bc::frontend {
namespace {

constexpr float kDirX[] = {-1, 1, 0, 0}, kDirY[] = {0, 0, -1, 1};

// The stick's push beyond the dead zone, rescaled to 0..1 so that a small push moves slowly.
float pushed(float a) {
  float m = std::fabs(a);
  if (m <= AimPad::kDeadZone) return 0;
  return std::copysign(std::min(1.0f, (m - AimPad::kDeadZone) / (1 - AimPad::kDeadZone)), a);
}

}  // namespace

void AimPad::move(float du, float dv) {
  // Steps are shares of the view's height, so a step goes as far across as down.
  u_ = std::clamp(u_ + du * (kReferenceHeight / kReferenceWidth), 0.0f, 1.0f);
  v_ = std::clamp(v_ + dv, 0.0f, 1.0f);
}

void AimPad::press(Dir d, bool fine) {
  Key& k = keys_[static_cast<int>(d)];
  if (k.down) return;  // the key's own repeats: the glide does that
  k = {true, fine, 0};
  aiming_ = true;
  release_ = tapHold_ = false;
  float step = fine ? kFineStep : kStep;
  move(kDirX[static_cast<int>(d)] * step, kDirY[static_cast<int>(d)] * step);
}

void AimPad::lift(Dir d) {
  keys_[static_cast<int>(d)].down = false;
}

void AimPad::setStick(float x, float y) {
  stickX_ = pushed(x);
  stickY_ = pushed(y);
  if (stickX_ != 0 || stickY_ != 0) {
    aiming_ = true;
    release_ = tapHold_ = false;
  }
}

void AimPad::shoot() {
  if (release_) return;
  if (!aiming_) {
    aiming_ = true;
    tapHold_ = true;
  }
  release_ = true;
}

void AimPad::cancel() {
  for (Key& k : keys_) k.down = false;
  stickX_ = stickY_ = 0;
  aiming_ = release_ = tapHold_ = false;
}

void AimPad::letGo() {
  for (Key& k : keys_) k.down = false;
  stickX_ = stickY_ = 0;
}

AimPad::Frame AimPad::frame(double dt, const Viewport& view) {
  Frame f;
  if (!aiming_) return f;
  for (int i = 0; i < 4; ++i) {
    Key& k = keys_[i];
    if (!k.down) continue;
    double before = k.heldFor;
    k.heldFor += dt;
    double gliding = k.heldFor - std::max(before, kGlideAfter);
    if (gliding > 0) {
      float d = static_cast<float>(gliding) * (k.fine ? kFineGlideSpeed : kGlideSpeed);
      move(kDirX[i] * d, kDirY[i] * d);
    }
  }
  float s = kStickSpeed * static_cast<float>(dt) * sensitivity_ / 100.0f;
  move(stickX_ * s, stickY_ * s);

  f.active = true;
  f.x = static_cast<float>(view.x) + u_ * static_cast<float>(view.w);
  f.y = static_cast<float>(view.y) + v_ * static_cast<float>(view.h);
  if (tapHold_) {
    tapHold_ = false;
    f.held = true;  // released in the next frame
    return f;
  }
  f.held = !release_;
  if (release_) {
    aiming_ = release_ = false;
    for (Key& k : keys_) k.heldFor = 0;
  }
  return f;
}

}  // namespace bc::frontend
