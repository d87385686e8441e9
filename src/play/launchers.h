// SPDX-License-Identifier: GPL-3.0-or-later
// The launchers that aim and shoot a waiting ball, and the blockers that take a waiting launcher
// out of play.
//
// Aiming: while the pointer is held, a ray from `Ccamera` through the pointer finds the nearest
// collider (no distance limit); the aiming line `lr` runs from `top` to the hit and `top` turns to
// face it, world up kept. A ray into empty sky keeps the previous aim.
// Shooting: in the physics steps of the first frame with a step at or after a release (the engine
// holds a release until a step sees it), the ball turns dynamic and gets an impulse of 20 along
// the unit vector from `cube` to `top`, positions taken at that moment. The launcher is disabled
// in that first step, so one release shoots once; every waiting launcher shoots on it.
// All calls come from the game thread.
#pragma once

#include "engine/behaviour.h"
#include "engine/level_status.h"
#include "engine/object.h"

namespace bc {
class Registry;
}  // namespace bc

namespace bc::play {

// Momentum given at the shot: the ball leaves at 20 / mass.
constexpr float kLaunchImpulse = 20.0f;
// Levels with a launcher run at this time scale from their first frame.
constexpr float kLevelTimeScale = 4.0f;

// What the two launchers share: their level-data fields, the aim step and the shot.
class Launcher : public Behaviour, public BallLauncher {
 public:
  bool ballLeft() const override;
  bool readyToShoot() const override;

  Object* lr = nullptr;       // the aiming line (has a Line part)
  Object* Ccamera = nullptr;  // the camera the pointer ray goes through (has a Camera part)
  Object* top = nullptr;      // the ball as aimed: line start, turned to the aim point, front point
  Object* cube = nullptr;     // rear point of the launch direction

 protected:
  // Sets the time scale and fetches the ball's own rigid body.
  void startLauncher();
  // Does nothing unless the pointer is held.
  void aimStep(bool showLine);
  // Kinematic off: the ball becomes dynamic.
  void freeBall();
  // Impulse of kLaunchImpulse along cube -> top. A zero-length direction gives no impulse and one
  // log line; the caller's other release steps still run.
  void shoot();
  void hideLine();

  RigidBody* rb = nullptr;
};

// The launcher of an ordinary ball: aims every frame, shoots in a physics step, then is removed.
class Topkodu : public Launcher {
 public:
  void start() override;
  void update() override;
  void fixedUpdate() override;

 private:
  void AOT();
};

// The launcher of a level's last ball: aims at the start of every physics step, never shows the
// line itself, and after the shot stays (disabled) to react to its ball's contacts.
class Sontop : public Launcher {
 public:
  Object* bar = nullptr;       // switched on when the ball touches another ball
  Object* particle = nullptr;  // switched off at the shot

  void awake() override;
  void start() override;
  void fixedUpdate() override;
  void onContact(Object& other) override;

 private:
  void frlat();
  // Parts of the ball itself; fetched at start, or at a contact that comes first.
  void fetchParts();

  Material* m_Material = nullptr;  // this ball's own copy
  bool fetched_ = false;
  Symbol tagBall_ = 0, tagRest_ = 0;
};

// Registers topkodu, sontop, bir and iki.
void registerLaunchers(Registry& registry);

}  // namespace bc::play
