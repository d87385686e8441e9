// SPDX-License-Identifier: GPL-3.0-or-later
// The SDK inside a game: events handed over to the game thread in step 6 and dropped for
// behaviours that are gone, the game held still while an advert is up, the scripted viewer, the
// `ad` trace, and byte-for-byte repeatable headless runs.
#include "adsdk/game_link.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/object.h"
#include "engine/registry.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc {
namespace {

// Loads a rewarded advert at start and records what reaches it, and where.
class AdProbe : public Behaviour {
 public:
  // Sets the listeners before calling load(), so no event can come ahead of them. All three go
  // through handOver to the same on(), which leaves one ordered record of loaded, reward and
  // closed events for the tests to check.
  void start() override {
    auto& sdk = adsdk::sdkOf(game());
    sdk.initialize("app");
    ad = sdk.createRewarded("unit");
    ad->onLoaded(adsdk::handOver(*this, &AdProbe::on));
    ad->onClosed(adsdk::handOver(*this, &AdProbe::on));
    ad->onUserEarnedReward(adsdk::handOver(*this, &AdProbe::on));
    ad->load({});
  }
  void update() override { ++updates; }
  // Both lists grow together, so threads[i] is the thread on which seen[i] was handled.
  void on(const adsdk::AdEvent& e) {
    seen.push_back(e);
    threads.push_back(std::this_thread::get_id());
  }
  void show() { ad->show(); }
  std::shared_ptr<adsdk::RewardedAd> ad;
  std::vector<adsdk::AdEvent> seen;
  std::vector<std::thread::id> threads;
  int updates = 0;
};

// The names given here are the ones kProbeScene uses: its "go" button reaches show() through the
// method name.
void addProbe(Registry& r) {
  r.add<AdProbe>("adprobe").method("show", &AdProbe::show);
}

constexpr const char* kProbeScene = R"({"objects": [
  {"name": "probe", "behaviours": [{"class": "adprobe"}]},
  {"name": "go", "button": {"onClick": [{"object": "probe", "method": "show"}]}}]})";

adsdk::Settings settings(const char* text) {
  std::string error;
  auto s = adsdk::parseSettings(text, error);
  EXPECT_TRUE(s) << error;
  return *s;
}

TEST(AdGameLink, EventsRunOnTheGameThreadAndAreTraced) {
  test::World w(addProbe);
  // The SDK is attached before the scene loads because the probe's start() asks the game for it.
  adsdk::attach(*w.game, settings("load=0.5"));
  ASSERT_TRUE(w.load(kProbeScene));
  auto& probe = w.behaviour<AdProbe>("probe");
  ASSERT_TRUE(w.until([&] { return !probe.seen.empty(); }, 120));
  EXPECT_EQ(probe.seen[0].kind, adsdk::EventKind::Loaded);
  EXPECT_EQ(probe.threads[0], std::this_thread::get_id());
  auto ads = w.events("ad");
  // One entry for the request and one for its result, in that order.
  ASSERT_EQ(ads.size(), 2u);
  EXPECT_NE(ads[0].find(R"("kind":"rewarded","what":"load")"), std::string::npos) << ads[0];
  EXPECT_NE(ads[1].find(R"("kind":"rewarded","what":"loaded")"), std::string::npos) << ads[1];
}

TEST(AdGameLink, EventsForABehaviourThatIsGoneAreDropped) {
  test::World w(addProbe);
  adsdk::attach(*w.game, settings("load=1"));
  ASSERT_TRUE(w.load(kProbeScene));
  w.frames(2);  // started: the load is under way
  // This shared pointer keeps the advert alive once the second scene has replaced the probe, so
  // its state can still be read.
  std::shared_ptr<adsdk::RewardedAd> ad = w.behaviour<AdProbe>("probe").ad;
  ASSERT_TRUE(w.load(R"({"objects": [{"name": "other"}]})"));
  w.frames(120);
  EXPECT_TRUE(ad->isLoaded());  // the advert loaded; nobody was there to hear it
  // The trace still gets both load and loaded, although the probe's callback never ran.
  EXPECT_EQ(w.events("ad").size(), 2u);
}

TEST(AdGameLink, AnAdvertOnScreenHoldsTheGameStill) {
  test::World w(addProbe);
  adsdk::attach(*w.game, settings("load=0,show=1"));
  ASSERT_TRUE(w.load(kProbeScene));
  auto& probe = w.behaviour<AdProbe>("probe");
  w.frames(3);
  w.game->click(w.obj("go"));
  w.frames(1);  // the show
  // Both baselines are taken after the frame that shows the advert, so any later change would mean
  // the game moved on while held.
  double gameTime = w.game->time().time;
  int updates = probe.updates;
  w.game->click(w.obj("go"));  // a tap under the advert is lost
  w.frames(30);
  EXPECT_TRUE(w.game->held());
  EXPECT_EQ(w.game->time().time, gameTime);
  EXPECT_EQ(probe.updates, updates);
  // until() gives false when its frame limit runs out, so this passes only if the game stays held
  // throughout.
  EXPECT_FALSE(w.until([&] { return !w.game->held(); }, 200));  // nobody closes it

  // The viewer watches it out: reward, then close, then the game goes on.
  auto* link = w.game->service<adsdk::GameLink>();
  ASSERT_TRUE(link->scriptAction("ad", "watch"));
  ASSERT_TRUE(w.until([&] { return !w.game->held(); }, 120));
  w.frames(2);
  EXPECT_GT(w.game->time().time, gameTime);
  EXPECT_GT(probe.updates, updates);
  // The first event is the Loaded from before the show; watching adds the reward and then the
  // close.
  ASSERT_EQ(probe.seen.size(), 3u);
  EXPECT_EQ(probe.seen[1].kind, adsdk::EventKind::EarnedReward);
  EXPECT_EQ(probe.seen[2].kind, adsdk::EventKind::Closed);
  // The advert is already closed, so a further close has nothing to act on and is refused.
  EXPECT_FALSE(link->scriptAction("ad", "close"));
}

// Each of 100,000 events from the SDK's thread is handled once, in order, on the game thread.
TEST(AdGameLink, HandOverKeepsEveryEventOnceInOrder) {
  test::World w(addProbe);
  adsdk::Sdk& sdk = adsdk::attach(*w.game, settings("load=0"));
  ASSERT_TRUE(w.load(kProbeScene));
  w.frames(1);
  auto& probe = w.behaviour<AdProbe>("probe");
  // Removes the Loaded event of the probe's own advert, so that seen[0] belongs to the first
  // advert sent below.
  probe.seen.clear();
  probe.threads.clear();
  std::vector<std::uint64_t> sent;
  constexpr int kFrames = 100, kPerFrame = 1000;
  for (int f = 0; f < kFrames; ++f) {
    for (int i = 0; i < kPerFrame; ++i) {
      auto ad = sdk.createRewarded("unit");
      ad->onLoaded(adsdk::handOver(probe, &AdProbe::on));
      ad->load({});
      // The test keeps only the serial, which is later matched against the sender of the event.
      sent.push_back(ad->serial());
    }
    // One frame per batch lets the game thread take events while later batches are still to come:
    // 100 batches of 1000 make the 100,000.
    w.frames(1);
  }
  // A last frame for events that were still waiting after the final batch.
  w.frames(1);
  // Equal sizes must hold before the loop indexes both lists. Together with the sender check at
  // each index, this catches a lost, repeated or swapped event.
  ASSERT_EQ(probe.seen.size(), sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    ASSERT_EQ(probe.seen[i].sender, sent[i]) << i;
    ASSERT_EQ(probe.threads[i], std::this_thread::get_id());
  }
}

TEST(AdRun, ScriptedViewerAndRepeatableTraces) {
  test::TempDir d;
  std::ofstream(d / "s.script") << "200 click istek\n230 ad watch\n600 click istek\n"
                                   "630 ad close\n680 ad close\n";
  // Both runs share this whole command, seed included, and differ only in the trace path, so any
  // difference between the traces comes from the run itself.
  std::string common = "run --scene-file " + test::testScenePath("ads_rewarded.json") +
                       " --frames 700 --ads load=1,fill=0.7,seed=3 --script " +
                       (d / "s.script").string() + " --data-dir " + d.path().string();
  test::Ran a = test::runBallchain(common + " --trace " + (d / "a.jsonl").string());
  test::Ran b = test::runBallchain(common + " --trace " + (d / "b.jsonl").string());
  ASSERT_EQ(a.code, 0) << a.out;
  ASSERT_EQ(b.code, 0) << b.out;
  std::string trace = test::readBytes(d / "a.jsonl");
  EXPECT_EQ(trace, test::readBytes(d / "b.jsonl"));
  // Equal traces could both be empty, so the steps of an advert's life are looked for as well.
  for (const char* what : {"load", "loaded", "show", "opening", "earned-reward", "closed"})
    EXPECT_NE(trace.find(std::string(R"("what":")") + what + "\""), std::string::npos) << what;
  EXPECT_NE(trace.find("script line 5: no advert on screen to close"), std::string::npos) << trace;

  std::ofstream(d / "bad.script") << "5 ad open\n";
  struct Bad {
    std::string args;
    const char* says;
  } bads[] = {
      {"run --frames 1 --ads fill=3", "fill is a share from 0 to 1"},
      {"play --frames 1 --ads fail=often", "fail takes none, network, nofill or show"},
      {"run --frames 1 --script " + (d / "bad.script").string(), "line 1: ad takes close or watch"},
  };
  // Each bad argument must end the program with code 2 and name the accepted values in its output.
  for (const Bad& c : bads) {
    test::Ran r = test::runBallchain(c.args + " --data-dir " + d.path().string());
    EXPECT_EQ(r.code, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
}

}  // namespace
}  // namespace bc
