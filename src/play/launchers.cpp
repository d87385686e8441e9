// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/launchers.h"

#include <memory>

#include "core/roster.h"
#include "engine/camera_math.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/registry.h"
#include "engine/scene.h"

namespace bc::play {

// A shot launcher is disabled (and the ordinary one then removed). The extra ball waits off until
// an advert earns it, so it counts only once it is on.
bool Launcher::ballLeft() const {
  return enabled() && !removed() &&
         (object().name() != core::kExtraBall || object().activeInHierarchy());
}

bool Launcher::readyToShoot() const {
  const Object& o = object();
  return o.body && o.body->isKinematic() && o.activeInHierarchy() && !removed() && enabled();
}

// --- Launcher ------------------------------------------------------------------------------

void Launcher::startLauncher() {
  game().setTimeScale(kLevelTimeScale);
  rb = object().body.get();
}

// The line and the turn both use the nearest hit point. When the ray hits nothing, neither
// changes, so the previous aim stands.
void Launcher::aimStep(bool showLine) {
  const Pointer& p = game().pointer();
  if (!p.held) return;
  if (isSet(Ccamera, "Ccamera") && isSet(top, "top")) {
    Ray ray = screenPointToRay(*Ccamera, p.x, p.y, game().screenWidth(), game().screenHeight());
    if (auto hit =
            object().scene().physics().raycast(ray.origin, ray.direction, kNoDistanceLimit)) {
      // The line is optional here: without it the ball still turns to the aim point.
      if (isSet(lr, "lr")) {
        lr->line->points[0] = top->position();
        lr->line->points[1] = hit->point;
      }
      top->lookAt(hit->point);
    }
  }
  if (showLine && isSet(lr, "lr")) lr->line->visible = true;
}

// Runs before shoot, so that the impulse meets a body that is already dynamic.
void Launcher::freeBall() {
  if (rb)
    rb->setKinematic(false);
  else
    game().logOnce(id(), "rb",
                   className() + " on " + object().path() + ": the ball has no rigid body");
}

void Launcher::shoot() {
  // Recorded ahead of the checks below, so a release that gives no impulse is recorded too.
  if (game().recording()) game().record(event::Shot{game().objectRef(object())});
  if (!rb || !isSet(top, "top") || !isSet(cube, "cube")) return;
  Vec3 d = top->position() - cube->position();
  float length = d.length();
  // NaN or a direction too short to point anywhere would poison the physics.
  if (!(length > 1e-6f) || !d.finite()) {
    game().log(className() + " on " + object().path() +
               ": top and cube are at the same place, so the ball is freed without an impulse");
    return;
  }
  // Dividing by the length makes the push independent of the spacing: top at (0, 1, 5) and cube at
  // (0, 1, 3) give d = (0, 0, 2), length 2 and an impulse of (0, 0, 20).
  rb->addImpulse(d / length * kLaunchImpulse);
}

void Launcher::hideLine() {
  if (isSet(lr, "lr")) lr->line->visible = false;
}

// --- topkodu -------------------------------------------------------------------------------

void Topkodu::start() {
  startLauncher();
}

void Topkodu::update() {
  aimStep(true);
}

void Topkodu::fixedUpdate() {
  // A release can be visible to several steps of one frame; disabling the launcher further down
  // keeps it to one shot.
  if (!game().releasedInStep()) return;
  freeBall();
  AOT();
  // The removal waits for the end of this hook, so the launcher still disables itself and hides
  // the line.
  setEnabled(false);
  hideLine();
}

void Topkodu::AOT() {
  shoot();
  remove();
}

// --- sontop --------------------------------------------------------------------------------

void Sontop::awake() {
  tagBall_ = game().intern(core::kTagBall);
  tagRest_ = game().intern(core::kTagRest);
}

void Sontop::start() {
  startLauncher();
  fetchParts();
}

// Safe to call from both start and a contact, because the flag lets the work run once. It fetches
// the body as well, since a contact before start would otherwise find it null.
void Sontop::fetchParts() {
  if (fetched_) return;
  fetched_ = true;
  rb = object().body.get();
  if (object().render)
    m_Material = &object().render->ownMaterial();
  else
    game().logOnce(id(), "m_Material", "sontop on " + object().path() + ": the ball has no render");
}

void Sontop::fixedUpdate() {
  // With false the line still gets new end points, but its visibility is left alone.
  aimStep(false);
  if (!game().releasedInStep()) return;
  freeBall();
  if (isSet(particle, "particle")) particle->setActive(false);
  hideLine();
  frlat();
  setEnabled(false);
}

void Sontop::frlat() {
  shoot();
  setEnabled(false);
}

void Sontop::onContact(Object& other) {
  // A contact can come before start when the launcher was disabled while waiting.
  fetchParts();
  Game& g = game();
  // Touching another ball lifts the freezes and blackens this ball's own material copy, so other
  // balls keep their colour.
  if (other.tagSym() == tagBall_) {
    if (rb) rb->setConstraints(kFreezeNone);
    if (m_Material) m_Material->color = Color{0, 0, 0, 1};
    if (isSet(bar, "bar")) bar->setActive(true);
  }
  if (other.tagSym() == tagRest_) {
    // The constraints follow the latest matching contact: a later ball contact lifts this Z freeze
    // again.
    if (rb) rb->setConstraints(kFreezePosZ);
    if (isSet(top, "top")) {
      if (top->trail)
        top->trail->visible = false;
      else
        g.logOnce(id(), "top.trail", "sontop on " + object().path() + ": top has no trail");
    }
  }
}

// --- bir, iki ------------------------------------------------------------------------------

namespace {

struct BlockerSpec {
  const char* name;
  const char* field;     // the ball whose launcher is stopped
  const char* launcher;  // that launcher's class
};

constexpr BlockerSpec kBlockers[] = {
    // name  field      launcher
    {"bir", "Sonraki", "topkodu"},
    {"iki", "Son", "sontop"},
};

// Disables the waiting launcher of `ball` when any ball touches this object. A launcher that is
// gone (already shot and removed) is simply not found.
class Blocker : public Behaviour {
 public:
  // Keeps a pointer to the row, which therefore has to outlive the behaviour; the rows are static.
  explicit Blocker(const BlockerSpec& row) : spec_(&row) {}

  void awake() override { tagBall_ = game().intern(core::kTagBall); }

  void onContact(Object& other) override {
    if (other.tagSym() != tagBall_) return;
    if (!isSet(ball, spec_->field)) return;
    if (Behaviour* l = ball->find(spec_->launcher)) l->setEnabled(false);
  }

  Object* ball = nullptr;

 private:
  const BlockerSpec* spec_;
  Symbol tagBall_ = 0;
};

}  // namespace

void registerLaunchers(Registry& registry) {
  registry.add<Topkodu>("topkodu")
      .field("lr", &Topkodu::lr, Needs::Line)
      .field("Ccamera", &Topkodu::Ccamera, Needs::Camera)
      .field("top", &Topkodu::top)
      .field("cube", &Topkodu::cube);
  registry.add<Sontop>("sontop")
      .field("lr", &Sontop::lr, Needs::Line)
      .field("Ccamera", &Sontop::Ccamera, Needs::Camera)
      .field("top", &Sontop::top)
      .field("cube", &Sontop::cube)
      .field("bar", &Sontop::bar)
      .field("particle", &Sontop::particle);
  // Both classes bind the same member under the field name of their row, so level data says
  // "Sonraki" for bir and "Son" for iki.
  registerRows<Blocker>(registry, kBlockers,
                        [](ClassBuilder<Blocker>& c, const BlockerSpec& row, std::size_t) {
                          c.field(row.field, &Blocker::ball);
                        });
}

}  // namespace bc::play
