// The game in a real window under Xvfb with Mesa's software GL: screenshots of a level and of the
// menu must show real content with the ball where the ball is; a session played with pushed SDL
// events must route taps, presses and touches as a player expects.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/game.h"
#include "engine/scene.h"
#include "frontend/png.h"
#include "frontend/session.h"
#include "support/fixture.h"

namespace bc::frontend {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 540, kHeight = 960;

bool haveXvfb() {
  return std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
}

// Children under the sanitizers still check memory errors and undefined behaviour, but not
// leaks: Mesa's JIT code and D-Bus (opened by SDL) leave allocations at exit whose stacks cannot
// be told apart from ours. The front end's code without GL is leak-checked in this program.
const char* const kChildEnv = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 ";

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

fs::path scratch() {
  fs::path d = fs::temp_directory_path() / ("ballchain-window-" + std::to_string(::getpid()));
  fs::create_directories(d);
  return d;
}

// An assets folder whose scenes are the test fixtures and the demo, with the game's sounds.
fs::path fixtureAssets() {
  fs::path a = scratch() / "assets";
  fs::path real = test::assetsPath();
  fs::create_directories(a / "scenes");
  for (const char* f : {"window_menu.json", "window_level.json"})
    fs::copy_file(test::testScenePath(f), a / "scenes" / f, fs::copy_options::overwrite_existing);
  fs::copy_file(real / "scenes" / "demo.json", a / "scenes" / "demo.json",
                fs::copy_options::overwrite_existing);
  std::error_code ec;
  if (fs::exists(real / "scenes" / "prefabs"))
    fs::copy(real / "scenes" / "prefabs", a / "scenes" / "prefabs",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  fs::copy(real / "sounds", a / "sounds",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  std::ofstream(a / "scenes" / "index.json")
      << R"({"scenes": ["window_menu.json", "window_level.json", "demo.json"]})";
  return a;
}

// Plays `frames` frames of scene `index` in a window and returns the screenshot.
Image screenshot(const fs::path& assets, int index, int frames, const std::string& name) {
  fs::path out = scratch() / (name + ".png");
  fs::path log = scratch() / (name + ".log");
  fs::remove(out);
  std::string cmd = std::string(kChildEnv) + "xvfb-run -a -s '-screen 0 1280x1024x24' " +
                    quote(BALLCHAIN_BINARY) + " play --mute --size " + std::to_string(kWidth) +
                    "x" + std::to_string(kHeight) + " --scene " + std::to_string(index) +
                    " --frames " + std::to_string(frames) + " --screenshot " + quote(out.string()) +
                    " --assets " + quote(assets.string()) + " --data-dir " +
                    quote((scratch() / "data").string()) + " >" + quote(log.string()) + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream l(log);
  std::stringstream ss;
  ss << l.rdbuf();
  EXPECT_EQ(rc, 0) << cmd << "\n" << ss.str();
  Image img;
  std::string err;
  EXPECT_TRUE(readPng(out, img, err)) << err << "\n" << ss.str();
  return img;
}

// Not blank, not one colour: many colours, none covering almost everything.
void expectRealContent(const Image& img) {
  ASSERT_EQ(img.width, kWidth);
  ASSERT_EQ(img.height, kHeight);
  std::map<std::uint32_t, int> counts;
  for (int y = 0; y < img.height; y += 2)
    for (int x = 0; x < img.width; x += 2) {
      const std::uint8_t* p = img.at(x, y);
      counts[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)]++;
    }
  int total = (img.width / 2) * (img.height / 2), biggest = 0;
  for (auto& [c, n] : counts) biggest = std::max(biggest, n);
  EXPECT_GT(counts.size(), 60u);
  EXPECT_LT(biggest, total * 0.8);
}

// Same hue as `want` (lit or shaded), judged by the direction of the colour vector.
bool sameHue(const std::uint8_t* p, const Color& want) {
  double a[3] = {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0}, b[3] = {want.r, want.g, want.b};
  double ab = 0, aa = 0, bb = 0;
  for (int i = 0; i < 3; ++i) ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
  if (aa < 1e-6) return false;
  double cosine = ab / std::sqrt(aa * bb), brightness = std::sqrt(aa / bb);
  return cosine > 0.97 && brightness > 0.3 && brightness < 1.5;
}

// The ball's centre on screen, worked out here from the camera alone: view-space coordinates
// from the camera's inverse rotation, then the vertical field of view.
bool ballPixel(const Object& cam, const Object& ball, float& px, float& py, float& radius) {
  Vec3 v = cam.rotation().conjugate().rotate(ball.position() - cam.position());
  if (v.z <= 0.1f) return false;
  float t = std::tan(cam.camera->fov * kDegToRad / 2), aspect = float(kWidth) / kHeight;
  px = (v.x / (v.z * t * aspect) * 0.5f + 0.5f) * kWidth;
  py = (0.5f - v.y / (v.z * t) * 0.5f) * kHeight;
  radius = ball.shape->radius / (v.z * t) * 0.5f * kHeight;
  return px >= 0 && py >= 0 && px < kWidth && py < kHeight;
}

void expectBallDrawn(const Image& img, const fs::path& assets, const std::string& sceneFile,
                     int frames) {
  // The same scene played headless for the same fixed frames puts the ball where the window did.
  GameOptions opts = test::World::defaults();
  opts.assetsDir = assets;
  test::World w({}, opts);
  ASSERT_TRUE(w.game->loadSceneFile(assets / "scenes" / sceneFile, 1));
  w.frames(frames);
  Object* cam = nullptr;
  for (auto& o : w.game->scene()->objects())
    if (o->camera) cam = o.get();
  ASSERT_NE(cam, nullptr);
  Object& ball = w.obj("birincitop");
  float px = 0, py = 0, r = 0;
  ASSERT_TRUE(ballPixel(*cam, ball, px, py, r)) << "the ball is off screen";
  ASSERT_GT(r, 4.0f);
  Color c = ball.render->material->color;
  int same = 0, total = 0;
  int reach = std::max(1, static_cast<int>(r * 0.5f));
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx) {
      int x = static_cast<int>(px) + dx, y = static_cast<int>(py) + dy;
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
      ++total;
      same += sameHue(img.at(x, y), c);
    }
  EXPECT_GT(same, total * 3 / 4) << "ball colour missing around pixel " << px << "," << py;
  // And it is the ball, not a backdrop of that colour: far from it the colour is rare.
  int elsewhere = 0, sampled = 0;
  for (int y = 0; y < img.height; y += 8)
    for (int x = 0; x < img.width; x += 8) {
      if (std::hypot(x - px, y - py) < r * 4) continue;
      ++sampled;
      elsewhere += sameHue(img.at(x, y), c);
    }
  EXPECT_LT(elsewhere, sampled / 20);
}

UiRect toPixels(const UiRect& r) {
  float s = kWidth / 1080.0f;
  return {r.x * s, r.y * s, r.w * s, r.h * s};
}

TEST(Window, ScreenshotsOfLevelsShowTheBallWhereItIs) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  fs::path assets = fixtureAssets();
  struct Case {
    int index;
    const char* file;
    int frames;
  };
  for (const Case& c : {Case{1, "window_level.json", 45}, Case{2, "demo.json", 30}}) {
    SCOPED_TRACE(c.file);
    Image img =
        screenshot(assets, c.index, c.frames, std::string("level-") + std::to_string(c.index));
    if (img.rgb.empty()) continue;
    expectRealContent(img);
    expectBallDrawn(img, assets, c.file, c.frames);
  }
}

TEST(Window, ScreenshotOfAMenuShowsButtonsLockedButtonsAndLabels) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  fs::path assets = fixtureAssets();
  Image img = screenshot(assets, 0, 5, "menu-fixture");
  ASSERT_FALSE(img.rgb.empty());
  expectRealContent(img);

  test::World w;
  ASSERT_TRUE(w.loadFile("window_menu.json"));
  // Near the left edge of each button, clear of its text: its colour, or grey when locked.
  for (const char* name : {"level1", "level2", "level3", "level4", "level5", "quit"}) {
    const Button& b = *w.obj(name).button;
    UiRect r = toPixels(b.rect);
    const std::uint8_t* p = img.at(int(r.x + r.w * 0.12f), int(r.y + r.h * 0.5f));
    int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
    if (b.interactable)
      EXPECT_TRUE(sameHue(p, b.color))
          << name << " " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    else
      EXPECT_LT(spread, 40) << name << " should look disabled";
  }
  // The switched-off button is nowhere.
  int magenta = 0;
  for (int i = 0; i < img.width * img.height; ++i)
    magenta += sameHue(&img.rgb[i * 3], Color{1, 0, 1, 1});
  EXPECT_EQ(magenta, 0);
  // The title's yellow is written inside its rectangle.
  const Label& title = *w.obj("title").label;
  UiRect tr = toPixels(title.rect);
  int yellow = 0;
  for (int y = int(tr.y); y < int(tr.y + tr.h); ++y)
    for (int x = int(tr.x); x < int(tr.x + tr.w); ++x) yellow += sameHue(img.at(x, y), title.color);
  EXPECT_GT(yellow, 500);
}

TEST(Window, ScreenshotOfTheGameMenuWhenItExists) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  fs::path real = test::assetsPath();
  if (!fs::exists(real / "scenes" / "00-menu.json"))
    GTEST_SKIP() << "assets/scenes/00-menu.json is not there yet; the fixture menu stands in";
  Image img = screenshot(real, 0, 5, "menu");
  ASSERT_FALSE(img.rgb.empty());
  expectRealContent(img);
  test::World w;
  ASSERT_TRUE(w.game->loadScene(0));
  w.frames(1);  // the level select locks what a fresh store has not opened, as in the screenshot
  for (auto& o : w.game->scene()->objects()) {
    if (!o->button || !o->activeInHierarchy() || !o->button->interactable) continue;
    UiRect r = toPixels(o->button->rect);
    if (r.w < 8 || r.h < 8) continue;
    const std::uint8_t* p = img.at(int(r.x + r.w * 0.08f), int(r.y + r.h * 0.5f));
    EXPECT_TRUE(sameHue(p, o->button->color)) << o->name();
  }
}

// --- A session in this process, under Xvfb -----------------------------------------------------
// Window.SessionRunsUnderXvfb runs this program again under xvfb-run with only the InWindow*
// tests; on their own (no display) they skip.

bool inXvfb() {
  return std::getenv("BALLCHAIN_IN_XVFB") != nullptr;
}

TEST(Window, SessionRunsUnderXvfb) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  fs::path self = fs::read_symlink("/proc/self/exe");
  fs::path log = scratch() / "inwindow.log";
  std::string cmd =
      std::string(kChildEnv) + "BALLCHAIN_IN_XVFB=1 xvfb-run -a -s '-screen 0 1280x1024x24' " +
      quote(self.string()) + " --gtest_filter='InWindow*' >" + quote(log.string()) + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream l(log);
  std::stringstream ss;
  ss << l.rdbuf();
  std::string out = ss.str();
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ]"), std::string::npos) << out;
  EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

struct Presses : Behaviour {
  int presses = 0;
  void press() { ++presses; }
};

constexpr const char* kPlayable = R"({ "objects": [
  { "name": "camera", "position": [0, 2, -8], "camera": { "fov": 60 } },
  { "name": "ball", "position": [0, 1, 0], "shape": { "sphere": {} }, "render": { "color": "#e23b3b" } },
  { "name": "counter", "behaviours": [ { "class": "windowtestpresses" } ] },
  { "name": "go", "button": { "text": "Go", "rect": [0, 0, 540, 300],
    "onClick": [ { "object": "counter", "method": "press" } ] } },
  { "name": "locked", "button": { "text": "No", "rect": [540, 0, 540, 300], "interactable": false,
    "onClick": [ { "object": "counter", "method": "press" } ] } } ] })";

class InWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inXvfb()) GTEST_SKIP() << "runs inside Window.SessionRunsUnderXvfb";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    world = std::make_unique<test::World>(
        [](Registry& r) { r.add<Presses>("windowtestpresses").method("press", &Presses::press); });
    ASSERT_TRUE(world->load(kPlayable));
    session = std::make_unique<Session>(*world->game);
  }
  void TearDown() override {
    session.reset();
    world.reset();
    if (inXvfb()) SDL_Quit();
  }
  bool open(bool fixed) {
    SessionOptions o;
    o.mute = true;
    o.fixedFrames = fixed;
    o.window.width = kWidth;
    o.window.height = kHeight;
    std::string err;
    bool ok = session->open(o, err);
    EXPECT_TRUE(ok) << err;
    return ok;
  }
  void push(Uint32 type, float x, float y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    Uint32 id = SDL_GetWindowID(session->window().sdl());
    if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) {
      e.button.windowID = id;
      e.button.which = which;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = int(x), e.button.y = int(y);
    } else if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = id;
      e.motion.which = which;
      e.motion.x = int(x), e.motion.y = int(y);
    } else {
      e.tfinger.fingerId = which;
      e.tfinger.x = x / kWidth, e.tfinger.y = y / kHeight;
    }
    SDL_PushEvent(&e);
  }
  // Steps `n` frames; counts the frames in which the game saw the pointer held.
  int steps(int n) {
    int held = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(session->step());
      held += world->game->pointer().held;
    }
    return held;
  }
  int presses() { return world->obj("counter").find<Presses>()->presses; }

  std::unique_ptr<test::World> world;
  std::unique_ptr<Session> session;
};

TEST_F(InWindow, ATapOnAButtonPressesItAndNeverReachesTheGame) {
  if (!open(true)) return;
  steps(2);
  EXPECT_EQ(world->game->screenWidth(), kWidth);
  EXPECT_EQ(world->game->screenHeight(), kHeight);
  push(SDL_MOUSEMOTION, 100, 60);
  push(SDL_MOUSEBUTTONDOWN, 100, 60);
  int held = steps(2);
  push(SDL_MOUSEBUTTONUP, 100, 60);
  held += steps(3);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(presses(), 1);
  EXPECT_EQ(session->buttonPresses(), 1);

  // A locked button does nothing, and the tap does not aim either.
  push(SDL_MOUSEBUTTONDOWN, 400, 60);
  held = steps(2);
  push(SDL_MOUSEBUTTONUP, 400, 60);
  held += steps(2);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(presses(), 1);
}

TEST_F(InWindow, PressesElsewhereAimAtTheDrawnPixel) {
  if (!open(true)) return;
  steps(1);
  push(SDL_MOUSEBUTTONDOWN, 300, 700);
  EXPECT_EQ(steps(2), 2);
  EXPECT_FLOAT_EQ(world->game->pointer().x, 300);
  EXPECT_FLOAT_EQ(world->game->pointer().y, 700);
  push(SDL_MOUSEMOTION, 320, 650);
  steps(1);
  EXPECT_FLOAT_EQ(world->game->pointer().y, 650);
  push(SDL_MOUSEBUTTONUP, 320, 650);
  EXPECT_EQ(steps(2), 0);

  // A touch-made mouse press is not a second pointer; the finger itself is the pointer.
  push(SDL_MOUSEBUTTONDOWN, 300, 700, SDL_TOUCH_MOUSEID);
  EXPECT_EQ(steps(2), 0);
  push(SDL_MOUSEBUTTONUP, 300, 700, SDL_TOUCH_MOUSEID);
  push(SDL_FINGERDOWN, 270, 480, 5);
  EXPECT_EQ(steps(2), 2);
  EXPECT_NEAR(world->game->pointer().x, 270, 1);
  push(SDL_FINGERDOWN, 100, 800, 6);  // second finger
  push(SDL_FINGERUP, 100, 800, 6);
  EXPECT_EQ(steps(2), 2);
  push(SDL_FINGERUP, 270, 480, 5);
  EXPECT_EQ(steps(2), 0);
  EXPECT_EQ(presses(), 0);
}

TEST_F(InWindow, LosingFocusStopsTheGameClockAndClosingQuits) {
  if (!open(false)) return;
  steps(2);
  auto window = [&](Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(session->window().sdl());
    e.window.event = what;
    SDL_PushEvent(&e);
  };
  window(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(session->step());
  EXPECT_TRUE(session->paused());
  std::uint64_t frames = world->game->time().frameCount;
  double clock = world->game->time().time;
  EXPECT_TRUE(session->step());
  EXPECT_EQ(world->game->time().frameCount, frames);
  EXPECT_EQ(world->game->time().time, clock);
  window(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_TRUE(session->step());
  EXPECT_FALSE(session->paused());
  EXPECT_GT(world->game->time().frameCount, frames);
  // The pause was no game time: one frame at most went by on the clock.
  EXPECT_LT(world->game->time().time - clock, 0.3);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(session->step());
}

}  // namespace
}  // namespace bc::frontend
