// SPDX-License-Identifier: GPL-3.0-or-later
// The calling rules of behaviours: order of creation and start, who gets frame and physics-step
// calls, contact delivery, removal, delayed calls and what survives a scene load.
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace bc {
namespace {

// Logs every hook it gets as "<hook> <object>".
class Recorder : public Behaviour {
 public:
  // The log lines written by these hooks are the evidence that the tests compare, so their wording
  // and spacing must match the expected strings below.
  void awake() override { game().log("awake " + object().name()); }
  void start() override { game().log("start " + object().name()); }
  void update() override {
    if (logFrames) game().log("update " + object().name());
  }
  void fixedUpdate() override {
    ++steps;
    // Keeps the delta as seen from inside a step, so a test can later compare it with
    // fixedDeltaTime once the frame is over.
    stepDelta = game().time().deltaTime;
    // One line per step that sees the release, which lets the pointer test compare the number of
    // lines with the number of steps.
    if (game().releasedInStep()) game().log("release-step " + object().name());
    if (removeSelfInStep) {
      remove();
      // Logged after remove() on purpose: the line appears only if the hook keeps running on a
      // behaviour that is already marked for removal.
      game().log("after-remove " + object().name());
    }
    if (disableSelfInStep) setEnabled(false);
  }
  void onContact(Object& other) override {
    game().log("contact " + object().name() + " " + other.name());
  }
  void ping() {
    game().log("ping " + object().name() + " " + std::to_string(game().time().realTime));
    ++pings;
  }
  // The call is looked up by the string, so it has to equal the name given to method() in
  // addTestClasses. The delay is in game-clock seconds.
  void schedule() { invoke("ping", delay); }
  // The counter is held by the game under a class and counter name, not in this object, so it
  // outlives the Recorder that raised it.
  void bump() { ++game().classCounter("Recorder", "bumps"); }

  float delay = 0;
  bool logFrames = false;
  bool removeSelfInStep = false;
  bool disableSelfInStep = false;
  // Starts at 0 in each new instance, which is how the scene load test tells a fresh Recorder from
  // the old one.
  int steps = 0;
  int pings = 0;
  float stepDelta = 0;
};

// A class that only reacts to contacts: no frame or physics-step calls at all.
class ContactOnly : public Behaviour {
 public:
  void onContact(Object&) override { ++contacts; }
  int contacts = 0;
};

// A class with a start and nothing else.
class StartOnly : public Behaviour {
 public:
  void start() override { game().log("start " + object().name()); }
};

// Passed to each World so that scene JSON can name these classes under "class" and set the
// registered fields under "fields". A field or method left out here cannot be reached by name.
void addTestClasses(Registry& r) {
  r.add<Recorder>("Recorder")
      .field("delay", &Recorder::delay)
      .field("logFrames", &Recorder::logFrames)
      .field("removeSelfInStep", &Recorder::removeSelfInStep)
      .field("disableSelfInStep", &Recorder::disableSelfInStep)
      .method("ping", &Recorder::ping)
      .method("schedule", &Recorder::schedule)
      .method("bump", &Recorder::bump);
  r.add<ContactOnly>("ContactOnly");
  r.add<StartOnly>("StartOnly");
}

// Objects a and b can start at once. The other two must wait, each for a different reason: c
// because its object is inactive, d because its behaviour is disabled.
constexpr const char* kTwoRecorders = R"({ "objects": [
  { "name": "a", "behaviours": [ { "class": "Recorder" } ] },
  { "name": "b", "behaviours": [ { "class": "Recorder" } ] },
  { "name": "c", "active": false, "behaviours": [ { "class": "Recorder" } ] },
  { "name": "d", "behaviours": [ { "class": "StartOnly", "enabled": false } ] } ] })";

// A ball resting on a floor: contacts come from real physics.
constexpr const char* kBallOnFloor = R"({ "objects": [
  { "name": "floor", "scale": [10, 1, 10], "shape": { "box": {} },
    "behaviours": [ { "class": "ContactOnly" } ] },
  { "name": "ball", "position": [0, 2, 0], "shape": { "sphere": { "radius": 0.5 } },
    "body": { "mass": 1 }, "behaviours": [ { "class": "Recorder", "enabled": false } ] } ] })";

TEST(Hooks, CreationRunsForEveryBehaviourBeforeAnyStartAndStartWaitsForActive) {
  test::World w(addTestClasses);
  w.load(kTwoRecorders);
  w.frames(1);
  // c is created though inactive, and all three awakes come before the first start. Nothing shows
  // for d, since StartOnly logs no awake and its start is still pending.
  std::vector<std::string> expect = {"awake a", "awake b", "awake c", "start a", "start b"};
  EXPECT_EQ(w.logs, expect);
  w.obj("c").setActive(true);
  // Two frames rather than one, so a start wrongly repeated on the second frame would raise the
  // count above 1.
  w.frames(2);
  EXPECT_EQ(w.logCount("start c"), 1);
  EXPECT_EQ(w.logCount("start a"), 1);
  // Enabling alone, frames after the last switch, is enough for a waiting start.
  w.frames(2);
  auto& d = w.behaviour<StartOnly>("d");
  EXPECT_EQ(w.logCount("start d"), 0);
  d.setEnabled(true);
  w.frames(1);
  EXPECT_EQ(w.logCount("start d"), 1);
}

TEST(Hooks, FrameAndStepCallsOnlyWhileEnabledAndActiveInHierarchy) {
  test::World w(addTestClasses);
  w.load(R"({ "objects": [
    { "name": "parent", "behaviours": [ { "class": "Recorder" } ] },
    { "name": "child", "parent": "parent", "behaviours": [ { "class": "Recorder" } ] } ] })");
  w.frames(3);
  auto& parent = w.behaviour<Recorder>("parent");
  auto& child = w.behaviour<Recorder>("child");
  int before = child.steps;
  EXPECT_GT(before, 0);
  EXPECT_EQ(child.stepDelta, w.game->time().fixedDeltaTime) << "frame time inside a step";
  // Outside a step the delta is the frame's own. If the two were equal, the stepDelta check above
  // could not tell them apart.
  EXPECT_NE(w.game->time().deltaTime, w.game->time().fixedDeltaTime);
  w.obj("parent").setActive(false);  // the child is no longer active in the hierarchy
  w.frames(3);
  EXPECT_EQ(child.steps, before);
  w.obj("parent").setActive(true);
  // The parent object is active again and only its behaviour is off. The parent's step count must
  // then stand still while the child's grows, as disabling a behaviour does not reach child
  // objects.
  parent.setEnabled(false);
  int parentBefore = parent.steps;
  w.frames(3);
  EXPECT_EQ(parent.steps, parentBefore);
  EXPECT_GT(child.steps, before);
}

TEST(Hooks, ContactReachesDisabledBehavioursAndBothSides) {
  test::World w(addTestClasses);
  w.load(kBallOnFloor);
  // Runs frames until the falling ball's Recorder logs the contact, giving up after 120 so that a
  // missing contact fails instead of hanging.
  ASSERT_TRUE(w.until([&] { return w.logCount("contact ball floor") > 0; }, 120));
  EXPECT_EQ(w.behaviour<Recorder>("ball").steps, 0);  // disabled: no physics-step calls
  EXPECT_EQ(w.behaviour<ContactOnly>("floor").contacts, 1);
  // Resting on the floor is one contact, not one per step.
  w.frames(120);
  EXPECT_EQ(w.logCount("contact ball floor"), 1);
  EXPECT_EQ(w.behaviour<ContactOnly>("floor").contacts, 1);
}

TEST(Hooks, RemovalTakesEffectAfterTheHookReturns) {
  test::World w(addTestClasses);
  w.load(R"({ "objects": [ { "name": "a", "behaviours": [
      { "class": "Recorder", "fields": { "removeSelfInStep": true } } ] } ] })");
  w.frames(5);
  // Five frames leave room for more steps, so a count of exactly 1 also shows that no later step
  // called the removed behaviour.
  EXPECT_EQ(w.logCount("after-remove a"), 1);  // the rest of the hook ran, once
  EXPECT_EQ(w.obj("a").find("Recorder"), nullptr);
}

TEST(Hooks, HooksAClassDoesNotOverrideAreNeverCalled) {
  Registry r;
  r.add<ContactOnly>("ContactOnly");
  const ClassInfo* c = r.find("ContactOnly");
  ASSERT_NE(c, nullptr);
  // Compares the whole mask, so a bit set for a hook the class does not override fails as well as
  // a missing contact bit.
  EXPECT_EQ(c->hooks, unsigned(kHookContact));
  // The assignment empties r and yields it for refilling, so ContactOnly is not added twice. The
  // pointer c came from the old contents and is not used from here on.
  addTestClasses(r = Registry{});
  EXPECT_EQ(r.find("Recorder")->hooks,
            unsigned(kHookAwake | kHookStart | kHookUpdate | kHookFixedUpdate | kHookContact));
}

TEST(DelayedCalls, RunOnTheGameClockAtTimeScaleFour) {
  test::World w(addTestClasses);
  w.load(R"({ "objects": [ { "name": "a", "behaviours": [
      { "class": "Recorder", "fields": { "delay": 15 } } ] } ] })");
  w.game->setTimeScale(4);
  w.frames(1);
  auto& r = w.behaviour<Recorder>("a");
  // Both clocks are read around the scheduling with no frame in between, so they mark the same
  // moment.
  double scheduledAt = w.game->time().time;
  r.schedule();
  double realAt = w.game->time().realTime;
  // At 60 fps, 3.75 seconds take about 225 frames, well inside the limit of 1000.
  ASSERT_TRUE(w.until([&] { return r.pings > 0; }, 1000));
  // 15 game-clock seconds at scale 4 are 3.75 real seconds (one 60 fps frame of slack).
  EXPECT_NEAR(w.game->time().realTime - realAt, 3.75, 1.0 / 60 + 1e-9);
  // The upper slack is one frame, but on the game clock the call may not come early; 1e-9 only
  // absorbs rounding.
  EXPECT_GE(w.game->time().time - scheduledAt, 15.0 - 1e-9);
}

TEST(DelayedCalls, SameNameTwiceRunsTwiceAndNothingIsCancelledByDisabling) {
  test::World w(addTestClasses);
  w.load(R"({ "objects": [ { "name": "a", "behaviours": [
      { "class": "Recorder", "fields": { "delay": 0.5 } } ] } ] })");
  w.frames(1);
  auto& r = w.behaviour<Recorder>("a");
  r.schedule();
  r.schedule();
  // Disabled after both calls are queued and before either is due. The 60 frames then pass the 0.5
  // second delay.
  r.setEnabled(false);
  w.frames(60);
  EXPECT_EQ(r.pings, 2);
}

TEST(DelayedCalls, AreDroppedWithTheirBehaviourOrScene) {
  test::World w(addTestClasses);
  w.load(R"({ "objects": [ { "name": "a", "behaviours": [
      { "class": "Recorder", "fields": { "delay": 0.5 } } ] } ] })");
  w.frames(1);
  w.behaviour<Recorder>("a").schedule();
  // The call is already queued here, so this covers dropping a pending call along with its
  // behaviour.
  w.obj("a").removeBehaviour(w.obj("a").find("Recorder"));
  w.frames(60);
  // A behaviour of a scene that a load has just replaced, asking before that scene is freed.
  w.load(R"({ "objects": [ { "name": "a", "behaviours": [
      { "class": "Recorder", "fields": { "delay": 0.5 } } ] } ] })");
  w.frames(1);
  // This reference is kept across the next load and used straight after it, before any frame runs.
  // Do not move frames in between or touch it later, as the old scene is freed by then.
  auto& old = w.behaviour<Recorder>("a");
  w.load(R"({ "objects": [ { "name": "b" } ] })");
  old.schedule();
  w.frames(60);
  EXPECT_EQ(w.logCount("ping a"), 0);
  // rfind with position 0 is a starts-with test, so it catches a ping from any object whatever
  // clock time ends the line.
  for (auto& l : w.logs) EXPECT_EQ(l.rfind("ping", 0), std::string::npos) << l;
}

TEST(DelayedCalls, UnknownMethodLogsOnceAndDoesNothing) {
  test::World w(addTestClasses);
  w.load(R"({ "objects": [ { "name": "a", "behaviours": [ { "class": "Recorder" } ] } ] })");
  w.frames(1);
  auto& r = w.behaviour<Recorder>("a");
  // Differs from the registered "ping" only in its first letter, so this also shows that method
  // names are case-sensitive.
  r.invoke("Ping", 0);
  r.invoke("Ping", 0);
  w.frames(2);
  EXPECT_EQ(w.logs.size(), 3u);  // awake, start, one line for the unknown name
  EXPECT_EQ(r.pings, 0);
}

TEST(SceneLoad, ResetsPerSceneStateButNotClassCountersOrGlobalSettings) {
  test::World w(addTestClasses);
  w.load(R"({ "objects": [ { "name": "a", "behaviours": [ { "class": "Recorder" } ] } ] })");
  w.frames(2);
  w.behaviour<Recorder>("a").bump();
  w.behaviour<Recorder>("a").bump();
  w.game->setTimeScale(4);
  w.game->setTargetFrameRate(600);
  w.game->setVSyncCount(0);
  w.load(R"({ "objects": [ { "name": "a", "behaviours": [ { "class": "Recorder" } ] } ] })");
  // Read before any frame runs, so 0 means a new instance was built, not that stepping stopped.
  EXPECT_EQ(w.behaviour<Recorder>("a").steps, 0);
  EXPECT_EQ(w.game->classCounter("Recorder", "bumps"), 2);
  EXPECT_EQ(w.game->timeScale(), 4.0f);
  EXPECT_EQ(w.game->settings().targetFrameRate, 600);
  EXPECT_EQ(w.game->settings().vSyncCount, 0);
}

TEST(SceneLoad, ClassCountersAreSeparatePerGame) {
  // Two games live side by side; a counter kept in a static variable would show a's increment in
  // b.
  test::World a(addTestClasses), b(addTestClasses);
  ++a.game->classCounter("Recorder", "bumps");
  EXPECT_EQ(b.game->classCounter("Recorder", "bumps"), 0);
}

TEST(SceneLoad, RequestedLoadHappensAtTheEndOfTheFrameAndAFailureKeepsTheScene) {
  test::World w(addTestClasses);
  w.load(R"({ "objects": [ { "name": "a", "behaviours": [ { "class": "Recorder" } ] } ] })");
  w.frames(1);
  // The address is kept because a reloaded scene could hold another object named "a"; only the
  // same pointer proves the scene was left alone.
  Object* before = &w.obj("a");
  w.game->requestScene(999);
  w.frames(1);
  EXPECT_EQ(&w.obj("a"), before);
  EXPECT_EQ(w.logCount("scene 999 is not in the scene table"), 1);
}

// Pointer releases and physics steps: at 600 fps and time scale 1 most frames have no step.
TEST(Pointer, ReleaseIsSeenByEveryStepOfOneFrameAndWaitsForAFrameWithASteps) {
  struct Case {
    double fps;
    float scale;
  };
  // Game time per frame is about 0.067 s at 60 fps x4, 0.0017 s at 600 fps x1 and 0.0067 s at 600
  // fps x4, which varies how steps fall across frames.
  for (Case c : {Case{60, 4}, Case{600, 1}, Case{600, 4}}) {
    test::World w(addTestClasses);
    w.load(R"({ "objects": [ { "name": "a", "behaviours": [ { "class": "Recorder" } ] } ] })");
    w.game->setTimeScale(c.scale);
    w.frames(3, c.fps);
    w.game->setPointerInput(true, 10, 10);
    w.frames(1, c.fps);
    w.game->setPointerInput(false, 10, 10);
    auto& r = w.behaviour<Recorder>("a");
    // Taken after the release is set but before a frame runs, so the steps counted from here are
    // those that could see it.
    int before = r.steps;
    // Frame by frame until a physics step has run.
    int frames = 0;
    // Stops after the first frame that stepped; frames without a step must leave the release
    // waiting. The cap of 100 keeps a game that never steps from looping forever.
    while (r.steps == before && frames < 100) {
      w.frames(1, c.fps);
      ++frames;
    }
    int stepsInThatFrame = r.steps - before;
    // If that frame ran four steps, for example, four lines are expected: each step sees the
    // release, not just the first.
    EXPECT_EQ(w.logCount("release-step a"), stepsInThatFrame) << c.fps << " fps x" << c.scale;
    w.frames(50, c.fps);
    EXPECT_EQ(w.logCount("release-step a"), stepsInThatFrame) << "consumed once";
  }
}

}  // namespace
}  // namespace bc
