// SPDX-License-Identifier: GPL-3.0-or-later
#include "scenery/movers.h"

#include <cstdint>
#include <memory>
#include <string>

#include "engine/behaviour.h"
#include "engine/camera_math.h"
#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/scene.h"

namespace bc::scenery {
namespace {

// --- Shared pieces ---------------------------------------------------------------------------

// The fields a mover may have. Which of them a class declares, and in which order, is its row.
enum Field : std::uint8_t { kNoField, hizX, hizY, hizZ, tekrar, tekrarr, xeks };

constexpr const char* kFieldNames[] = {"", "hizX", "hizY", "hizZ", "tekrar", "tekrarr", "xeks"};

constexpr bool isCounter(Field f) {
  return f == tekrar || f == tekrarr;
}

// What a step length is multiplied by.
enum class Per : std::uint8_t {
  kFrameTime,          // game-clock seconds of this frame
  kStepLength,         // the fixed physics step
  kSmoothedFrameTime,  // running average of frame times
  kCall,               // nothing: the same step every call, whatever the frame rate
};

// One write of the start hook.
struct Assign {
  Field field = kNoField;
  float value = 0;
};

constexpr unsigned kEveryFrame = kHookUpdate;
constexpr unsigned kEveryStep = kHookFixedUpdate;

// Holds every field a mover may declare; a class registers only those of its row. All fields
// start at 0 (the only non-zero constructed value in this file is `distance` of hareket).
class Mover : public Behaviour {
 public:
  float hizX = 0, hizY = 0, hizZ = 0, xeks = 0;
  int tekrar = 0, tekrarr = 0;

 protected:
  float& value(Field f) {
    // Inside the class the bare names are the members; the enumerators need their type.
    switch (f) {
      case Field::hizX:
        return hizX;
      case Field::hizY:
        return hizY;
      case Field::hizZ:
        return hizZ;
      default:
        return xeks;
    }
  }
  int& counter(Field f) { return f == Field::tekrar ? tekrar : tekrarr; }

  template <std::size_t N>
  void assignAtStart(const Assign (&writes)[N]) {
    for (const Assign& a : writes) {
      if (a.field == kNoField) break;
      if (isCounter(a.field))
        counter(a.field) = static_cast<int>(a.value);
      else
        value(a.field) = a.value;
    }
  }

  float seconds(Per per) const {
    const Time& t = game().time();
    switch (per) {
      case Per::kFrameTime:
        return t.deltaTime;
      case Per::kStepLength:
        return t.fixedDeltaTime;
      case Per::kSmoothedFrameTime:
        return t.smoothDeltaTime;
      case Per::kCall:
        break;
    }
    return 1.0f;
  }

  // C + 1 that wraps instead of overflowing: the counters nothing resets run for the whole scene.
  static void advance(int& c) { c = static_cast<int>(static_cast<std::uint32_t>(c) + 1u); }
};

// Registers the declared fields of a row, in its order.
template <class T, std::size_t N>
void addFields(ClassBuilder<T>& b, const Field (&fields)[N]) {
  for (Field f : fields) {
    if (f == kNoField) break;
    switch (f) {
      case hizX:
        b.field(kFieldNames[f], &T::hizX);
        break;
      case hizY:
        b.field(kFieldNames[f], &T::hizY);
        break;
      case hizZ:
        b.field(kFieldNames[f], &T::hizZ);
        break;
      case tekrar:
        b.field(kFieldNames[f], &T::tekrar);
        break;
      case tekrarr:
        b.field(kFieldNames[f], &T::tekrarr);
        break;
      case xeks:
        b.field(kFieldNames[f], &T::xeks);
        break;
      case kNoField:
        break;
    }
  }
}

// --- Oscillating movers and spinner ----------------------------------------------------------

enum class Motion : std::uint8_t {
  kWorldX,    // world move along X
  kWorldY,    // world move along Y
  kWorldZ,    // world move along Z
  kOwnX,      // local move along the object's own X
  kTurnOwnY,  // local turn about the object's own Y, degrees
};

// One oscillation: counter C with threshold T, maximum M and reset value R; the first-leg step
// is `sign` · `size` · `per` along `motion`, the second-leg step its opposite.
struct Swing {
  Field counter = kNoField;  // kNoField: the class has no such oscillation
  int T = 0, M = 0, R = 0;
  Motion motion = Motion::kWorldX;
  int sign = 0;
  Field size = kNoField;
  Per per = Per::kCall;
};

struct OscillatorSpec {
  const char* name;
  unsigned hook;
  Field fields[6];  // declared order
  Assign atStart[5];
  Swing move;  // taken first in each call
  Swing turn;
};

using enum Motion;
using enum Per;

constexpr OscillatorSpec kOscillators[] = {
    // class, hook, fields in declared order, assigned at start,
    //   translation: counter, T, M, R, first-leg step (motion, sign, size), times
    //   rotation:    counter, T, M, R, first-leg turn (motion, sign, size), times
    {"sagsolhareket",
     kEveryFrame,
     {hizX, hizY, hizZ, tekrar, tekrarr, xeks},
     {{hizZ, 1}, {tekrar, 0}, {tekrarr, 0}, {xeks, 0.9f}},
     {tekrarr, 300, 1000, -400, kWorldX, -1, xeks, kFrameTime},
     {tekrar, 160, 400, 0, kTurnOwnY, +1, hizY, kFrameTime}},
    {"solasagadondurme",
     kEveryStep,
     {hizX, hizY, hizZ, tekrar, tekrarr, xeks},
     {{tekrar, 0}, {tekrarr, 0}, {hizY, 10}, {xeks, 0.9f}},
     {tekrarr, 190, 600, -230, kWorldX, -1, xeks, kStepLength},
     {tekrar, 800, 1600, 0, kTurnOwnY, +1, hizY, kStepLength}},
    {"dondurmelevfour",
     kEveryFrame,
     {hizX, hizY, hizZ, tekrar, tekrarr, xeks},
     {{tekrar, 0}, {tekrarr, 0}, {hizY, 1.9f}, {hizZ, 1}, {xeks, 0.9f}},
     {tekrarr, 190, 600, -230, kWorldZ, -1, xeks, kFrameTime},
     {tekrar, 410, 810, 0, kTurnOwnY, +1, hizY, kCall}},
    {"yukarıassahareket",
     kEveryFrame,
     {hizX, hizY, hizZ, tekrar, tekrarr, xeks},
     {{tekrar, 0}, {tekrarr, 0}, {hizY, 1.9f}, {hizZ, 1}, {xeks, 0.9f}},
     {tekrarr, 90, 150, -200, kWorldY, -1, xeks, kFrameTime},
     {tekrar, 200, 400, 0, kTurnOwnY, +1, hizY, kCall}},
    {"solsagjharelet",
     kEveryStep,
     {hizY, tekrar, tekrarr, xeks},
     {{tekrar, 0}, {tekrarr, 0}, {xeks, 0.9f}},
     {tekrarr, 300, 1000, -400, kWorldX, -1, xeks, kStepLength},
     {}},
    {"solsajjdonen",
     kEveryStep,
     {hizY, tekrar, tekrarr, xeks},
     {{tekrar, 0}, {tekrarr, 0}, {xeks, 0.9f}},
     {tekrarr, 300, 1000, -400, kWorldX, +1, xeks, kStepLength},
     {}},
    {"Xekseni",
     kEveryFrame,
     {hizX, hizY, hizZ, tekrar},
     {{tekrar, 0}, {hizY, 0.3f}, {hizZ, 1}},
     {tekrar, 25, 100, -50, kOwnX, +1, hizY, kCall},
     {}},
    {"solvesagdonen",
     kEveryStep,
     {hizX, hizY, hizZ, tekrar, tekrarr},
     {{tekrar, 0}, {tekrarr, 0}, {hizY, 10}},
     {},
     {tekrar, 800, 1600, 0, kTurnOwnY, +1, hizY, kStepLength}},
};

class Oscillator : public Mover {
 public:
  explicit Oscillator(const OscillatorSpec& row) : spec_(&row) {}

  void start() override { assignAtStart(spec_->atStart); }
  void update() override { step(); }
  void fixedUpdate() override { step(); }

 private:
  void step() {
    swing(spec_->move);
    swing(spec_->turn);
  }

  void swing(const Swing& s) {
    if (s.counter == kNoField) return;
    int& c = counter(s.counter);
    advance(c);
    int sign = c < s.T ? s.sign : -s.sign;
    float d = static_cast<float>(sign) * (value(s.size) * seconds(s.per));
    Object& o = object();
    switch (s.motion) {
      case kWorldX:
        o.translate({d, 0, 0}, Space::World);
        break;
      case kWorldY:
        o.translate({0, d, 0}, Space::World);
        break;
      case kWorldZ:
        o.translate({0, 0, d}, Space::World);
        break;
      case kOwnX:
        o.translate({d, 0, 0}, Space::Self);
        break;
      case kTurnOwnY:
        o.rotate({0, d, 0}, Space::Self);
        break;
    }
    if (c > s.M) c = s.R;
  }

  const OscillatorSpec* spec_;
};

// --- Steady spinners -------------------------------------------------------------------------

struct SpinnerSpec {
  const char* name;
  unsigned hook;
  Field fields[3];  // declared order; the private counter is not among them
  Assign atStart[2];
  int sign[3];  // turn per call about own (x, y, z): sign · hiz · per
  Per per;
  bool counts;  // advances its private counter (nothing reads it)
};

constexpr SpinnerSpec kSpinners[] = {
    // class, hook, fields, assigned at start, turn signs (x, y, z), times, counts
    {"soladondurme",
     kEveryFrame,
     {hizX, hizY, hizZ},
     {{tekrar, 0}},
     {+1, -1, +1},
     kFrameTime,
     true},
    {"dondurmelewtwoterse",
     kEveryStep,
     {hizX, hizY, hizZ},
     {{tekrar, 0}, {hizY, 15}},
     {+1, -1, +1},
     kStepLength,
     true},
    {"dondurmelevtwo", kEveryStep, {hizX, hizY, hizZ}, {}, {+1, +1, +1}, kSmoothedFrameTime, false},
    {"dondurmelevthree", kEveryFrame, {hizY}, {{hizY, 40}}, {0, +1, 0}, kFrameTime, false},
};

class Spinner : public Mover {
 public:
  explicit Spinner(const SpinnerSpec& row) : spec_(&row) {}

  void start() override { assignAtStart(spec_->atStart); }
  void update() override { step(); }
  void fixedUpdate() override { step(); }

 private:
  void step() {
    if (spec_->counts) advance(tekrar);
    float t = seconds(spec_->per);
    const int* s = spec_->sign;
    Vec3 turn{static_cast<float>(s[0]) * (hizX * t), static_cast<float>(s[1]) * (hizY * t),
              static_cast<float>(s[2]) * (hizZ * t)};
    object().rotate(turn, Space::Self);
  }

  const SpinnerSpec* spec_;
};

// --- Drifting cloud --------------------------------------------------------------------------

// bulutharekat: drifts towards world -X at `xeks` units per game-clock second, no turning point.
class Cloud : public Mover {
 public:
  void start() override {
    tekrarr = 0;
    xeks = 2.9f;
  }
  void update() override {
    advance(tekrarr);  // counted, never read
    object().translate({-(xeks * game().time().deltaTime), 0, 0}, Space::World);
  }
};

// --- Pointer followers -----------------------------------------------------------------------

struct FollowerSpec {
  const char* name;
  const char* depthField;  // the level data's name for the depth, or null when it is fixed
  float depth;             // constructed value
};

constexpr FollowerSpec kFollowers[] = {
    // class      depth field  depth
    {"hareket", "distance", 1},
    {"takkıp", nullptr, 19},
};

// Every frame, pressed or not: the object goes to the world point under the pointer at `distance`
// in front of the scene's main camera. Without a camera it stays put (logged once).
class PointerFollower : public Behaviour {
 public:
  explicit PointerFollower(const FollowerSpec& row) : distance(row.depth) {}

  void update() override {
    Game& g = game();
    Object* camera = object().scene().mainCamera();
    if (!camera) {
      g.logOnce(id(), "camera",
                className() + " on " + object().path() + ": no camera in the scene");
      return;
    }
    const Pointer& p = g.pointer();
    object().setPosition(
        screenToWorldPoint(*camera, p.x, p.y, distance, g.screenWidth(), g.screenHeight()));
  }

  float distance;
};

}  // namespace

void registerMovers(Registry& registry) {
  auto moverFields = [](auto& c, const auto& row, std::size_t) {
    addFields(c, row.fields);
    c.withoutHooks((kHookUpdate | kHookFixedUpdate) & ~row.hook);
  };
  registerRows<Oscillator>(registry, kOscillators, moverFields);
  registerRows<Spinner>(registry, kSpinners, moverFields);
  registry.add<Cloud>("bulutharekat").field("tekrarr", &Cloud::tekrarr).field("xeks", &Cloud::xeks);
  registerRows<PointerFollower>(
      registry, kFollowers,
      [](ClassBuilder<PointerFollower>& c, const FollowerSpec& row, std::size_t) {
        if (row.depthField) c.field(row.depthField, &PointerFollower::distance);
      });
}

}  // namespace bc::scenery
