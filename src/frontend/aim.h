// SPDX-License-Identifier: GPL-3.0-or-later
// Aiming without a pointer: the arrow keys (or a controller's d-pad) step an aim point over the
// view, held they glide, Shift makes the steps fine; a controller's left stick moves it as far as
// it is pushed, at the player's stick sensitivity; Space (or the controller's A) shoots. The aim is
// handed to the game as the held pointer at that point, so the game aims, draws its line and
// shoots exactly as it does for a finger; a shot is the pointer's release.
// Pure state: the session feeds it keys and stick positions and asks for one state per frame.
#pragma once

#include "frontend/view.h"

namespace bc::frontend {

// Stick sensitivity in percent: the settings' steps and range.
constexpr int kStickSensitivityStep = 25, kStickSensitivityMin = 25, kStickSensitivityMax = 200;

class AimPad {
 public:
  enum class Dir { Left, Right, Up, Down };

  // A step's length and a glide's speed, as shares of the view's height.
  static constexpr float kStep = 1.0f / 40, kFineStep = 1.0f / 960;
  static constexpr double kGlideAfter = 0.3;  // seconds held before a key glides
  static constexpr float kGlideSpeed = 0.6f, kFineGlideSpeed = 0.06f;  // per second
  static constexpr float kStickSpeed = 0.8f;  // per second, stick pushed all the way, at 100%
  static constexpr float kDeadZone = 0.2f;

  // A key or d-pad direction goes down: aiming starts (where the last aim was) and moves a step.
  void press(Dir d, bool fine);
  void lift(Dir d);
  // The left stick, each axis -1..1 (right and down positive).
  void setStick(float x, float y);
  void setSensitivity(int percent) { sensitivity_ = percent; }
  // Shoots: the aim in progress is released; with none, the pointer is held at the aim point for
  // one frame first, so the game aims there before the shot.
  void shoot();
  // Another scene, or the pointer took over: the aim stops without a shot.
  void cancel();
  // A panel opened: the keys and the stick count as let go; the aim stays where it is.
  void letGo();

  struct Frame {
    bool active = false;  // the pad drives the game's pointer this frame
    bool held = false;
    float x = 0, y = 0;  // drawable pixels
  };
  // The state for a frame of `dt` seconds over `view`.
  Frame frame(double dt, const Viewport& view);

  bool aiming() const { return aiming_; }
  // The aim point as shares of the view (0..1, origin top left).
  float u() const { return u_; }
  float v() const { return v_; }

 private:
  void move(float du, float dv);
  struct Key {
    bool down = false, fine = false;
    double heldFor = 0;
  };
  Key keys_[4];
  float stickX_ = 0, stickY_ = 0;
  int sensitivity_ = 100;
  bool aiming_ = false;
  bool release_ = false;  // the next frame releases
  bool tapHold_ = false;  // a shot without an aim: one held frame first
  float u_ = 0.5f, v_ = 0.5f;
};

}  // namespace bc::frontend
