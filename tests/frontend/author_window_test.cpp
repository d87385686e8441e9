// SPDX-License-Identifier: GPL-3.0-or-later
// A level author's window under Xvfb (run by Window.SessionRunsUnderXvfb): an edit to the scene
// file shows on screen within a second and a broken one shows its error over the old scene; the
// example pack plays from the menu with its progress apart, and a broken pack shows its error.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/game.h"
#include "engine/pack_loader.h"
#include "engine/runner.h"
#include "engine/scene.h"
#include "frontend/in_xvfb.h"
#include "frontend/png.h"
#include "frontend/session.h"
#include "support/fixture.h"
#include "support/temp_dir.h"

namespace bc::frontend {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 540, kHeight = 960;

// A wall filling the middle of the view, in one colour.
std::string wallScene(const std::string& colour, const std::string& extra = "") {
  return R"({"objects": [
    {"name": "camera", "position": [0, 0, -10], "camera": {"fov": 60}},
    {"name": "wall", "position": [0, 0, 5], "scale": [30, 30, 1], "shape": {"box": {}},
     "render": {"color": ")" +
         colour + R"("}})" + extra + "]}";
}

class InWindowAuthoring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inXvfb()) GTEST_SKIP() << "runs inside Window.SessionRunsUnderXvfb";
    ASSERT_EQ(startVideoInXvfb(), 0) << SDL_GetError();
    world = std::make_unique<test::World>();
    session = std::make_unique<Session>(*world->game);
  }
  void TearDown() override {
    session.reset();
    world.reset();
    if (inXvfb()) SDL_Quit();
  }
  bool open() {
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
    for (int i = 0; i < n; ++i) ASSERT_TRUE(session->step());
  }
  const Image& picture() {
    session->keepNextFrame();
    steps(1);
    return session->lastPicture();
  }
  // Kept beside the test's other output, to be looked at.
  void save(const Image& img, const std::string& name) {
    std::string err;
    fs::path out = fs::temp_directory_path() / ("ballchain-author-" + name + ".png");
    EXPECT_TRUE(writePng(out, img, err)) << err;
    std::printf("screenshot: %s\n", out.string().c_str());
  }
  void click(const UiRect& r) {
    ASSERT_GT(r.w, 0) << "not on screen";
    int x = int(r.x + r.w / 2), y = int(r.y + r.h / 2);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.windowID = SDL_GetWindowID(session->window().sdl());
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = x, e.button.y = y;
      SDL_PushEvent(&e);
      steps(2);
    }
    steps(2);
  }
  void mouse(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = SDL_GetWindowID(session->window().sdl());
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = int(x), e.button.y = int(y);
    SDL_PushEvent(&e);
  }

  std::unique_ptr<test::World> world;
  std::unique_ptr<Session> session;
};

bool near(const std::uint8_t* p, int r, int g, int b, int tolerance = 60) {
  return std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) < tolerance;
}

// The share of sampled pixels in the error box's red, across the top of the view.
double errorRed(const Image& img) {
  int red = 0, all = 0;
  for (int y = 80; y < 200; y += 4)
    for (int x = 20; x < kWidth - 20; x += 4, ++all) red += near(img.at(x, y), 120, 16, 16, 40);
  return double(red) / all;
}

// The program's side: `play --scene-file --watch` plays the file, and one that does not load says
// where at once and plays nothing.
TEST(AuthorWindow, PlayPlaysASceneFileAndRefusesOneThatDoesNotLoad) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  test::TempDir dir;
  test::writeBytes(dir / "good.json", wallScene("#e02020"));
  test::writeBytes(dir / "bad.json", R"({"objects": [{"name": "x", "colour": 1}]})");
  auto play = [&](const char* file) {
    return test::runBallchain("play --mute --frames 5 --watch --scene-file " +
                                  (dir / file).string() + " --data-dir " + (dir / "data").string(),
                              "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 xvfb-run "
                              "-a -s '-screen 0 1280x1024x24'");
  };
  test::Ran good = play("good.json");
  EXPECT_EQ(good.code, 0) << good.out;
  test::Ran bad = play("bad.json");
  // Not 0; xvfb-run itself may say 5 when its clean-up after the game races another server's.
  EXPECT_NE(bad.code, 0) << bad.out;
  EXPECT_NE(bad.out.find("ballchain play: cannot play"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find((dir / "bad.json").string() + ": /objects/0/colour: error:"),
            std::string::npos)
      << bad.out;
}

TEST_F(InWindowAuthoring, AnEditShowsWithinASecondAndABrokenOneShowsItsErrorOverTheOldScene) {
  test::TempDir dir;
  fs::path file = dir / "level.json";
  test::writeBytes(file, wallScene("#e02020"));
  ASSERT_TRUE(world->game->loadSceneFile(file, 1));
  if (!open()) return;
  session->watchScenes();
  steps(3);
  const std::uint8_t* mid = picture().at(kWidth / 2, kHeight / 2);
  EXPECT_GT(mid[0], 120);
  EXPECT_LT(mid[2], 80);
  world->game->scene()->mainCamera()->setPosition({0.5f, 0, -10});  // the author's view

  // Blue, and a second object: the window shows it within a second, the view where it was.
  auto t0 = Clock::now();
  test::writeBytes(file, wallScene("#2040e0", R"(, {"name": "extra"})"));
  bool blue = false;
  while (!blue && Clock::now() - t0 < std::chrono::seconds(3)) {
    const std::uint8_t* p = picture().at(kWidth / 2, kHeight / 2);
    blue = p[2] > 120 && p[0] < 80;
  }
  double took = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("the edit showed after %.3f s\n", took);
  ASSERT_TRUE(blue);
  EXPECT_LT(took, 1.0);
  EXPECT_NE(world->game->scene()->find("extra"), nullptr);
  EXPECT_EQ(world->game->scene()->mainCamera()->position(), (Vec3{0.5f, 0, -10}));
  save(session->lastPicture(), "reloaded");

  // Broken: the error on screen within a second, naming file and place; the blue scene plays on.
  std::uint64_t loads = world->game->sceneLoads();
  t0 = Clock::now();
  test::writeBytes(file, R"({"objects": [{"name": "wall", "behaviours": [{"class": "nosuch"}]}]})");
  double red = 0;
  while (red < 0.5 && Clock::now() - t0 < std::chrono::seconds(3)) red = errorRed(picture());
  took = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("the error showed after %.3f s\n", took);
  const Image& shown = session->lastPicture();
  save(shown, "broken");
  EXPECT_GT(red, 0.5);
  EXPECT_LT(took, 1.0);
  ASSERT_NE(session->watcher(), nullptr);
  ASSERT_FALSE(session->watcher()->errors().empty());
  EXPECT_EQ(session->watcher()->errors().front().file, file.string());
  EXPECT_EQ(session->watcher()->errors().front().where, "/objects/0/behaviours/0/class");
  EXPECT_EQ(world->game->sceneLoads(), loads);
  const std::uint8_t* still = shown.at(kWidth / 2, kHeight * 3 / 4);
  EXPECT_GT(still[2], 120);
  EXPECT_LT(still[0], 80);

  // Fixed again: the error goes.
  test::writeBytes(file, wallScene("#20c040"));
  t0 = Clock::now();
  while (!session->watcher()->errors().empty() && Clock::now() - t0 < std::chrono::seconds(3))
    steps(1);
  EXPECT_LT(errorRed(picture()), 0.05);
}

TEST_F(InWindowAuthoring, TheExamplePackPlaysFromTheMenuApartAndABrokenPackShowsItsError) {
  test::TempDir dir;
  fs::create_directories(dir / "broken");
  test::writeBytes(dir / "broken" / "pack.json", R"({"title": "Broken", "levels": ["gone.json"]})");
  fs::path example = fs::path(BALLCHAIN_SOURCE_DIR) / "docs" / "example-pack";
  fs::path prefabs = world->game->options().assetsDir / "scenes" / "prefabs";
  auto pack = std::make_shared<LevelPack>(readPack(world->registry, example, prefabs));
  ASSERT_TRUE(pack->ok()) << pack->error();
  session->setPacks(
      {pack, std::make_shared<LevelPack>(readPack(world->registry, dir / "broken", prefabs))});
  world->store.setInt("gelinenLevel", 4);  // the game's own progress
  ASSERT_TRUE(world->game->loadScene(0));
  if (!open()) return;
  steps(3);
  click(session->panels().lastRect("packs"));
  ASSERT_EQ(session->page(), Panels::Page::Packs);
  const Image& list = picture();
  save(list, "packs");
  // The broken pack's row is drawn in its red, and a tap on it opens nothing.
  UiRect row = session->panels().lastRect("pack1");
  ASSERT_GT(row.w, 0);
  EXPECT_TRUE(near(list.at(int(row.x + 6), int(row.y + row.h / 2)), 89, 31, 31, 40));
  EXPECT_NE(session->packRows()[1].error.find("gone.json"), std::string::npos);
  click(row);
  EXPECT_EQ(session->page(), Panels::Page::Packs);

  click(session->panels().lastRect("pack0"));
  ASSERT_EQ(session->page(), Panels::Page::PackLevels);
  click(session->panels().lastRect("level2"));  // locked: nothing
  EXPECT_EQ(session->page(), Panels::Page::PackLevels);
  click(session->panels().lastRect("level1"));
  ASSERT_EQ(session->page(), Panels::Page::None);
  ASSERT_EQ(world->game->pack(), pack.get());
  EXPECT_EQ(world->game->scene()->file(), (example / "01-to-the-right.json").string());

  // The level's own solution, as a player's taps (the window is 3/4 of the script's screen).
  std::string error;
  auto script = parseScript(test::readBytes(example / "solutions" / "01.script"), error);
  ASSERT_TRUE(script) << error;
  std::uint64_t frame = 0;
  float x = 0, y = 0;
  for (const ScriptCommand& c : *script) {
    for (; frame < c.frame; ++frame) steps(1);
    if (c.kind == ScriptCommand::Kind::Press) {
      x = c.x * 0.75f, y = c.y * 0.75f;
      mouse(SDL_MOUSEBUTTONDOWN, x, y);
    } else if (c.kind == ScriptCommand::Kind::Release) {
      mouse(SDL_MOUSEBUTTONUP, x, y);  // where the finger went down
    }
  }
  for (int i = 0; i < 900 && world->store.getInt("pack/example-pack/gelinenLevel", 0) < 2; ++i)
    steps(1);
  EXPECT_EQ(world->store.getInt("pack/example-pack/gelinenLevel", 0), 2);
  EXPECT_EQ(world->store.getInt("pack/example-pack/tut", 0), 1);
  EXPECT_EQ(world->store.getInt("gelinenLevel", 0), 4);
  EXPECT_FALSE(world->store.has("tut"));
  save(picture(), "pack-won");

  // The level's own menu button leaves the pack for its page, level 2 now open.
  click(session->panels().lastRect("corner"));
  ASSERT_EQ(session->page(), Panels::Page::Pause);
  click(session->panels().lastRect("menu"));
  EXPECT_EQ(world->game->pack(), nullptr);
  EXPECT_EQ(world->game->sceneIndex(), 0);
  ASSERT_EQ(session->page(), Panels::Page::PackLevels);
  EXPECT_EQ(session->packRows()[0].reached, 2);
  save(picture(), "pack-levels");
  click(session->panels().lastRect("level2"));
  EXPECT_EQ(world->game->scene()->file(), (example / "02-further-left.json").string());
}

TEST_F(InWindowAuthoring, F2ProbesWhatIsUnderThePointerAndTheShotItWouldMake) {
  ASSERT_TRUE(world->game->loadScene(1));
  if (!open()) return;
  steps(3);
  auto key = [&](SDL_Keycode k) {
    pushKey(session->window().sdl(), k);
    steps(2);
  };
  // Pointing at the board behind the basket, without pressing.
  Object* board = world->game->scene()->find("board");
  ASSERT_NE(board, nullptr);
  const Object* cam = world->game->scene()->mainCamera();
  CameraView view = CameraView::of(*cam, float(kWidth) / kHeight);
  float bx = 0, by = 0;
  ASSERT_TRUE(view.project(board->position(), kWidth, kHeight, bx, by));
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = SDL_GetWindowID(session->window().sdl());
  move.motion.x = int(bx), move.motion.y = int(by);
  SDL_PushEvent(&move);
  steps(2);
  Image before = picture();
  key(SDLK_F2);
  ASSERT_TRUE(session->probeShown());
  const Image& shown = picture();
  save(shown, "probe");
  const Probing& in = session->probing();
  EXPECT_EQ(in.hovered, board);
  EXPECT_NE(in.hoveredText.find("callballtwo"), std::string::npos) << in.hoveredText;
  EXPECT_NE(in.hoveredText.find("ikincitop = ikincitop"), std::string::npos) << in.hoveredText;
  ASSERT_TRUE(in.aimHit.has_value());
  ASSERT_TRUE(in.bounce.has_value());
  EXPECT_GT(in.wires.size(), 12u);
  // Drawn over the view: many pixels change, and F2 again takes it all away.
  auto changed = [](const Image& a, const Image& b) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        n += !near(a.at(x, y), b.at(x, y)[0], b.at(x, y)[1], b.at(x, y)[2], 30);
    return n;
  };
  Image first = before;
  EXPECT_GT(changed(first, Image(shown)), 5000);
  key(SDLK_F2);
  EXPECT_FALSE(session->probeShown());
  EXPECT_LT(changed(first, picture()), 500);
}

}  // namespace
}  // namespace bc::frontend
