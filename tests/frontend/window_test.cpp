// SPDX-License-Identifier: GPL-3.0-or-later
// The game in a real window under Xvfb with Mesa's software GL: screenshots of a level and of the
// menu must show real content with the ball where the ball is; a session played with pushed SDL
// events must route taps, presses and touches as a player expects.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "engine/game.h"
#include "engine/scene.h"
#include "engine/store_sqlite.h"
#include "frontend/aim.h"
#include "frontend/gl.h"
#include "frontend/in_xvfb.h"
#include "frontend/png.h"
#include "frontend/session.h"
#include "play/chain.h"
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

// Runs `cmd` (an xvfb-run line whose output goes to `log`) and returns its status, the log in
// `out`. Under load xvfb-run -a can lose the race for a display number to another test's server,
// or fail to clean up its own folder afterwards and exit with its own status: a run the harness
// spoilt is tried again.
int runUnderXvfb(const std::string& cmd, const fs::path& log, std::string& out) {
  int rc = 0;
  for (int tries = 0; tries < 3; ++tries) {
    rc = std::system(cmd.c_str());
    std::ifstream l(log);
    std::stringstream ss;
    ss << l.rdbuf();
    out = ss.str();
    if (out.find("Xvfb failed to start") == std::string::npos &&
        out.find("problem while cleaning up temporary directory") == std::string::npos)
      break;
  }
  return rc;
}

// Plays `frames` frames of scene `index` in a window and returns the screenshot; a level opens
// straight into play unless `intro`.
Image screenshot(const fs::path& assets, int index, int frames, const std::string& name,
                 const std::string& quality = "auto", bool intro = false) {
  fs::path out = scratch() / (name + ".png");
  fs::path log = scratch() / (name + ".log");
  fs::remove(out);
  std::string cmd = std::string(kChildEnv) + "xvfb-run -a -s '-screen 0 1280x1024x24' " +
                    quote(BALLCHAIN_BINARY) + " play --mute --size " + std::to_string(kWidth) +
                    "x" + std::to_string(kHeight) + " --scene " + std::to_string(index) +
                    " --frames " + std::to_string(frames) + " --quality " + quality +
                    (intro ? "" : " --no-intro") + " --screenshot " + quote(out.string()) +
                    " --assets " + quote(assets.string()) + " --data-dir " +
                    quote((scratch() / "data").string()) + " >" + quote(log.string()) + " 2>&1";
  std::string said;
  int rc = runUnderXvfb(cmd, log, said);
  EXPECT_EQ(rc, 0) << cmd << "\n" << said;
  Image img;
  std::string err;
  EXPECT_TRUE(readPng(out, img, err)) << err << "\n" << said;
  return img;
}

int storedInt(const fs::path& data, const std::string& file, const char* key) {
  auto store = openStore(data, {}, file);
  return store->getInt(key, -1);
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
    // Both drawing tiers, whatever the renderer: each shows the level, and they differ.
    Image tiers[2];
    for (int t = 0; t < 2; ++t) {
      std::string quality = t ? "high" : "low";
      SCOPED_TRACE(std::string(c.file) + " at " + quality);
      tiers[t] = screenshot(assets, c.index, c.frames,
                            "level-" + std::to_string(c.index) + "-" + quality, quality);
      if (tiers[t].rgb.empty()) continue;
      expectRealContent(tiers[t]);
      expectBallDrawn(tiers[t], assets, c.file, c.frames);
    }
    EXPECT_NE(tiers[0].rgb, tiers[1].rgb) << c.file;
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

// The title screen: the game's name in gold over a chain of balls, each level as its picture
// (locked ones dimmed to grey), the other buttons in their colours.
TEST(Window, ScreenshotOfTheGameMenu) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  fs::path real = test::assetsPath();
  // Time for every level's picture to be drawn, one or more a frame.
  Image img = screenshot(real, 0, 90, "menu");
  ASSERT_FALSE(img.rgb.empty());
  expectRealContent(img);
  test::World w;
  ASSERT_TRUE(w.game->loadScene(0));
  w.frames(1);  // the level select locks what a fresh store has not opened, as in the screenshot
  const Label& title = *w.obj("title").label;
  UiRect tr = toPixels(title.rect);
  int gold = 0, red = 0;
  for (int y = int(tr.y); y < int(tr.y + tr.h); ++y)
    for (int x = int(tr.x); x < int(tr.x + tr.w); ++x)
      gold += sameHue(img.at(x, y), Color{1, 214 / 255.0f, 90 / 255.0f, 1});
  for (int y = int(tr.y + tr.h); y < int(tr.y + tr.h + 40); ++y)
    for (int x = int(tr.x); x < int(tr.x + tr.w); ++x)
      red += sameHue(img.at(x, y), Color{226 / 255.0f, 59 / 255.0f, 59 / 255.0f, 1});
  EXPECT_GT(gold, 1000);
  EXPECT_GT(red, 30);  // the chain's first ball
  auto levels = levelButtons(*w.game->scene());
  ASSERT_EQ(levels.size(), 63u);
  int open = 0, locked = 0, pictured = 0;
  for (auto& [o, level] : levels) {
    UiRect r = toPixels(o->button->rect);
    // A picture carries its number on a dark tab along its bottom edge; a plain button is its
    // colour (or grey) there.
    const std::uint8_t* tab = img.at(int(r.x + r.w * 0.25f), int(r.y + r.h * 0.9f));
    pictured += std::max({tab[0], tab[1], tab[2]}) < 70;
    if (o->button->interactable) {
      ++open;
      continue;
    }
    ++locked;
    int spread = 0, n = 0;
    for (int y = int(r.y + r.h * 0.2f); y < int(r.y + r.h * 0.6f); y += 2)
      for (int x = int(r.x + r.w * 0.2f); x < int(r.x + r.w * 0.8f); x += 2, ++n) {
        const std::uint8_t* p = img.at(x, y);
        spread += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
      }
    EXPECT_LT(spread / std::max(1, n), 40) << "level " << level << " should look locked";
  }
  EXPECT_EQ(open, 1);
  EXPECT_EQ(locked, 62);
  EXPECT_EQ(pictured, 63);
  int resume = 0;
  for (auto& o : w.game->scene()->objects()) {
    if (!o->button || !o->activeInHierarchy() || !o->button->interactable) continue;
    if (levels.count(o.get())) continue;
    UiRect r = toPixels(o->button->rect);
    if (r.w < 8 || r.h < 8) continue;
    const std::uint8_t* p = img.at(int(r.x + r.w * 0.08f), int(r.y + r.h * 0.5f));
    if (o->name() == "resume") {  // a fresh store has no level to resume: shown locked
      ++resume;
      EXPECT_LT(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}), 40);
      continue;
    }
    EXPECT_TRUE(sameHue(p, o->button->color)) << o->name();
  }
  EXPECT_EQ(resume, 1);
}

// A level opens with its card (a dark panel with a gold rim and the title in gold) over the
// fly-over, whose view above the card is not yet the level's own.
TEST(Window, ScreenshotOfALevelsOpeningShowsItsCardOverTheFlyOver) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  fs::path real = test::assetsPath();
  for (const char* quality : {"low", "high"}) {
    SCOPED_TRACE(quality);
    std::string q = quality;
    Image card = screenshot(real, 1, 20, "card-" + q, q, true);
    Image play = screenshot(real, 1, 20, "nocard-" + q, q, false);
    if (card.rgb.empty() || play.rgb.empty()) continue;
    expectRealContent(card);
    const Color gold{1.0f, 214 / 255.0f, 90 / 255.0f, 1};
    UiRect box = toPixels({80, 1150, 920, 560}), title = toPixels({130, 1185, 820, 130});
    int dark = 0, samples = 0, golden = 0;
    for (int y = int(box.y + 0.3f * box.h); y < int(box.y + 0.45f * box.h); ++y)
      for (int x = int(box.x + 12); x < int(box.x + 30); ++x, ++samples) {
        const std::uint8_t* p = card.at(x, y);
        dark += std::max({p[0], p[1], p[2]}) < 90;
      }
    EXPECT_GT(dark, samples * 9 / 10);
    for (int y = int(title.y); y < int(title.y + title.h); ++y)
      for (int x = int(title.x); x < int(title.x + title.w); ++x)
        golden += sameHue(card.at(x, y), gold);
    EXPECT_GT(golden, 400);
    // Above the card the fly-over's view, not the level camera's.
    long diff = 0;
    for (int y = 0; y < int(box.y); y += 2)
      for (int x = 0; x < kWidth; x += 2)
        for (int c = 0; c < 3; ++c) diff += std::abs(card.at(x, y)[c] - play.at(x, y)[c]);
    EXPECT_GT(double(diff) / (int(box.y) / 2 * kWidth / 2 * 3), 12.0);
  }
}

TEST(Window, PlayWithStatsPrintsTheFiguresOfTheWholeRun) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  fs::path assets = fixtureAssets(), log = scratch() / "stats.log";
  std::string cmd = std::string(kChildEnv) + "xvfb-run -a -s '-screen 0 1280x1024x24' " +
                    quote(BALLCHAIN_BINARY) + " play --mute --size 540x960 --scene 1 --frames 60" +
                    " --no-intro --stats --assets " + quote(assets.string()) + " --data-dir " +
                    quote((scratch() / "stats-data").string()) + " 2>" + quote(log.string());
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream l(log);
  std::string line, summary;
  while (std::getline(l, line))
    if (line.rfind("stats, whole run: ", 0) == 0) summary = line;
  ASSERT_FALSE(summary.empty()) << "no summary line in " << log;
  double fps = 0, p50 = 0, p99 = 0, b50 = 0, b99 = 0, steps = 0;
  unsigned frames = 0;
  ASSERT_EQ(std::sscanf(summary.c_str(),
                        "stats, whole run: %lf fps, frame %lf ms p50 / %lf ms p99 (busy %lf / %lf "
                        "ms), %lf physics steps a frame, %u frames",
                        &fps, &p50, &p99, &b50, &b99, &steps, &frames),
            7)
      << summary;
  EXPECT_EQ(frames, 60u);
  // 60 frames of a fixed 1/60 s on a 0.02 s physics clock: 50 steps.
  EXPECT_NEAR(steps, 50.0 / 60, 0.006) << summary;
  EXPECT_GT(fps, 0);
  EXPECT_GT(p50, 0);
  EXPECT_LE(p50, p99);
  EXPECT_LE(b50, b99);
}

// Without a named data folder the window's preferences are configuration: moved once from beside
// the progress, where earlier versions kept them, to $XDG_CONFIG_HOME/ballchain (~/.config).
TEST(Window, PreferencesMoveOnceToTheConfigurationFolder) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  struct Case {
    const char* what;
    std::string env;  // T is the test's folder
    const char* config;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME", "XDG_CONFIG_HOME=T/cfg", "cfg/ballchain"},
      {"HOME", "", "home/.config/ballchain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path t = scratch() / "xdg";
    fs::remove_all(t);
    fs::path data = t / "data" / "ballchain";
    openStore(data, {}, kPreferencesFile)->setInt("volume", 40);
    std::string env = c.env;
    if (auto at = env.find("T/"); at != std::string::npos) env.replace(at, 1, t.string());
    std::string cmd =
        std::string(kChildEnv) + "env -u BALLCHAIN_DATA_DIR -u XDG_CONFIG_HOME " +
        "HOME=" + quote((t / "home").string()) + " XDG_DATA_HOME=" + quote((t / "data").string()) +
        " " + env + " xvfb-run -a -s '-screen 0 1280x1024x24' " + quote(BALLCHAIN_BINARY) +
        " play --mute --size 540x960 --frames 3 --assets " + quote(fixtureAssets().string()) +
        " >" + quote((t / "log").string()) + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_FALSE(fs::exists(data / kPreferencesFile));
    EXPECT_TRUE(fs::exists(data / kStoreFileName));  // the progress stays where it was
    EXPECT_EQ(storedInt(t / c.config, kPreferencesFile, "volume"), 40);
  }
}

// A screenshot or trace that cannot be written is named with the system's reason, and play exits
// 2 as for any file that cannot be written.
TEST(Window, PlayOutputsThatCannotBeWrittenExitTwo) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  fs::path assets = fixtureAssets(), log = scratch() / "outputs.log";
  fs::create_directories(scratch() / "a-folder");
  struct Case {
    std::string option, says;
  };
  const Case cases[] = {
      {"--screenshot " + quote((scratch() / "a-folder").string()), "Is a directory"},
      {"--trace /dev/full", "trace not written: /dev/full: cannot write: No space left on device"},
  };
  for (const Case& c : cases) {
    std::string cmd = std::string(kChildEnv) + "xvfb-run -a -s '-screen 0 1280x1024x24' " +
                      quote(BALLCHAIN_BINARY) +
                      " play --mute --size 540x960 --scene 1 --frames 3 " + c.option +
                      " --assets " + quote(assets.string()) + " --data-dir " +
                      quote((scratch() / "outputs-data").string()) + " 2>" + quote(log.string());
    std::string said;
    int rc = runUnderXvfb(cmd, log, said);
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << cmd << "\n" << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << cmd << "\n" << said;
  }
}

TEST(Window, WithoutADisplayPlaySaysSoInOneLineAndFails) {
  fs::path log = scratch() / "nodisplay.log";
  std::string cmd =
      std::string(kChildEnv) + "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
      quote(BALLCHAIN_BINARY) + " play --mute --data-dir " +
      quote((scratch() / "nodisplay").string()) + " >" + quote(log.string()) + " 2>&1";
  int rc = std::system(cmd.c_str());
  std::ifstream l(log);
  std::stringstream ss;
  ss << l.rdbuf();
  std::string out = ss.str();
  EXPECT_NE(rc, 0);
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// --- A session in this process, under Xvfb -----------------------------------------------------
// Window.SessionRunsUnderXvfb runs this program again under xvfb-run with only the InWindow*
// and Played tests, and its result is theirs. ctest does not list them on their own (they would
// only skip there, outside Xvfb); inside, a test that skips fails the run as one that fails.

TEST(Window, SessionRunsUnderXvfb) {
  if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
  fs::path self = fs::read_symlink("/proc/self/exe");
  fs::path log = scratch() / "inwindow.log", report = scratch() / "inwindow.json";
  fs::remove(report);
  std::string cmd =
      std::string(kChildEnv) + "BALLCHAIN_IN_XVFB=1 xvfb-run -a -s '-screen 0 1280x1024x24' " +
      quote(self.string()) +
      " --gtest_filter='InWindow*:Played.*' --gtest_output=" + quote("json:" + report.string()) +
      " >" + quote(log.string()) + " 2>&1";
  std::string out;
  int rc = runUnderXvfb(cmd, log, out);
  // The child's own words, without the marker that would make ctest call this test skipped.
  for (std::size_t at; (at = out.find("[  SKIPPED ]")) != std::string::npos;)
    out.replace(at, 12, "[  skipped ]");
  EXPECT_EQ(rc, 0) << out;
  std::ifstream in(report);
  auto tree = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(tree.is_object()) << "no test report from the run under Xvfb\n" << out;
  int ran = 0;
  for (auto& suite : tree["testsuites"])
    for (auto& t : suite["testsuite"]) {
      std::string name = suite["name"].get<std::string>() + "." + t["name"].get<std::string>();
      std::string result = t.value("result", "");
      bool failed = t.contains("failures");
      EXPECT_EQ(result, "COMPLETED") << name << " did not run to its end under Xvfb\n" << out;
      EXPECT_FALSE(failed) << name << " failed under Xvfb\n" << out;
      std::printf("under Xvfb: %s %s\n", name.c_str(),
                  failed                  ? "failed"
                  : result == "COMPLETED" ? "passed"
                                          : "did not run");
      ++ran;
    }
  EXPECT_GT(ran, 0) << out;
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
    ASSERT_EQ(startVideoInXvfb(), 0) << SDL_GetError();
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
  bool open(bool fixed, bool intro = false) {
    SessionOptions o;
    o.mute = true;
    o.fixedFrames = fixed;
    o.intro = intro;
    o.target = [](const Object& t) {
      for (auto& b : t.behaviours())
        if (dynamic_cast<const play::ChainActivator*>(b.get())) return true;
      return false;
    };
    o.window.width = kWidth;
    o.window.height = kHeight;
    o.replaysDir = replays;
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
  fs::path replays;  // where the session keeps attempts; none: not kept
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

  // A finger's tap presses it as the mouse's does: no hover before, lifted where it came down.
  push(SDL_FINGERDOWN, 100, 60, 3);
  held = steps(2);
  push(SDL_FINGERUP, 100, 60, 3);
  held += steps(3);
  EXPECT_EQ(held, 0);
  EXPECT_EQ(presses(), 2);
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

TEST_F(InWindow, ALevelLoadIsStoredForResumeAndOtherScenesAreNot) {
  if (!open(true)) return;
  steps(1);
  EXPECT_EQ(world->store.getInt(kResumeKey, 0), 1);
  struct Case {
    int index, stored;
  };
  // The menu and scenes past the levels (the demo) leave the last level in place.
  for (Case c : {Case{0, 1}, Case{63, 63}, Case{64, 63}, Case{0, 63}, Case{5, 5}}) {
    ASSERT_TRUE(world->load(kPlayable, c.index));
    steps(1);
    EXPECT_EQ(world->store.getInt(kResumeKey, 0), c.stored) << "after scene " << c.index;
  }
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

TEST_F(InWindow, TheAimingLineIsSeveralPixelsWideToItsFarEndWithARingOverEverything) {
  if (!open(true)) return;
  Object& counter = world->obj("counter");  // any object will carry the line
  counter.line = std::make_unique<Line>();
  counter.line->visible = true;
  counter.line->width = 0.01f;  // thinner than a pixel out there
  counter.line->points[0] = {0, 1, 0};
  counter.line->points[1] = {0, 1, 40};
  steps(2);
  const FrameRecord& f = session->renderer().lastFrame();
  std::size_t tested = f.unlitOnTopFrom, total = f.unlitVertices.size() / 7;
  ASSERT_GE(tested, 12u);    // a dark rim, then the line's own colour over it
  EXPECT_GT(total, tested);  // the ring at its end, drawn without the depth test
  auto pixel = [&](std::size_t i) {
    const float* v = &f.unlitVertices[i * 7];
    float x = 0, y = 0;
    EXPECT_TRUE(f.camera.project({v[0], v[1], v[2]}, float(f.view.w), float(f.view.h), x, y));
    return std::pair{x, y};
  };
  // The core quad's first triangle: near left, near right, far right; its fourth vertex is the
  // near left again and the sixth the far left.
  std::size_t core = tested - 6;
  auto nearLeft = pixel(core), nearRight = pixel(core + 1);
  auto farRight = pixel(core + 2), farLeft = pixel(core + 5);
  auto apart = [](std::pair<float, float> a, std::pair<float, float> b) {
    return std::hypot(a.first - b.first, a.second - b.second);
  };
  EXPECT_GE(apart(farLeft, farRight), 3.9f);
  EXPECT_GE(apart(nearLeft, nearRight), 3.9f);
  const float* rim = &f.unlitVertices[(core - 6) * 7];
  const float* own = &f.unlitVertices[core * 7];
  EXPECT_LT(rim[3] + rim[4] + rim[5], 0.5f);  // dark
  EXPECT_GT(own[3] + own[4] + own[5], 2.5f);  // the line's white
}

// --- Real input through the X server (xdotool) -------------------------------------------------

bool haveXdotool() {
  return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Runs a command and returns what it wrote, trimmed.
std::string output(const std::string& cmd) {
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    ::pclose(f);
  }
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
  return out;
}

void xdo(const std::string& window, const std::string& args) {
  std::string cmd = "xdotool windowfocus --sync " + window + " " + args + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A click as the mouse makes it: in from a corner of the window, press, a moment, release.
void clickAt(const std::string& window, float x, float y) {
  xdo(window, "mousemove --window " + window + " 2 2 sleep 0.05 mousemove --window " + window +
                  " " + std::to_string(int(x)) + " " + std::to_string(int(y)) +
                  " mousedown 1 sleep 0.1 mouseup 1");
}

UiRect centreOf(const UiRect& r) {
  return {r.x + r.w / 2, r.y + r.h / 2, 0, 0};
}

class InWindowReal : public InWindow {
 protected:
  void SetUp() override {
    InWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(haveXdotool()) << "xdotool is not installed (scripts/setup installs it)";
    ASSERT_TRUE(open(true));
    steps(2);
    window = std::to_string(SDL_GetWindowID(session->window().sdl()));
    // SDL's id is not the X server's; find ours by its process.
    window = output("timeout 20 xdotool search --sync --onlyvisible --pid " +
                    std::to_string(::getpid()) + " | head -1");
    ASSERT_FALSE(window.empty());
  }
  // Steps until `done`, at most `limit` frames (real events take a moment to arrive).
  bool stepUntil(const std::function<bool()>& done, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      EXPECT_TRUE(session->step());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  std::string window;
};

TEST_F(InWindowReal, EscapeOpensThePausePanelOverAStoppedClockAndContinueResumes) {
  using Page = Panels::Page;
  xdo(window, "key Escape");
  ASSERT_TRUE(stepUntil([&] { return session->page() == Page::Pause; }));
  EXPECT_TRUE(session->paused());
  std::uint64_t frames = world->game->time().frameCount;
  double clock = world->game->time().time;
  steps(10);
  EXPECT_EQ(world->game->time().frameCount, frames);
  EXPECT_EQ(world->game->time().time, clock);
  // A press on the panel is the panel's: the game never sees it held, and the scene's button
  // under the panel is not pressed.
  UiRect go = centreOf(session->panels().lastRect("continue"));
  ASSERT_GT(go.x, 0);
  clickAt(window, go.x, go.y);
  ASSERT_TRUE(stepUntil([&] { return session->page() == Page::None; }));
  EXPECT_FALSE(world->game->pointer().held);
  steps(3);
  EXPECT_GT(world->game->time().frameCount, frames);
  EXPECT_GT(world->game->time().time, clock);
  EXPECT_EQ(presses(), 0);

  // Escape again continues; the corner button opens it for the pointer.
  xdo(window, "key Escape");
  ASSERT_TRUE(stepUntil([&] { return session->page() == Page::Pause; }));
  xdo(window, "key Escape");
  ASSERT_TRUE(stepUntil([&] { return session->page() == Page::None; }));
  UiRect corner = centreOf(session->panels().lastRect("corner"));
  clickAt(window, corner.x, corner.y);
  ASSERT_TRUE(stepUntil([&] { return session->page() == Page::Pause; }));
  EXPECT_EQ(presses(), 0);
}

TEST_F(InWindowReal, EveryPanelButtonIsReachedFromTheKeyboard) {
  using Page = Panels::Page;
  struct Case {
    const char* keys;
    Page page;  // where the keys lead, from a closed panel
  };
  // The focus starts on the first button; Tab and the arrows move it, round at the ends.
  const Case cases[] = {
      {"Escape Return", Page::None},                  // Continue
      {"Escape Tab Tab Tab Return", Page::Settings},  // Continue Restart Menu Settings
      {"Escape Up Up Return", Page::Settings},        // round the end: Quit, Settings
      {"Escape Down Down Down shift+Tab Tab Return", Page::Settings},
      {"Escape Up Up Return Up Return", Page::Pause},               // Back from the settings
      {"Escape Up Up Return Up Up Return", Page::ConfirmReset},     // Reset progress
      {"Escape Up Up Return Up Up Return Return", Page::Settings},  // Cancel is first
      {"Escape Up Up space", Page::Settings},                       // space presses too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    while (session->page() != Page::None) {  // close whatever the last case left open
      xdo(window, "key Escape");
      stepUntil([&] { return false; }, 4);
    }
    xdo(window, std::string("key ") + c.keys);
    // Every key is handled, one event a frame: a press, a release, and a frame for a new page.
    std::istringstream words(c.keys);
    int n = 0;
    for (std::string w; words >> w;) n += 3;
    stepUntil([&] { return false; }, n + 2);
    EXPECT_EQ(session->page(), c.page);
  }
  // The settings changed on the way are the window's, in its preferences.
  EXPECT_EQ(world->store.getInt(kReachedKey, -1), -1);
}

// Level 1's shipped solution: each shot's press, as shares of the screen it was found on.
std::vector<std::pair<float, float>> solutionAims(int level) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d.script", level);
  std::ifstream in(fs::path(test::assetsPath()) / "solutions" / name);
  std::vector<std::pair<float, float>> aims;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    int frame = 0;
    std::string what;
    float x = 0, y = 0;
    if (words >> frame >> what && what == "press" && words >> x >> y)
      aims.push_back({x / 720.0f, y / 1280.0f});  // `run`'s default screen
  }
  return aims;
}

bool lineShown(const Scene& scene) {
  for (auto& o : scene.objects())
    if (o->line && o->line->visible && o->activeInHierarchy()) return true;
  return false;
}

TEST_F(InWindowReal, TheKeyboardAloneAimsAndShootsLevelOneToAWinAndGoesOn) {
  ASSERT_TRUE(world->game->loadScene(1));
  steps(2);
  auto aims = solutionAims(1);
  ASSERT_EQ(aims.size(), 2u);
  const AimPad& pad = session->aimPad();
  std::size_t shots = 0;
  for (auto [u, v] : aims) {
    SCOPED_TRACE("shot " + std::to_string(shots + 1));
    // As a player looking at the line: coarse steps while far off, Shift for the last pixels.
    for (int presses = 0; presses < 80; ++presses) {
      float dv = v - pad.v(), du = (u - pad.u()) * kReferenceWidth / kReferenceHeight;
      float off = std::fabs(dv) >= std::fabs(du) ? dv : du;
      if (std::fabs(off) <= AimPad::kFineStep / 2) break;
      bool vertical = std::fabs(dv) >= std::fabs(du);
      std::string key = vertical ? (off < 0 ? "Up" : "Down") : (off < 0 ? "Left" : "Right");
      if (std::fabs(off) < AimPad::kStep / 2) key = "shift+" + key;
      float before = vertical ? pad.v() : pad.u();
      xdo(window, "key " + key);
      ASSERT_TRUE(stepUntil([&] { return (vertical ? pad.v() : pad.u()) != before; })) << key;
    }
    EXPECT_NEAR(pad.v(), v, AimPad::kFineStep);
    EXPECT_NEAR(pad.u(), u, AimPad::kFineStep);
    // The game sees the held pointer at the aim and draws its aiming line there.
    steps(2);
    EXPECT_TRUE(world->game->pointer().held);
    EXPECT_NEAR(world->game->pointer().x, u * kWidth, 1);
    EXPECT_NEAR(world->game->pointer().y, v * kHeight, 1);
    EXPECT_TRUE(lineShown(*world->game->scene()));
    xdo(window, "key space");
    ASSERT_TRUE(stepUntil([&] { return world->events("shot").size() > shots; }));
    ++shots;
    EXPECT_FALSE(world->game->pointer().held);
    if (shots < aims.size()) {  // the chain board lets the next ball out
      ASSERT_TRUE(stepUntil([&] { return world->obj("ikincitop").activeInHierarchy(); }, 600));
    }
  }
  ASSERT_TRUE(stepUntil([&] { return session->level().won; }, 600));
  EXPECT_EQ(world->events("shot").size(), 2u);
  // Nothing to aim now: Tab takes the focus round the buttons to the next level's, Enter goes.
  for (int i = 0; i < 10; ++i) {
    const Object* f = session->focused();
    if (f && f->button->text == "Next level") break;
    xdo(window, "key Tab");
    stepUntil([&] { return session->focused() != f; }, 50);
  }
  ASSERT_NE(session->focused(), nullptr);
  EXPECT_EQ(session->focused()->button->text, "Next level");
  xdo(window, "key Return");
  ASSERT_TRUE(stepUntil([&] { return world->game->sceneIndex() == 2; }));
}

// The aim guide's arc is the flight a shot then makes: its last dot is drawn where the ball is
// once that many physics steps have passed since the shot, and the shot's path stays behind.
TEST_F(InWindow, TheAimGuidesArcEndsWhereTheShotBallIsAfterItsTime) {
  struct Case {
    std::optional<AimGuide> asked;
    std::size_t arcs;
    float seconds;
  };
  const Case cases[] = {{std::nullopt, 1, aimGuideSeconds(AimGuide::Short)},
                        {AimGuide::Off, 0, 0},
                        {AimGuide::Long, 1, aimGuideSeconds(AimGuide::Long)}};
  auto [u, v] = solutionAims(1).at(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked ? aimGuideName(*c.asked) : "the preference's default");
    session = std::make_unique<Session>(*world->game);
    SessionOptions o;
    o.mute = true;
    o.fixedFrames = true;
    o.window.width = kWidth;
    o.window.height = kHeight;
    o.aimGuide = c.asked;
    std::string err;
    ASSERT_TRUE(session->open(o, err)) << err;
    ASSERT_TRUE(world->game->loadScene(1));
    steps(2);
    EXPECT_EQ(session->renderer().lastFrame().aimArcs.size(), 0u);  // not aiming yet
    push(SDL_MOUSEBUTTONDOWN, u * kWidth, v * kHeight);
    steps(3);
    const FrameRecord& f = session->renderer().lastFrame();
    ASSERT_EQ(f.aimArcs.size(), c.arcs);
    if (!c.arcs) {
      push(SDL_MOUSEBUTTONUP, u * kWidth, v * kHeight);
      steps(2);
      continue;
    }
    const std::vector<Vec3> arc = f.aimArcs[0];
    float step = world->game->time().fixedDeltaTime;
    ASSERT_EQ(arc.size(), std::size_t(std::lround(c.seconds / step)) + 1);
    const Object& ball = world->obj("birincitop");
    EXPECT_LT((arc[0] - ball.position()).length(), 1e-4f);
    float endX = 0, endY = 0;
    ASSERT_TRUE(f.camera.project(arc.back(), float(f.view.w), float(f.view.h), endX, endY));
    CameraView camera = f.camera;

    // At a time scale of 1 a frame of 1/60 s takes at most one step of 1/50 s, so the ball can be
    // looked at after each step.
    world->game->setTimeScale(1);
    push(SDL_MOUSEBUTTONUP, u * kWidth, v * kHeight);
    std::uint64_t shotStep = 0;
    std::size_t shots = world->events("shot").size();  // the cases before shot too
    for (int i = 0; i < 20 && world->events("shot").size() == shots; ++i) {
      steps(1);
      shotStep = world->game->time().physicsSteps;
    }
    ASSERT_EQ(world->events("shot").size(), shots + 1);
    std::uint64_t wanted = shotStep + arc.size() - 2;  // the shot's own step is the first
    for (int i = 0; i < 200 && world->game->time().physicsSteps < wanted; ++i) steps(1);
    ASSERT_EQ(world->game->time().physicsSteps, wanted);
    float ballX = 0, ballY = 0;
    ASSERT_TRUE(camera.project(ball.position(), float(f.view.w), float(f.view.h), ballX, ballY));
    EXPECT_LT(std::hypot(ballX - endX, ballY - endY), 3.0f)
        << "arc ends at " << endX << "," << endY << ", the ball is at " << ballX << "," << ballY;
    EXPECT_TRUE(session->renderer().lastFrame().aimArcs.empty());  // the ball has gone

    // Its path stays behind it from where it was shot.
    steps(20);
    const auto& trace = session->renderer().shotTrace().points();
    ASSERT_GE(trace.size(), 5u);
    EXPECT_LT((trace.front() - arc[1]).length(), 1.0f);
    EXPECT_LT((trace.back() - ball.position()).length(), ShotTrace::kSpacing + 1e-3f);
    session.reset();
  }
}

// The level select's pictures: drawn from the level once, kept in the cache and read back by a
// later run, drawn again when the level's file changes; a level that does not load has none.
TEST_F(InWindow, LevelPicturesAreDrawnOnceKeptAndDrawnAgainWhenTheLevelChanges) {
  if (!open(true)) return;
  fs::path assets = fixtureAssets(), cache = scratch() / "pictures";
  fs::remove_all(cache);
  std::vector<int> levels = {1, 2, 40};  // the fixture level, the demo, no such scene
  std::size_t scenes = world->events("scene").size();
  std::vector<std::string> logged;
  auto log = [&](const std::string& m) { logged.push_back(m); };
  fs::path first;
  {
    LevelPictures pictures(world->registry, assets, cache, log);
    int calls = 0;
    while (pictures.makeNext(levels)) ++calls;
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(pictures.drawn(), 2);
    EXPECT_EQ(pictures.read(), 0);
    EXPECT_NE(pictures.texture(1), 0u);
    EXPECT_NE(pictures.texture(2), 0u);
    EXPECT_EQ(pictures.texture(40), 0u);
    first = pictures.cacheFile(1);
    ASSERT_FALSE(first.empty());
    Image img;
    std::string err;
    ASSERT_TRUE(readPng(first, img, err)) << err;
    EXPECT_EQ(img.width, LevelPictures::kWidth);
    EXPECT_EQ(img.height, LevelPictures::kHeight);
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < img.rgb.size(); i += 3)
      colours.insert(img.rgb[i] >> 3 << 10 | img.rgb[i + 1] >> 3 << 5 | img.rgb[i + 2] >> 3);
    EXPECT_GT(colours.size(), 50u);  // the level, not a cleared framebuffer
  }
  {  // The next run reads both back and draws nothing.
    LevelPictures pictures(world->registry, assets, cache, log);
    while (pictures.makeNext(levels)) {
    }
    EXPECT_EQ(pictures.read(), 2);
    EXPECT_EQ(pictures.drawn(), 0);
  }
  {  // An edited level is drawn again under a name of its own.
    std::ofstream(assets / "scenes" / "window_level.json", std::ios::app) << "\n";
    LevelPictures pictures(world->registry, assets, cache, log);
    while (pictures.makeNext(levels)) {
    }
    EXPECT_EQ(pictures.read(), 1);
    EXPECT_EQ(pictures.drawn(), 1);
    EXPECT_NE(pictures.cacheFile(1), first);
  }
  EXPECT_TRUE(logged.empty()) << logged.front();
  {  // A cache that cannot be written is said once, and the pictures are made all the same.
    fs::path blocked = scratch() / "pictures-blocked";
    fs::remove_all(blocked);
    std::ofstream(blocked) << "a file where the folder would be";
    LevelPictures pictures(world->registry, assets, blocked / "inner", log);
    while (pictures.makeNext(levels)) {
    }
    EXPECT_EQ(pictures.drawn(), 2);
    EXPECT_NE(pictures.texture(2), 0u);
    EXPECT_EQ(logged.size(), 1u);
    logged.clear();
  }
  // Nothing of the pictures' own games reached the session's.
  EXPECT_EQ(world->events("scene").size(), scenes);
}

// A level opens with its card over a stopped clock; the tap that takes the card away is the
// card's alone, and the next tap shoots as ever. A restart goes straight to play.
TEST_F(InWindow, ALevelsCardWaitsOverAStoppedClockAndItsTapShootsNothing) {
  if (!open(true, true)) return;
  auto [u, v] = solutionAims(1).at(0);
  float x = u * kWidth, y = v * kHeight;
  ASSERT_TRUE(world->game->loadScene(1));
  steps(2);
  ASSERT_TRUE(session->intro().up());
  EXPECT_TRUE(session->paused());
  EXPECT_EQ(session->intro().title(), "1. Aim and shoot");
  EXPECT_EQ(session->intro().task(), world->game->scene()->task());
  EXPECT_FALSE(session->intro().task().empty());
  // Waiting is safe: however long the card stays, the game does not move on.
  std::uint64_t frames = world->game->time().frameCount;
  double clock = world->game->time().time;
  steps(400);
  EXPECT_TRUE(session->intro().up());
  EXPECT_EQ(world->game->time().frameCount, frames);
  EXPECT_EQ(world->game->time().time, clock);
  // The tap lands where the winning aim is; it takes the card away and nothing else.
  push(SDL_MOUSEMOTION, x, y);
  push(SDL_MOUSEBUTTONDOWN, x, y);
  int held = steps(3);
  EXPECT_TRUE(session->intro().up());  // a press alone is not yet the tap
  push(SDL_MOUSEBUTTONUP, x, y);
  held += steps(30);
  EXPECT_FALSE(session->intro().up());
  EXPECT_EQ(held, 0);
  EXPECT_TRUE(world->events("shot").empty());
  EXPECT_GT(world->game->time().frameCount, frames);
  EXPECT_FALSE(lineShown(*world->game->scene()));
  // Now the same tap aims and shoots.
  push(SDL_MOUSEBUTTONDOWN, x, y);
  EXPECT_GT(steps(3), 0);
  push(SDL_MOUSEBUTTONUP, x, y);
  steps(3);
  EXPECT_EQ(world->events("shot").size(), 1u);

  // A restart has no card; another level has, and Space takes it away without shooting.
  ASSERT_TRUE(world->game->loadScene(1));
  steps(2);
  EXPECT_FALSE(session->intro().up());
  ASSERT_TRUE(world->game->loadScene(2));
  steps(2);
  ASSERT_TRUE(session->intro().up());
  // The level comes up out of the dark veil under its card, though the game clock stands still:
  // the sky along the top is its own blue, not black.
  steps(int(Motion::kVeilSeconds * 60) + 2);
  session->keepNextFrame();
  steps(1);
  {
    const Image& shown = session->lastPicture();
    ASSERT_FALSE(shown.rgb.empty());
    const std::uint8_t* sky = shown.at(kWidth / 2, 4);
    EXPECT_GT(sky[0] + sky[1] + sky[2], 300) << "the card over a black screen";
  }
  auto key = [&](SDL_Keycode sym, SDL_Scancode code) {
    pushKey(session->window().sdl(), sym, code);
  };
  // The arrows do not start an aim under the card.
  key(SDLK_UP, SDL_SCANCODE_UP);
  steps(6);
  EXPECT_TRUE(session->intro().up());
  EXPECT_FALSE(session->aimPad().aiming());
  key(SDLK_SPACE, SDL_SCANCODE_SPACE);
  steps(30);
  EXPECT_FALSE(session->intro().up());
  EXPECT_EQ(world->events("shot").size(), 1u);
  EXPECT_FALSE(session->aimPad().aiming());
}

// The fly-over starts over the goal and every chain board, ends exactly at the level's camera,
// and a tap skips what is left of it; aiming waits for its end.
TEST_F(InWindow, TheFlyOverShowsTheGoalAndTargetsEndsAtTheCameraAndATapSkipsIt) {
  if (!open(true, true)) return;
  auto levelView = [&] {
    const Object* cam = world->game->scene()->mainCamera();
    return CameraPose{cam->position(), cam->rotation()};
  };
  auto seenFrom = [&] {
    const CameraView& c = session->renderer().lastFrame().camera;
    return CameraPose{c.eye, c.rotation};
  };
  ASSERT_TRUE(world->game->loadScene(1));
  steps(2);
  ASSERT_TRUE(session->intro().flying());
  const FrameRecord& f = session->renderer().lastFrame();
  EXPECT_GT((f.camera.eye - levelView().eye).length(), 3.0f);
  EXPECT_TRUE(f.aimArcs.empty());
  // The goal floor and both boards' targets are on screen, above the card.
  int shown = 0;
  for (auto& o : world->game->scene()->objects()) {
    bool goal = false, target = false;
    for (auto& b : o->behaviours()) {
      goal = goal || dynamic_cast<const GoalFloor*>(b.get()) != nullptr;
      target = target || dynamic_cast<const play::ChainActivator*>(b.get()) != nullptr;
    }
    if (!goal && !target) continue;
    float px = 0, py = 0;
    ASSERT_TRUE(f.camera.project(o->position(), float(f.view.w), float(f.view.h), px, py))
        << o->name();
    EXPECT_GT(px, 0);
    EXPECT_LT(px, f.view.w);
    EXPECT_GT(py, 0);
    EXPECT_LT(py, f.view.h * 0.6f) << o->name();
    ++shown;
  }
  EXPECT_GE(shown, 2);
  // Flown to its end (1/60 s frames): the level's own camera, exactly, and the card still up.
  int frames = 0;
  while (session->intro().flying() && frames < 600) steps(1), ++frames;
  steps(1);
  EXPECT_NEAR(frames / 60.0, FlyOver{}.seconds(), 0.1);
  CameraPose end = seenFrom(), level = levelView();
  EXPECT_EQ(end.eye, level.eye);
  EXPECT_EQ(end.rotation, level.rotation);
  EXPECT_TRUE(session->intro().up());

  // Skipped: the tap in mid-flight puts the view at the level's camera in the next frame.
  ASSERT_TRUE(world->game->loadScene(2));
  steps(10);
  ASSERT_TRUE(session->intro().flying());
  EXPECT_NE(seenFrom().eye, levelView().eye);
  push(SDL_MOUSEBUTTONDOWN, kWidth / 2.0f, kHeight / 2.0f);
  steps(1);
  push(SDL_MOUSEBUTTONUP, kWidth / 2.0f, kHeight / 2.0f);
  int held = steps(2);
  EXPECT_FALSE(session->intro().flying());
  EXPECT_FALSE(session->intro().up());
  end = seenFrom(), level = levelView();
  EXPECT_EQ(end.eye, level.eye);
  EXPECT_EQ(end.rotation, level.rotation);
  EXPECT_EQ(held, 0);
  EXPECT_TRUE(world->events("shot").empty());
}

TEST_F(InWindowReal, TheMenuFromTheKeyboardSkipsLockedLevelsAndAResumeWithNothingToResume) {
  world->store.setInt(kReachedKey, 3);  // levels 1 to 3 open
  world->store.setInt(kResumeKey, 0);   // nothing played yet
  ASSERT_TRUE(world->game->loadScene(0));
  steps(2);
  auto name = [&] { return session->focused() ? session->focused()->name() : std::string(); };
  struct Case {
    const char* key;
    const char* focus;
  };
  const Case cases[] = {
      {"Right", "level1"}, {"Right", "level2"},     {"Right", "level3"},
      {"Right", "level3"},  // level 4 is locked, and there is nothing else that way
      {"Down", "quit"},     // below: Resume, locked, is passed over
      {"Up", "level3"},    {"Left", "level2"},      {"Tab", "level3"},
      {"Tab", "quit"},     {"shift+Tab", "level3"},
  };
  for (const Case& c : cases) {
    std::string was = name();
    xdo(window, std::string("key ") + c.key);
    stepUntil([&] { return name() != was; }, 40);
    EXPECT_EQ(name(), c.focus) << "after " << c.key << " from " << was;
  }
  xdo(window, "key Left Return");
  ASSERT_TRUE(stepUntil([&] { return world->game->sceneIndex() == 2; }));
  // A level was played: back in the menu, Resume takes the focus like any other button.
  ASSERT_TRUE(world->game->loadScene(0));
  steps(2);
  xdo(window, "key Right Down");
  stepUntil([&] { return name() == "resume"; }, 40);
  EXPECT_EQ(name(), "resume");
}

TEST_F(InWindow, AVirtualControllerPlugsInAimsShootsAndDrivesTheMenu) {
  if (!open(true)) return;
  auto attach = [] {
    return SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                     SDL_CONTROLLER_BUTTON_MAX, 0);
  };
  int device = attach();
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* stick = SDL_JoystickOpen(device);
  ASSERT_NE(stick, nullptr) << SDL_GetError();
  steps(2);
  ASSERT_EQ(session->controllers(), 1);
  auto button = [&](SDL_GameControllerButton b) {
    SDL_JoystickSetVirtualButton(stick, b, SDL_PRESSED);
    steps(2);
    SDL_JoystickSetVirtualButton(stick, b, SDL_RELEASED);
    steps(2);
  };

  // In a level, the left stick aims: the game's pointer is held at the aim, and A shoots.
  ASSERT_TRUE(world->game->loadScene(1));
  steps(2);
  const AimPad& pad = session->aimPad();
  float v = pad.v();
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32767);
  steps(20);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 0);
  steps(2);
  // 20 frames pushed all the way up, less the frame the event came in.
  EXPECT_NEAR(v - pad.v(), AimPad::kStickSpeed * 20 / 60, AimPad::kStickSpeed * 1.5f / 60);
  EXPECT_TRUE(world->game->pointer().held);
  EXPECT_NEAR(world->game->pointer().y, pad.v() * kHeight, 1);
  EXPECT_TRUE(lineShown(*world->game->scene()));
  button(SDL_CONTROLLER_BUTTON_A);
  steps(3);
  EXPECT_EQ(world->events("shot").size(), 1u);

  // B is Escape: the pause panel; the d-pad and A work it.
  button(SDL_CONTROLLER_BUTTON_B);
  EXPECT_EQ(session->page(), Panels::Page::Pause);
  button(SDL_CONTROLLER_BUTTON_DPAD_UP);  // round to Quit
  button(SDL_CONTROLLER_BUTTON_DPAD_UP);  // Settings
  button(SDL_CONTROLLER_BUTTON_A);
  steps(2);
  EXPECT_EQ(session->page(), Panels::Page::Settings);
  button(SDL_CONTROLLER_BUTTON_START);
  button(SDL_CONTROLLER_BUTTON_START);
  EXPECT_EQ(session->page(), Panels::Page::None);

  // In the menu the d-pad moves the focus over the open levels and A opens one.
  world->store.setInt(kReachedKey, 2);
  ASSERT_TRUE(world->game->loadScene(0));
  steps(2);
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
  ASSERT_NE(session->focused(), nullptr);
  EXPECT_EQ(session->focused()->name(), "level2");
  button(SDL_CONTROLLER_BUTTON_A);
  steps(2);
  EXPECT_EQ(world->game->sceneIndex(), 2);

  // Unplugged and plugged in again, it is let go and taken up again.
  SDL_JoystickClose(stick);
  ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
  steps(2);
  EXPECT_EQ(session->controllers(), 0);
  device = attach();
  ASSERT_GE(device, 0) << SDL_GetError();
  steps(2);
  EXPECT_EQ(session->controllers(), 1);
  EXPECT_EQ(SDL_JoystickDetachVirtual(device), 0);
  steps(2);
}

// --- The game as a player runs it: separate processes, real input, restarts ---------------------

// One `ballchain play` process with its trace, in its own window.
class Player {
 public:
  Player(const fs::path& data, const std::string& name) : trace_(scratch() / (name + ".trace")) {
    fs::remove(trace_);
    log_ = scratch() / (name + ".log");
    pid_ = ::fork();
    if (pid_ == 0) {
      FILE* l = std::freopen(log_.c_str(), "w", stderr);
      (void)l;
      std::string d = data.string(), t = trace_.string();
      ::execl(BALLCHAIN_BINARY, BALLCHAIN_BINARY, "play", "--mute", "--size", "540x960",
              "--data-dir", d.c_str(), "--trace", t.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    window_ = output("timeout 30 xdotool search --sync --onlyvisible --pid " +
                     std::to_string(pid_) + " | head -1");
  }
  ~Player() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& window() const { return window_; }
  void keys(const std::string& k) { xdo(window_, "key --delay 60 " + k); }
  // A button of the scene, by its rectangle in the 1080 x 1920 layout (the window is 540 x 960).
  void click(const UiRect& r) { clickAt(window_, (r.x + r.w / 2) / 2, (r.y + r.h / 2) / 2); }
  std::vector<std::string> trace() const {
    std::ifstream in(trace_);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  // Waits until the trace has a line containing every one of `parts`.
  bool waitForTrace(std::initializer_list<const char*> parts, double seconds = 30) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(50)))
      for (auto& l : trace()) {
        bool all = true;
        for (const char* p : parts) all = all && l.find(p) != std::string::npos;
        if (all) return true;
      }
    return false;
  }
  // The exit code, or -1 if it had not ended after `seconds`.
  int wait(double seconds = 30) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
         std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(50))) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }
  // As a desktop asks a program to end: SDL turns it into a quit.
  int terminate() {
    ::kill(pid_, SIGTERM);
    return wait();
  }
  std::string log() const {
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  fs::path trace_, log_;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string window_;
};

class Played : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!inXvfb()) GTEST_SKIP() << "runs inside Window.SessionRunsUnderXvfb";
    ASSERT_TRUE(haveXdotool()) << "xdotool is not installed (scripts/setup installs it)";
    data = scratch() / "played";
    fs::remove_all(data);
    ASSERT_TRUE(menu.game->loadScene(0));
  }
  UiRect rect(const char* name) { return menu.obj(name).button->rect; }
  fs::path data;
  test::World menu;
};

TEST_F(Played, ResumeSettingsAndResetSurviveRestartsOfTheGame) {
  // Levels 1 to 3 are open, as after two wins.
  std::string seed = std::string(kChildEnv) + quote(BALLCHAIN_BINARY) +
                     " run --frames 1 --set gelinenLevel=3 --data-dir " + quote(data.string()) +
                     " >/dev/null 2>&1";
  ASSERT_EQ(std::system(seed.c_str()), 0);

  {  // First run: level 3 from the menu, then Quit from the pause panel.
    Player p(data, "first");
    ASSERT_FALSE(p.window().empty()) << p.log();
    p.click(rect("level3"));
    ASSERT_TRUE(p.waitForTrace({"\"event\":\"scene\"", "\"index\":3"})) << p.log();
    p.keys("Escape Up Return");  // Continue, round to Quit
    EXPECT_EQ(p.wait(), 0) << p.log();
  }
  EXPECT_EQ(storedInt(data, kStoreFileName, kResumeKey), 3);

  {  // Second run: Resume goes back to level 3; the volume goes down in the settings.
    Player p(data, "second");
    ASSERT_FALSE(p.window().empty()) << p.log();
    p.click(rect("resume"));
    ASSERT_TRUE(p.waitForTrace({"\"event\":\"scene\"", "\"index\":3"})) << p.log();
    p.keys("Escape Up Up Return Return Return Return");  // Settings, then "-" three times
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(p.terminate(), 0) << p.log();
  }
  EXPECT_EQ(storedInt(data, kPreferencesFile, "volume"), 70);

  {  // Third run: the settings from the menu's corner start from the stored 70 (one step up
     // makes 80, where a fresh 100 would stay 100); then progress is reset.
    Player p(data, "third");
    ASSERT_FALSE(p.window().empty()) << p.log();
    UiRect corner = Panels::cornerRect();
    p.click(corner);
    p.keys("Right Return Left Up Up Return Down Return");  // "+", Reset progress, Reset
    ASSERT_TRUE(p.waitForTrace({"\"event\":\"store\"", "\"key\":\"gelinenLevel\"", "\"value\":1"}))
        << p.log();
    ASSERT_TRUE(p.waitForTrace({"\"interactable\"", "\"object\":\"level63\""}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(p.terminate(), 0) << p.log();
    // The menu was loaded afresh and locked every level but the first.
    auto lines = p.trace();
    std::size_t from = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].find("\"key\":\"gelinenLevel\"") != std::string::npos) from = i;
    std::set<std::string> locked;
    for (std::size_t i = from; i < lines.size(); ++i) {
      auto& l = lines[i];
      auto at = l.find("\"object\":\"level");
      if (l.find("\"event\":\"interactable\"") == std::string::npos || at == std::string::npos ||
          l.find("\"value\":false") == std::string::npos)
        continue;
      locked.insert(l.substr(at + 10, l.find('"', at + 10) - at - 10));
    }
    EXPECT_EQ(locked.size(), 62u);
    EXPECT_EQ(locked.count("level1"), 0u);
    EXPECT_EQ(locked.count("level2"), 1u);
  }
  EXPECT_EQ(storedInt(data, kPreferencesFile, "volume"), 80);
  EXPECT_EQ(storedInt(data, kStoreFileName, kReachedKey), 1);
  EXPECT_EQ(storedInt(data, kStoreFileName, kResumeKey), 0);
  // The window's preferences never reach the game's store.
  auto game = openStore(data, {});
  for (auto& [key, value] : game->all())
    EXPECT_TRUE(key == kReachedKey || key == kResumeKey) << key;
}

TEST_F(InWindow, F3ShowsTheFrameFiguresOverTheViewAndPausedFramesAreNotCounted) {
  if (!open(true)) return;
  auto key = [&](SDL_Keycode k) { pushKey(session->window().sdl(), k); };
  // Bright green figures in the top left corner.
  auto figures = [&] {
    session->keepNextFrame();
    steps(1);
    const Image& img = session->lastPicture();
    int n = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 0; x < 260; ++x) {
        const std::uint8_t* p = img.at(x, y);
        n += p[1] > 200 && p[0] < 190 && p[2] < 190;
      }
    return n;
  };
  steps(2);
  EXPECT_EQ(figures(), 0);
  key(SDLK_F3);
  steps(2);
  EXPECT_TRUE(session->statsShown());
  EXPECT_GT(figures(), 50);
  key(SDLK_F3);
  steps(2);
  EXPECT_FALSE(session->statsShown());
  EXPECT_EQ(figures(), 0);

  std::uint64_t played = session->frameStats().frames();
  EXPECT_EQ(played, world->game->time().frameCount);
  std::uint64_t stepsBefore = world->game->time().physicsSteps;
  key(SDLK_ESCAPE);
  steps(5);
  ASSERT_TRUE(session->paused());
  EXPECT_EQ(session->frameStats().frames(), played);
  key(SDLK_ESCAPE);
  steps(61);
  ASSERT_FALSE(session->paused());
  FrameSummary last = session->frameStats().summary(60);
  EXPECT_EQ(last.frames, 60u);
  EXPECT_NEAR(last.stepsPerFrame, 50.0 / 60, 1.0 / 60 + 1e-9);
  EXPECT_EQ(session->frameStats().frames() - played, world->game->time().frameCount - played);
  EXPECT_GE(world->game->time().physicsSteps - stepsBefore, 50u);
}

TEST_F(InWindow, StatsLinesEachCoverTheFramesSinceTheLastOne) {
  std::vector<std::string> lines;
  SessionOptions o;
  o.mute = true;
  o.fixedFrames = true;
  o.window.width = kWidth;
  o.window.height = kHeight;
  o.statsLine = [&](const std::string& l) { lines.push_back(l); };
  o.statsLineSeconds = 0.05;
  std::string err;
  ASSERT_TRUE(session->open(o, err)) << err;
  auto start = std::chrono::steady_clock::now();
  int frames = 0;
  while (lines.size() < 3 && frames < 2000) {
    ASSERT_TRUE(session->step());
    ++frames;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(lines.size(), 3u) << frames << " frames in " << seconds << " s";
  unsigned counted = 0;
  double stepsSeen = 0;
  for (const std::string& l : lines) {
    unsigned n = 0;
    double steps = 0;
    ASSERT_EQ(std::sscanf(l.c_str() + l.find("ms), "), "ms), %lf physics steps a frame, %u frames",
                          &steps, &n),
              2)
        << l;
    EXPECT_GT(n, 0u) << l;
    counted += n;
    stepsSeen += steps * n;
  }
  EXPECT_EQ(counted, unsigned(frames)) << "every frame in exactly one line";
  // Steps a frame are written to two decimals.
  EXPECT_NEAR(stepsSeen, double(world->game->time().physicsSteps), 0.005 * frames + 1e-9);
  EXPECT_GT(world->game->time().physicsSteps, 0u);
}

TEST_F(InWindow, AStillPictureRedrawsOnlyItsCloudsAndOnlyOnceTheyMoveAPixel) {
  if (!open(false)) return;
  // Whole frames, then, once the clouds first move a pixel, one more whose copy is kept for them
  // to be drawn over; how many frames that takes depends on the frame rate.
  steps(5);
  for (int i = 0; i < 600 && session->redraws().clouds == 0; ++i) steps(1);
  ASSERT_GT(session->redraws().clouds, 0u) << "the clouds never moved a pixel";
  Session::Redraws before = session->redraws();
  steps(90);
  Session::Redraws still = session->redraws();
  EXPECT_EQ(still.whole, before.whole) << "only the clouds moved";
  EXPECT_GT(still.clouds, before.clouds) << "the clouds drift";
  EXPECT_GT(still.none, before.none) << "the clouds move less than a pixel a frame";
  // A shape that moves is drawn whole, and once it stands still the clouds alone again.
  world->obj("ball").translate({0.5f, 0, 0});
  steps(1);
  EXPECT_EQ(session->redraws().whole, still.whole + 1);
  std::uint64_t clouds = session->redraws().clouds;
  for (int i = 0; i < 600 && session->redraws().clouds == clouds; ++i) steps(1);
  EXPECT_EQ(session->redraws().whole, still.whole + 2) << "one more to keep a copy";
  EXPECT_GT(session->redraws().clouds, clouds) << "then the clouds alone again";
}

TEST_F(InWindow, TheFontAtlasIsOneByteATexelWithNoCopyLeftInMemory) {
  if (!open(true)) return;
  steps(2);
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  EXPECT_TRUE(atlas.IsBuilt());
  EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
  EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr);
  auto tex = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID));
  ASSERT_NE(tex, 0u);
  glBindTexture(GL_TEXTURE_2D, tex);
  GLint format = 0, w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(format, GL_R8);
  EXPECT_EQ(w, session->ui().atlasWidth());
  EXPECT_EQ(h, session->ui().atlasHeight());
  // A window twice the size bakes a larger font into the same texture.
  SDL_SetWindowSize(session->window().sdl(), 2 * kWidth, 2 * kHeight);
  steps(3);
  EXPECT_EQ(static_cast<GLuint>(reinterpret_cast<std::intptr_t>(atlas.TexID)), tex);
  EXPECT_GT(session->ui().atlasWidth() * session->ui().atlasHeight(), w * h);
  EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
}

// A level's play-again panel over the field: its button at drawable (270, 535), the field below
// it at (270, 800) free of buttons.
constexpr const char* kPanelUp = R"({ "objects": [
  { "name": "camera", "position": [0, 2, -8], "camera": { "fov": 60 } },
  { "name": "counter", "behaviours": [ { "class": "windowtestpresses" } ] },
  { "name": "floor", "position": [0, 0, 5], "scale": [4, 0.5, 4], "shape": { "box": {} },
    "behaviours": [ { "class": "zemincallballone",
                      "fields": { "nextlevbut": "next", "Play_again": "again" } } ] },
  { "name": "next", "active": false, "button": { "text": "Next level", "rect": [240, 1380, 600, 180] } },
  { "name": "again", "panel": { "rect": [90, 640, 900, 640], "color": "#000000aa" },
    "children": [ { "name": "retry", "button": { "text": "Play again", "rect": [240, 980, 600, 180],
                    "onClick": [ { "object": "counter", "method": "press" } ] } } ] } ] })";

TEST_F(InWindow, ThePlayAgainPanelTakesEveryTapAndAWonLevelHidesIt) {
  ASSERT_TRUE(world->load(kPanelUp));
  if (!open(true)) return;
  steps(2);
  EXPECT_TRUE(session->level().playAgain);
  // A press on the field outside the panel neither aims nor shoots.
  push(SDL_MOUSEBUTTONDOWN, 270, 800);
  int held = steps(2);
  push(SDL_MOUSEBUTTONUP, 270, 800);
  held += steps(2);
  EXPECT_EQ(held, 0) << "the panel covers the game";
  EXPECT_EQ(presses(), 0);
  push(SDL_MOUSEBUTTONDOWN, 270, 535);
  steps(2);
  push(SDL_MOUSEBUTTONUP, 270, 535);
  steps(3);
  EXPECT_EQ(presses(), 1) << "its own button still takes the tap";

  // Won with the panel still on in the scene: the banner alone, the panel's button gone.
  world->obj("next").setActive(true);
  steps(2);
  EXPECT_TRUE(session->level().won);
  EXPECT_FALSE(session->level().playAgain);
  push(SDL_MOUSEBUTTONDOWN, 270, 535);
  steps(2);
  push(SDL_MOUSEBUTTONUP, 270, 535);
  steps(3);
  EXPECT_EQ(presses(), 1);
  // Nor can the keys reach it: the focus goes only to what is drawn (Next level, below it).
  for (SDL_Keycode k : {SDLK_DOWN, SDLK_UP, SDLK_RETURN}) {
    pushKey(session->window().sdl(), k);
    steps(3);
  }
  EXPECT_EQ(presses(), 1);
}

TEST_F(InWindow, ThePlayAgainPanelFadesInAndRisesIntoPlace) {
  ASSERT_TRUE(world->load(kPanelUp));
  if (!open(true)) return;
  auto picture = [&] {
    session->keepNextFrame();
    steps(1);
    return session->lastPicture();
  };
  steps(1);
  Image early = picture();
  steps(int(Motion::kPanelSeconds * 60));
  Image late = picture();
  ASSERT_FALSE(early.rgb.empty());
  ASSERT_FALSE(late.rgb.empty());
  if (const char* dir = std::getenv("BALLCHAIN_SCREENSHOTS"); dir && *dir) {
    std::string err;
    EXPECT_TRUE(writePng((fs::path(dir) / "panel-1-coming.png").string(), early, err)) << err;
    EXPECT_TRUE(writePng((fs::path(dir) / "panel-2-in.png").string(), late, err)) << err;
  }
  auto light = [](const Image& img, int x, int y) {
    const std::uint8_t* p = img.at(x, y);
    return p[0] + p[1] + p[2];
  };
  // Inside the panel (its rectangle is 45..495 by 320..640 at this size), left of its button:
  // half see-through at first, its own dark once in.
  EXPECT_GT(light(early, 70, 560), light(late, 70, 560) + 40) << "the panel cut in";
  // Just inside its top edge: not yet there while it rises, the panel once in place.
  EXPECT_GT(light(early, 70, 326), light(late, 70, 326) + 40) << "the panel did not rise";
  EXPECT_EQ(session->motion().panelIn(world->game->time().realTime), 1);
}

TEST_F(InWindow, ARestartCountsTheLevelsShotsFromNone) {
  ASSERT_TRUE(world->loadFile("launch_pair.json"));
  if (!open(true)) return;
  steps(2);
  push(SDL_MOUSEBUTTONDOWN, kWidth / 2.0f, kHeight * 0.8f);
  steps(3);
  push(SDL_MOUSEBUTTONUP, kWidth / 2.0f, kHeight * 0.8f);
  steps(5);
  ASSERT_GT(session->shotsTaken(), 0);
  // Play again and Restart reload the same build index.
  ASSERT_TRUE(world->loadFile("launch_pair.json"));
  steps(2);
  EXPECT_EQ(session->shotsTaken(), 0);
}

// Kept for a look when BALLCHAIN_SCREENSHOTS names a folder: the frame drawn next.
void keepPicture(Session& session, const std::string& name) {
  const char* dir = std::getenv("BALLCHAIN_SCREENSHOTS");
  if (!dir || !*dir) return;
  session.keepNextFrame();
  EXPECT_TRUE(session.step());
  std::string err;
  EXPECT_TRUE(writePng((fs::path(dir) / (name + ".png")).string(), session.lastPicture(), err))
      << err;
}

class InWindowReplays : public InWindowReal {
 protected:
  void SetUp() override {
    replays = scratch() / ("replays-" + std::to_string(++made));
    fs::remove_all(replays);
    InWindowReal::SetUp();
  }
  // Shoots once by a click at this share of the view, as a player's finger would.
  void shootAt(float u, float v) {
    std::size_t before = world->events("shot").size();
    const Viewport& view = session->map().view;
    float x = view.x + u * view.w, y = view.y + v * view.h;
    const PointerMap& m = session->map();
    clickAt(window, x / m.pixelsPerPointX, y / m.pixelsPerPointY);
    ASSERT_TRUE(stepUntil([&] { return world->events("shot").size() > before; }));
  }
  void tap(const UiRect& drawn) {
    ASSERT_GT(drawn.w, 0);
    const PointerMap& m = session->map();
    clickAt(window, (drawn.x + drawn.w / 2) / m.pixelsPerPointX,
            (drawn.y + drawn.h / 2) / m.pixelsPerPointY);
  }
  static inline int made = 0;
};

TEST_F(InWindowReplays, AMissedAttemptIsWatchedPausedAtTwiceTheSpeedAndEndsAsThePlayLeftIt) {
  ASSERT_TRUE(world->game->loadScene(1));
  steps(2);
  // The first ball far to the side: it falls off the field and the play-again panel comes up.
  shootAt(0.97f, 0.9f);
  ASSERT_TRUE(stepUntil([&] { return session->level().playAgain; }, 1500));
  EXPECT_EQ(session->failedAttempts(1), 1);
  steps(150);  // the recording goes on while the panel is up
  keepPicture(*session, "replay-1-panel");
  ASSERT_GT(session->windowButton("watchreplay").w, 0) << "the panel offers the replay";
  tap(session->windowButton("watchreplay"));
  ASSERT_TRUE(stepUntil([&] { return session->watching() != nullptr; }));
  // The play stands still from here on; the recording runs up to this frame.
  nlohmann::json left = dumpGame(*world->game)["objects"];
  std::uint64_t frame = world->game->time().frameCount;
  EXPECT_EQ(session->watching()->frames(), session->attempt()->frames);
  ASSERT_GT(session->watching()->frames(), 200u);
  steps(30);
  keepPicture(*session, "replay-2-watching");
  // Pause holds the recording where it is; the bar answers a real click.
  // (Its buttons are drawn in reference coordinates: Pause, 2x, Exit from the left.)
  auto barButton = [&](float refX) { return session->map().uiToDrawable({refX, 1786, 290, 80}); };
  tap(barButton(80));
  ASSERT_TRUE(stepUntil([&] { return session->watching()->paused(); }));
  std::uint64_t at = session->watching()->played();
  steps(30);
  EXPECT_EQ(session->watching()->played(), at);
  keepPicture(*session, "replay-3-paused");
  tap(barButton(80));
  ASSERT_TRUE(stepUntil([&] { return !session->watching()->paused(); }));
  tap(barButton(395));
  ASSERT_TRUE(stepUntil([&] { return session->watching()->speed() == 2; }));
  at = session->watching()->played();
  steps(20);
  EXPECT_EQ(session->watching()->played() - at, 40u) << "two recorded frames a frame";
  ASSERT_TRUE(stepUntil([&] { return session->watching()->over(); }, 3000));
  keepPicture(*session, "replay-4-over");
  // The recording ends exactly where the play stands, and the play has not moved meanwhile.
  EXPECT_EQ(dumpGame(session->watching() ? const_cast<Watch*>(session->watching())->game()
                                         : *world->game)["objects"],
            left);
  EXPECT_EQ(world->game->time().frameCount, frame);
  tap(barButton(710));
  ASSERT_TRUE(stepUntil([&] { return session->watching() == nullptr; }));
  EXPECT_TRUE(session->level().playAgain);
  EXPECT_EQ(dumpGame(*world->game)["objects"], left);

  // Play again: the attempt is kept, and a later session finds it.
  world->game->loadScene(1);
  steps(2);
  EXPECT_TRUE(fs::exists(replays / "01-last.replay"));
  EXPECT_FALSE(fs::exists(replays / "01-best.replay"));
  std::vector<std::string> logs;
  ReplayShelf later(replays, [&](const std::string& m) { logs.push_back(m); });
  auto kept = later.load(1, ReplayShelf::Which::Last);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->won);
  EXPECT_EQ(kept->balls, 1);
  EXPECT_TRUE(logs.empty());
}

TEST_F(InWindowReplays, AWonLevelOffersItsSolutionAndTheMenuShowsTheBestAttemptsBalls) {
  ASSERT_TRUE(world->game->loadScene(1));
  steps(2);
  auto aims = solutionAims(1);
  ASSERT_EQ(aims.size(), 2u);
  shootAt(aims[0].first, aims[0].second);
  ASSERT_TRUE(stepUntil([&] { return world->obj("ikincitop").activeInHierarchy(); }, 900));
  steps(5);
  shootAt(aims[1].first, aims[1].second);
  ASSERT_TRUE(stepUntil([&] { return session->level().won; }, 900));
  steps(3);
  keepPicture(*session, "solution-1-banner");
  ASSERT_GT(session->windowButton("watchreplay").w, 0);
  ASSERT_GT(session->windowButton("watchsolution").w, 0);

  tap(session->windowButton("watchsolution"));
  ASSERT_TRUE(stepUntil([&] { return session->watching() != nullptr; }));
  EXPECT_TRUE(session->watching()->solution());
  steps(100);
  keepPicture(*session, "solution-2-watching");
  ASSERT_TRUE(stepUntil([&] { return session->watching()->over(); }, 1500));
  Game& shown = const_cast<Watch*>(session->watching())->game();
  EXPECT_TRUE(shown.scene()->findPath("next")->activeInHierarchy()) << "the solution wins";
  keepPicture(*session, "solution-3-won");
  xdo(window, "key Escape");
  ASSERT_TRUE(stepUntil([&] { return session->watching() == nullptr; }));
  EXPECT_TRUE(session->level().won);

  // The pause panel of a level already won offers the solution too.
  xdo(window, "key Escape");
  ASSERT_TRUE(stepUntil([&] { return session->page() == Panels::Page::Pause; }));
  steps(2);
  keepPicture(*session, "solution-4-pause");
  UiRect offer = session->panels().lastRect("solution");
  ASSERT_GT(offer.w, 0);
  tap(offer);
  ASSERT_TRUE(stepUntil([&] { return session->watching() != nullptr; }));
  EXPECT_EQ(session->page(), Panels::Page::None);
  xdo(window, "key Escape");
  ASSERT_TRUE(stepUntil([&] { return session->watching() == nullptr; }));
  // The menu: level 1's button tells the balls of its best attempt, kept across a restart.
  world->game->loadScene(0);
  steps(3);
  keepPicture(*session, "solution-5-menu");
  ASSERT_EQ(session->bestBalls().size(), 1u);
  EXPECT_EQ(session->bestBalls().begin()->second, 2);
  ReplayShelf later(replays, [](const std::string& m) { ADD_FAILURE() << m; });
  EXPECT_EQ(later.bestBalls(), (std::map<int, int>{{1, 2}}));
  // Back in the level, its pause panel offers the best attempt kept, read back from its file.
  world->game->loadScene(1);
  steps(3);
  xdo(window, "key Escape");
  ASSERT_TRUE(stepUntil([&] { return session->page() == Panels::Page::Pause; }));
  steps(2);
  UiRect best = session->panels().lastRect("best");
  ASSERT_GT(best.w, 0);
  tap(best);
  ASSERT_TRUE(stepUntil([&] { return session->watching() != nullptr; }));
  EXPECT_FALSE(session->watching()->solution());
  ASSERT_TRUE(stepUntil([&] { return session->watching()->over(); }, 3000));
  EXPECT_TRUE(const_cast<Watch*>(session->watching())
                  ->game()
                  .scene()
                  ->findPath("next")
                  ->activeInHierarchy());
  xdo(window, "key Escape");
  ASSERT_TRUE(stepUntil([&] { return session->watching() == nullptr; }));
}

TEST_F(InWindowReplays, LevelOnesBoardLightsItsTrailsTakeTheirBallsColourAndItsWinBursts) {
  ASSERT_TRUE(world->game->loadScene(1));
  steps(2);
  auto aims = solutionAims(1);
  ASSERT_EQ(aims.size(), 2u);
  shootAt(aims[0].first, aims[0].second);
  // The trail behind the first ball is the ball's red lightened, not the trail's own white.
  steps(8);
  Color red = world->obj("birincitop").render->material->color;
  Color tint{0.35f + 0.65f * red.r, 0.35f + 0.65f * red.g, 0.35f + 0.65f * red.b, 1};
  const auto& unlit = session->renderer().lastFrame().unlitVertices;
  int tinted = 0;
  for (std::size_t i = 0; i + 7 <= unlit.size(); i += 7)
    tinted += std::fabs(unlit[i + 3] - tint.r) < 0.01f &&
              std::fabs(unlit[i + 4] - tint.g) < 0.01f && std::fabs(unlit[i + 5] - tint.b) < 0.01f;
  EXPECT_GT(tinted, 6) << "no trail in the ball's colour";

  ASSERT_TRUE(stepUntil([&] { return world->obj("ikincitop").activeInHierarchy(); }, 900));
  // The board that called the ball is lit in that frame, drawn warmer than its own colour.
  ASSERT_EQ(session->motion().glow().size(), 1u);
  std::uint32_t board = session->motion().glow().begin()->first;
  keepPicture(*session, "motion-1-board");
  bool warmer = false;
  for (auto& d : session->renderer().lastFrame().opaque) warmer = warmer || d.color.g > 0.7f;
  EXPECT_TRUE(warmer) << "the lit board is not drawn lit";
  steps(int(Motion::kBoardGlowSeconds * 60) + 2);
  EXPECT_EQ(session->motion().glow().count(board), 0u) << "the board stays lit";

  shootAt(aims[1].first, aims[1].second);
  ASSERT_TRUE(stepUntil([&] { return session->level().won; }, 900));
  session->keepNextFrame();
  steps(1);
  double won = world->game->time().realTime;
  EXPECT_LT(session->motion().bannerIn(won), 0.2f) << "the banner cut in";
  auto pieces = session->motion().pieces(won);
  ASSERT_FALSE(pieces.empty()) << "no confetti";
  const Viewport& v = session->map().view;
  // They start at the goal (the basket, in the view's middle band) and fly up.
  EXPECT_GT(pieces[0].y, v.y + 0.25f * v.h);
  EXPECT_LT(pieces[0].y, v.y + 0.75f * v.h);
  steps(12);
  keepPicture(*session, "motion-2-burst");
  for (auto& p : session->motion().pieces(world->game->time().realTime))
    EXPECT_LT(p.y, pieces[0].y) << "a piece that did not rise";
  steps(int(Motion::kBurstSeconds * 60));
  double later = world->game->time().realTime;
  EXPECT_EQ(session->motion().bannerIn(later), 1);
  EXPECT_TRUE(session->motion().pieces(later).empty());
  EXPECT_FALSE(session->motion().moving(later));
  keepPicture(*session, "motion-3-banner");

  // A scene the player goes on to comes up out of a dark veil.
  ASSERT_TRUE(world->game->scene()->findPath("next")->activeInHierarchy());
  world->game->click(*world->game->scene()->findPath("next"));
  ASSERT_TRUE(stepUntil([&] { return world->game->sceneIndex() == 2; }));
  session->keepNextFrame();
  steps(1);
  double loaded = world->game->time().realTime;
  EXPECT_GT(session->motion().veil(loaded), 0.8f);
  const Image& img = session->lastPicture();
  ASSERT_FALSE(img.rgb.empty());
  // The middle of the view, dark under the veil.
  const std::uint8_t* mid = img.at(img.width / 2, img.height / 2);
  EXPECT_LT(mid[0] + mid[1] + mid[2], 3 * 60);
  steps(8);
  keepPicture(*session, "motion-4-veil");
  steps(int(Motion::kVeilSeconds * 60) - 8);
  EXPECT_EQ(session->motion().veil(world->game->time().realTime), 0);
}

TEST_F(InWindowReplays, TwoMissesOfferAHintWhoseGhostLineLeadsTheBallOntoTheChainBoard) {
  ASSERT_TRUE(world->game->loadScene(1));
  steps(2);
  for (int miss = 1; miss <= 2; ++miss) {
    SCOPED_TRACE("miss " + std::to_string(miss));
    EXPECT_FALSE(session->hintOffered());
    shootAt(0.97f, 0.9f);
    ASSERT_TRUE(stepUntil([&] { return session->level().playAgain; }, 1500));
    EXPECT_EQ(session->failedAttempts(1), miss);
    tap(session->map().uiToDrawable({240, 980, 600, 180}));  // the panel's Play again
    ASSERT_TRUE(stepUntil([&] { return !session->level().playAgain; }));
    steps(3);
  }
  ASSERT_TRUE(stepUntil([&] { return session->hintOffered(); }, 300));
  steps(2);
  keepPicture(*session, "hint-1-offered");
  tap(session->windowButton("hint"));
  // The hint's price: a rewarded advert over the paused game, watched to its end.
  ASSERT_TRUE(stepUntil(
      [&] { return session->hintAdverts() && session->hintAdverts()->screen().up; }, 600));
  EXPECT_TRUE(session->paused());
  std::uint64_t frame = world->game->time().frameCount;
  ASSERT_TRUE(stepUntil([&] { return session->hintAdverts()->screen().rewardEarned; }, 900));
  keepPicture(*session, "hint-2-advert");
  EXPECT_EQ(world->game->time().frameCount, frame) << "the game stood still under the advert";
  tap(session->map().uiToDrawable({290, 1400, 500, 160}));  // the advert's close button
  ASSERT_TRUE(stepUntil([&] { return session->hint().has_value(); }, 600));
  steps(2);
  keepPicture(*session, "hint-3-ghost");
  // The ball goes where the ghost line ends, and the chain board lets the next one out. Nothing
  // moves in this level: any moment is right.
  EXPECT_TRUE(session->hintTimely());
  Aim aim = *session->hint();
  const Viewport& view = session->map().view;
  shootAt(aim.x / view.w, aim.y / view.h);
  EXPECT_TRUE(stepUntil([&] { return !session->hint(); }, 20)) << "a hint is for one ball";
  ASSERT_TRUE(stepUntil([&] { return world->obj("ikincitop").activeInHierarchy(); }, 900));
  EXPECT_FALSE(session->level().playAgain);
  keepPicture(*session, "hint-4-board");
}

}  // namespace
}  // namespace bc::frontend
