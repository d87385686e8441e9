// SPDX-License-Identifier: GPL-3.0-or-later
// The advert overlay in a real window (run by Window.SessionRunsUnderXvfb): the tenth press of a
// transition button brings up the interstitial over the standing game and its close button closes
// it; a rewarded advert asked for from a button counts down and earns its reward. Screenshots of
// both are kept in the scratch folder (BALLCHAIN_SHOTS names another).
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "ads/ad_events.h"
#include "ads/interstitial.h"
#include "ads/rewarded.h"
#include "adsdk/game_link.h"
#include "engine/object.h"
#include "engine/parts.h"
#include "frontend/in_xvfb.h"
#include "frontend/png.h"
#include "frontend/session.h"
#include "support/fixture.h"

namespace bc::frontend {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 540, kHeight = 960;
constexpr float kScale = kWidth / 1080.0f;

class InWindowAds : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inXvfb()) GTEST_SKIP() << "runs inside Window.SessionRunsUnderXvfb";
    ASSERT_EQ(startVideoInXvfb(), 0) << SDL_GetError();
    world = std::make_unique<test::World>();
    std::string error;
    sdk = &adsdk::attach(*world->game, *adsdk::parseSettings("load=0.3,close=1,show=2", error));
  }
  void TearDown() override {
    session.reset();
    world.reset();
    if (inXvfb()) SDL_Quit();
  }
  bool open(const char* scene) {
    if (!world->loadFile(scene)) return false;
    session = std::make_unique<Session>(*world->game);
    SessionOptions o;
    o.mute = true;
    o.fixedFrames = true;
    o.window.width = kWidth;
    o.window.height = kHeight;
    std::string err;
    bool ok = session->open(o, err);
    EXPECT_TRUE(ok) << err;
    return ok;
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i) EXPECT_TRUE(session->step());
  }
  // A tap at the centre of a rectangle of the 1080 x 1920 layout.
  void tap(UiRect r) {
    int x = int((r.x + r.w / 2) * kScale), y = int((r.y + r.h / 2) * kScale);
    Uint32 id = SDL_GetWindowID(session->window().sdl());
    for (Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONDOWN)}) {
      SDL_Event e{};
      e.type = type;
      if (type == SDL_MOUSEMOTION) {
        e.motion.windowID = id, e.motion.x = x, e.motion.y = y;
      } else {
        e.button.windowID = id, e.button.button = SDL_BUTTON_LEFT, e.button.state = SDL_PRESSED;
        e.button.x = x, e.button.y = y;
      }
      SDL_PushEvent(&e);
    }
    steps(2);
    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    up.button.windowID = id, up.button.button = SDL_BUTTON_LEFT, up.button.state = SDL_RELEASED;
    up.button.x = x, up.button.y = y;
    SDL_PushEvent(&up);
    steps(2);
  }
  Image shot(const std::string& name) {
    session->keepNextFrame();
    steps(1);
    Image img = session->lastPicture();
    const char* dir = std::getenv("BALLCHAIN_SHOTS");
    fs::path out = fs::path(dir ? dir : fs::temp_directory_path().string()) / (name + ".png");
    std::string err;
    EXPECT_TRUE(writePng(out, img, err)) << err;
    std::printf("screenshot: %s\n", out.c_str());
    return img;
  }
  // The card is near-white where the game's ground and sky are not.
  static bool cardShown(const Image& img) {
    const std::uint8_t* p = img.at(int(120 * kScale), int(1050 * kScale));
    return p[0] > 230 && p[1] > 230 && p[2] > 225;
  }
  int count(const char* what) { return test::adCount(*world, what); }

  std::unique_ptr<test::World> world;
  adsdk::Sdk* sdk = nullptr;
  std::unique_ptr<Session> session;
};

const UiRect kButton{290, 1500, 500, 200};  // the scenes' button
const UiRect kClose{290, 1400, 500, 160};   // the overlay's close button

TEST_F(InWindowAds, TheTenthTransitionShowsTheInterstitialAndItsButtonClosesIt) {
  if (!open("ads_interstitial.json")) return;
  steps(40);  // the advert loads
  for (int i = 0; i < 9; ++i) tap(kButton);
  EXPECT_FALSE(sdk->screen().up);
  EXPECT_FALSE(cardShown(shot("advert-none")));
  tap(kButton);
  steps(1);
  ASSERT_TRUE(sdk->screen().up);
  EXPECT_EQ(world->game->classCounter("admobGecis", "gecis"), 10);
  double clock = world->game->time().time;
  Image img = shot("advert-interstitial");
  EXPECT_TRUE(cardShown(img));
  tap(kButton);  // under the advert: no transition counted
  EXPECT_EQ(world->game->classCounter("admobGecis", "gecis"), 10);
  tap(kClose);  // too early: the button is not there yet
  EXPECT_TRUE(sdk->screen().up);
  steps(60);
  EXPECT_EQ(world->game->time().time, clock);  // the game stood still under the advert
  shot("advert-interstitial-closable");
  tap(kClose);
  steps(2);
  EXPECT_FALSE(sdk->screen().up);
  EXPECT_FALSE(cardShown(shot("advert-interstitial-closed")));
  EXPECT_EQ(count("closed"), 1);
  steps(40);
  EXPECT_GT(world->game->time().time, clock);
  EXPECT_EQ(count("loaded"), 2);  // a new advert after the close
}

TEST_F(InWindowAds, ARewardedAdvertCountsDownToItsReward) {
  if (!open("ads_rewarded.json")) return;
  steps(40);
  tap(kButton);
  steps(1);
  ASSERT_TRUE(sdk->screen().up);
  Image img = shot("advert-rewarded");
  EXPECT_TRUE(cardShown(img));
  EXPECT_EQ(world->game->classCounter("zemincallballeighteenodulreklami", "statik"), 0);
  steps(130);  // two seconds of play
  EXPECT_TRUE(sdk->screen().rewardEarned);
  shot("advert-rewarded-earned");
  tap(kClose);
  steps(2);
  EXPECT_FALSE(sdk->screen().up);
  EXPECT_EQ(world->game->classCounter("zemincallballeighteenodulreklami", "statik"), 3);
  EXPECT_EQ(world->obj("durum").label->text, "acılıyor. \nkapatıldı. \n");
}

}  // namespace
}  // namespace bc::frontend
