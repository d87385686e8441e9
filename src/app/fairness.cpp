// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/fairness.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>

#include "adsdk/game_link.h"
#include "adsdk/settings.h"
#include "engine/game.h"
#include "engine/level_status.h"
#include "engine/object.h"
#include "engine/registry.h"
#include "engine/runner.h"
#include "engine/scene.h"
#include "engine/scene_file.h"
#include "engine/store.h"
#include "play/chain.h"
#include "play/launchers.h"

namespace bc {

namespace {

// The interface is laid out on a 1080x1920 reference; the game's screen is 720x1280.
constexpr float kUiWidth = 1080, kUiHeight = 1920;
constexpr float kHudMargin = 16;  // interface pixels kept clear round each part of the HUD

// An axis-aligned rectangle that starts inside out, so the first point added becomes both of its
// corners. While nothing has been added it meets no ordinary box, which lets a HUD without a title
// keep its default box.
struct Box {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  void add(float x, float y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  // The comparisons are strict: boxes that merely share an edge do not meet.
  bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  Box grown(float m) const { return {x0 - m, y0 - m, x1 + m, y1 + m}; }
};

Box rect(float x, float y, float w, float h) {
  return {x, y, x + w, y + h};
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte letter
// such as é counts once.
std::size_t codepoints(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The HUD of a level in play, in interface pixels: the title as drawn (centred in its label's
// rectangle, wrapped at its width), the balls-left pill under it, and the pause button.
struct Hud {
  Box title, pill, pause;
  bool hasTitle = false;
};

// Takes the first active, non-empty title label; without one `hasTitle` stays false and callers
// must not report on the title. The pill and the button are placed regardless.
Hud hudOf(const Scene& scene, int balls, const TextWidth& width) {
  Hud h;
  for (auto& o : scene.objects()) {
    if (!o->label || o->name() != "title" || !o->activeInHierarchy() || o->label->text.empty())
      continue;
    const Label& l = *o->label;
    float w = width(l.text, l.size);
    // The line count comes from the total width alone: text 1300 wide in a 900 wide label makes 2
    // lines, and its box is then 900 wide and two text sizes high. A label without a width is
    // taken as a single line.
    float lines = l.rect.w > 0 ? std::max(1.0f, std::ceil(w / l.rect.w)) : 1;
    w = l.rect.w > 0 ? std::min(w, l.rect.w) : w;
    float th = lines * l.size;
    h.title = rect(l.rect.x + (l.rect.w - w) / 2, l.rect.y + (l.rect.h - th) / 2, w, th);
    h.hasTitle = true;
    break;
  }
  // As the frontend draws it (ui.cpp): text, a gap, a dot per ball, padding.
  std::string text = balls == 1 ? "1 ball left" : std::to_string(balls) + " balls left";
  int dots = std::min(balls, 20);
  // For 3 balls this is the text's width + 36 + 3 * 32 + 2 * 12 + 60, so 216 more than the text.
  // The dots stop growing at 20, while the number in the text does not.
  float pw = width(text, 46) + 36 + dots * 32.0f + float(std::max(0, dots - 1)) * 12 + 60;
  h.pill = rect((kUiWidth - pw) / 2, 190, pw, 76);
  h.pause = rect(944, 36, 104, 104);
  // What touches the HUD is as hard to read as what it covers.
  h.title = h.title.grown(kHudMargin);
  h.pill = h.pill.grown(kHudMargin);
  h.pause = h.pause.grown(kHudMargin);
  return h;
}

// Screen pixel of a world point through a camera, as camera_math's rays run backwards.
bool project(const Object& camera, Vec3 p, int w, int h, float& sx, float& sy) {
  // The inverse of the camera's rotation brings the offset into the camera's own axes, where z is
  // the distance ahead.
  Vec3 d = camera.rotation().conjugate().rotate(p - camera.position());
  float nearClip = camera.camera ? camera.camera->nearClip : Camera{}.nearClip;
  // Points at or before the near plane have no usable pixel; the division by depth below would
  // mirror those behind the camera.
  if (d.z <= nearClip) return false;
  float fov = camera.camera ? camera.camera->fov : Camera{}.fov;
  float t = std::tan(fov * 0.5f * kDegToRad);
  // The field of view is vertical, so only x is divided by the aspect ratio. At 60 degrees t is
  // about 0.577: a point 10 ahead and 5.77 up gets ny = 1, the top edge of the screen.
  float nx = d.x / (d.z * t * (float(w) / float(h))), ny = d.y / (d.z * t);
  sx = (nx + 1) * 0.5f * float(w);
  // World up is positive while pixel rows grow downward, hence the flip.
  sy = (1 - ny) * 0.5f * float(h);
  return true;
}

// The object's own box (the unit box scaled by its shape and its world scale), in interface
// pixels; false when part of it lies behind the camera.
bool screenBox(const Object& camera, const Object& o, int w, int h, Box& out) {
  Vec3 size = o.shape ? o.shape->size : Vec3{1, 1, 1};
  Vec3 s = o.lossyScale();
  Vec3 half{0.5f * size.x * s.x, 0.5f * size.y * s.y, 0.5f * size.z * s.z};
  out = {};
  // The three bits of c choose the signs of a corner: c = 5 (binary 101) is +x, -y, +z. The screen
  // box is the span of the eight projected corners, so it can be larger than the object's visible
  // outline.
  for (int c = 0; c < 8; ++c) {
    Vec3 local{c & 1 ? half.x : -half.x, c & 2 ? half.y : -half.y, c & 4 ? half.z : -half.z};
    float sx = 0, sy = 0;
    // One corner that cannot be projected fails the whole box, and `out` then holds only the
    // corners before it, so it must not be read after a false.
    if (!project(camera, o.position() + o.rotation().rotate(local), w, h, sx, sy)) return false;
    // From screen pixels to the interface's layout: x = 360 on a 720 wide screen becomes 540.
    out.add(sx * kUiWidth / float(w), sy * kUiHeight / float(h));
  }
  return true;
}

// Watches the chain boards and goal floors after the load, no shot taken (movers move), and
// names each that leaves the screen or passes under the HUD; `moves` tells whether anything
// solid but the balls moved meanwhile.
std::vector<std::string> screenFaults(const Registry& registry, const SceneDesc& scene,
                                      const SolveOptions& so, const FairOptions& fo,
                                      const TextWidth& width, int balls, bool& moves) {
  moves = false;
  GameOptions go;
  go.screenWidth = so.screenWidth;
  go.screenHeight = so.screenHeight;
  Game game(registry, go);
  MemoryStore store;
  game.setStore(&store);
  if (!game.loadSceneDesc(scene, so.buildIndex)) return {"the scene does not load"};
  // One frame runs before the goals, boards and starting poses are read, so movement is measured
  // from the state after it.
  game.frame(1.0 / so.fps);
  LevelStatus level(game);
  std::vector<std::pair<const Object*, std::string>> targets;
  for (const LevelStatus::Goal& g : level.goals())
    targets.emplace_back(g.object, "goal floor " + g.object->name());
  for (auto& o : game.scene()->objects())
    for (auto& b : o->behaviours())
      if (dynamic_cast<const play::ChainActivator*>(b.get()))
        targets.emplace_back(o.get(), "chain board " + o->name());
  // A set, because a board can show the same fault at many samples; each text is reported once, in
  // sorted order.
  std::set<std::string> faults;
  Hud hud = hudOf(*game.scene(), balls, width);
  if (hud.hasTitle && hud.title.meets(hud.pause)) faults.insert("title runs into the pause button");
  struct Pose {
    const Object* o;
    Vec3 at;
    Quat turned;
  };
  // Starting poses of the shaped objects. Balls are left out, as their own motion would make any
  // level look like one with movers.
  std::vector<Pose> solid;
  for (auto& o : game.scene()->objects())
    if (o->shape && o->tag() != "toplar") solid.push_back({o.get(), o->position(), o->rotation()});
  for (int f = 0; f <= fo.watchFrames; ++f) {
    for (auto& p : solid) {
      Quat q = p.o->rotation();
      // Compared with the starting pose and not the previous frame, so a slow drift adds up until
      // it is noticed. The absolute dot product treats q and -q as the same rotation; the limit of
      // 1 - 1e-6 corresponds to a turn of about 0.16 degrees.
      moves |= (p.o->position() - p.at).length() > 1e-3f ||
               std::abs(q.x * p.turned.x + q.y * p.turned.y + q.z * p.turned.z + q.w * p.turned.w) <
                   1 - 1e-6f;
    }
    // Movement is tested at each frame, but the projection of the targets only at every tenth,
    // beginning with frame 0.
    if (f % 10 == 0) {
      const Object* camera = game.scene()->mainCamera();
      if (!camera) return {"no camera"};
      for (auto& [o, name] : targets) {
        if (!o->activeInHierarchy()) continue;
        Box b;
        // The chain of tests gives a target at most one fault per sample, with leaving the screen
        // first. A target that moves can still collect different faults at different samples. The
        // box is read only after screenBox has succeeded.
        if (!screenBox(*camera, *o, so.screenWidth, so.screenHeight, b) || b.x0 < 0 || b.y0 < 0 ||
            b.x1 > kUiWidth || b.y1 > kUiHeight)
          faults.insert(name + " off screen");
        else if (hud.hasTitle && b.meets(hud.title))
          faults.insert(name + " under the title");
        else if (b.meets(hud.pill))
          faults.insert(name + " under the balls-left pill");
        else if (b.meets(hud.pause))
          faults.insert(name + " under the pause button");
      }
    }
    game.frame(1.0 / so.fps);
  }
  return {faults.begin(), faults.end()};
}

// Loads the scene and counts launcher behaviours on objects that have a body, without playing a
// frame. A scene that does not load gives 0, which later also turns off the checks that need more
// than one ball.
int launcherCount(const SceneDesc& scene, const Registry& registry, const SolveOptions& so) {
  GameOptions go;
  Game game(registry, go);
  MemoryStore store;
  game.setStore(&store);
  if (!game.loadSceneDesc(scene, so.buildIndex)) return 0;
  int n = 0;
  for (auto& o : game.scene()->objects())
    for (auto& b : o->behaviours()) n += o->body && dynamic_cast<const play::Launcher*>(b.get());
  return n;
}

std::string percent(int a, int b) {
  char buf[64];
  if (b == 0) return "–";
  std::snprintf(buf, sizeof buf, "%.0f%% (%d of %d)", 100.0 * a / b, a, b);
  return buf;
}

// Joins the entries with semicolons for one table cell; `none` is the text shown for an empty
// list.
std::string joined(const std::vector<std::string>& v, const char* none) {
  if (v.empty()) return none;
  std::string s;
  for (auto& x : v) s += (s.empty() ? "" : "; ") + x;
  return s;
}

// A script the Shot model cannot hold (taps on buttons, adverts, or a press before a ball is
// ready) is varied as a script: one press moved, or one press and its release taken earlier or
// later, the rest left where it is.
struct Scripted {
  // The defaults stand when the scene fails to load, so such a play counts as a loss with no ball
  // ready.
  bool won = false, ready = false;
  int counted = 0;
};

// A game of the checks' own, at the solution's screen, with the advertising SDK and an empty
// store, as `run` plays a level; false when the scene does not load.
struct CheckGame {
  // Declared ahead of the game so that it is built first and destroyed last, since the game is
  // handed its address.
  MemoryStore store;
  Game game;
  CheckGame(const Registry& registry, const SolveOptions& so)
      : game(registry, [&] {
          GameOptions go;
          go.screenWidth = so.screenWidth;
          go.screenHeight = so.screenHeight;
          return go;
        }()) {
    std::string err;
    adsdk::attach(game, *adsdk::parseSettings("", err));
    game.setStore(&store);
  }
};

// Plays a script from a fresh load and reads the outcome once the balls have had time to land.
// Each call has a game of its own, which is what lets playScripts run several at once.
Scripted playScript(const Registry& registry, const SceneDesc& scene,
                    const std::vector<ScriptCommand>& script, const SolveOptions& so) {
  CheckGame check(registry, so);
  Game& game = check.game;
  Scripted out;
  if (!game.loadSceneDesc(scene, so.buildIndex)) return out;
  // The last command's frame sets the length of the play, so the script must be in frame order.
  // With 420 settling and 900 ready frames, a script ending at frame 1000 runs for 2320.
  std::uint64_t last = script.empty() ? 0 : script.back().frame;
  runFrames(game, script, last + std::uint64_t(so.settleFrames) + std::uint64_t(so.readyFrames),
            so.fps);
  LevelStatus level(game);
  out.won = level.won();
  out.ready = level.launcherReady();
  out.counted = level.highestCount();
  return out;
}

// Results come back in the order of the scripts, whichever thread played them, so callers can
// match them by index.
std::vector<Scripted> playScripts(const Registry& registry, const SceneDesc& scene,
                                  const std::vector<std::vector<ScriptCommand>>& scripts,
                                  const SolveOptions& so) {
  std::vector<Scripted> out(scripts.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  const int threads = so.threads > 0 ? so.threads : usableCores();
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      // The atomic counter hands each index to one worker, and the worker writes only that slot of
      // a vector already at full size, so no lock is needed. Threads beyond the number of scripts
      // find nothing left and end.
      for (std::size_t i; (i = next.fetch_add(1)) < scripts.size();)
        out[i] = playScript(registry, scene, scripts[i], so);
    });
  for (auto& t : pool) t.join();
  return out;
}

// The solution up to each of its presses, then no shot for fo.waitSeconds: a play-again panel that
// comes while the ball waits on its launcher ends the level under a player who times the shot.
void checkWaiting(const Registry& registry, const SceneDesc& scene,
                  const std::vector<ScriptCommand>& solution, const SolveOptions& so,
                  const FairOptions& fo, FairFigures& out) {
  std::vector<std::vector<ScriptCommand>> prefixes;
  std::vector<std::uint64_t> pressFrames;
  for (std::size_t i = 0; i < solution.size(); ++i)
    if (solution[i].kind == ScriptCommand::Kind::Press) {
      // The prefix stops just before the press, and the press's frame is kept beside it to tell
      // how long to play.
      prefixes.emplace_back(solution.begin(), solution.begin() + std::ptrdiff_t(i));
      pressFrames.push_back(solution[i].frame);
    }
  // At 60 fps a wait of 10 seconds is 600 frames.
  const auto waitFrames = std::uint64_t(std::lround(double(fo.waitSeconds) * so.fps));
  std::vector<std::string> faults(prefixes.size());
  // One char per prefix and not vector<bool>, whose packed bits would make threads writing
  // neighbouring entries race.
  std::vector<char> waited(prefixes.size(), 0);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  const int threads = so.threads > 0 ? so.threads : usableCores();
  for (int t = 0; t < std::min<int>(threads, int(prefixes.size())); ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next.fetch_add(1)) < prefixes.size();) {
        CheckGame check(registry, so);
        Game& game = check.game;
        if (!game.loadSceneDesc(scene, so.buildIndex)) continue;
        // Playing exactly up to the press's frame leaves the game at the moment the player would
        // take this shot.
        runFrames(game, prefixes[i], pressFrames[i], so.fps);
        LevelStatus level(game);
        // A level already won, or one with no ball on its launcher, offers nothing to wait for and
        // is left out of the count of waits.
        if (level.won() || !level.launcherReady()) continue;
        waited[i] = 1;
        std::uint64_t frame = 0;
        // Single frames with no commands, so the wait can stop as soon as the panel shows.
        for (; frame < waitFrames && !level.playAgainShown(); ++frame)
          runFrames(game, {}, 1, so.fps);
        // A wait that ran its full length is no fault, and neither is a panel that came once the
        // ball was no longer ready.
        if (frame < waitFrames && level.launcherReady()) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "ball %zu: a panel after %.1f s", i + 1,
                        double(frame + 1) / so.fps);
          faults[i] = buf;
        }
      }
    });
  for (auto& t : pool) t.join();
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    // Gathered after the join and in press order, so the report does not depend on which thread
    // finished first.
    out.waits += waited[i];
    if (!faults[i].empty()) out.waitFaults.push_back(faults[i]);
  }
}

// The sort is stable: commands that share a frame keep the order they had in the script.
std::vector<ScriptCommand> sorted(std::vector<ScriptCommand> s) {
  std::stable_sort(s.begin(), s.end(), [](const ScriptCommand& a, const ScriptCommand& b) {
    return a.frame < b.frame;
  });
  return s;
}

// The counterpart of checkShots for scripts that do not reduce to shots. It fills the same
// figures, but varies the commands themselves and replays each variant from the load.
void checkScripted(const Registry& registry, const SceneDesc& scene,
                   const std::vector<ScriptCommand>& solution, const SolveOptions& so,
                   const FairOptions& fo, FairFigures& out) {
  const float W = float(so.screenWidth), H = float(so.screenHeight), px = W / 720.0f;
  const float d = fo.aimPixels * px;
  // The tolerance is given in frames at 60 fps: 6 of them become 3 at 30 fps, the same length of
  // time.
  const int frames = int(std::lround(fo.timingFrames * so.fps / 60.0));
  std::vector<std::size_t> presses;
  for (std::size_t i = 0; i < solution.size(); ++i)
    if (solution[i].kind == ScriptCommand::Kind::Press) presses.push_back(i);
  out.shots = int(presses.size());
  std::vector<std::vector<ScriptCommand>> aims, timings, calls;
  for (std::size_t p : presses) {
    // Up, down, left and right by the same distance, one move at a time. With the two timings
    // below, a script of 5 presses gives 20 aim and 10 timing variants.
    for (auto [dx, dy] : {std::pair{0.0f, -d}, {0.0f, d}, {-d, 0.0f}, {d, 0.0f}}) {
      auto v = solution;
      v[p].x = std::clamp(v[p].x + dx, 0.0f, W - 1);
      v[p].y = std::clamp(v[p].y + dy, 0.0f, H - 1);
      aims.push_back(std::move(v));
    }
    for (int dt : {-frames, frames}) {
      auto v = solution;
      for (std::size_t i = p; i < v.size(); ++i) {
        if (i > p && v[i].kind != ScriptCommand::Kind::Release) continue;
        // The sum is signed because an early shift could take an unsigned frame below zero and
        // wrap it. Frame 1 is the lowest: a press at frame 3 moved 6 earlier lands on 1.
        v[i].frame = std::uint64_t(std::max<std::int64_t>(1, std::int64_t(v[i].frame) + dt));
        // Only the first release after the press moves along with it; later presses and releases
        // keep their frames.
        if (i > p) break;
      }
      // A shifted press or release can pass a neighbouring command, and playScript needs frame
      // order.
      timings.push_back(sorted(std::move(v)));
    }
  }
  // The call rule's grid around the first press: that shot alone, then the whole script.
  std::vector<ScriptCommand> first;
  if (!presses.empty())
    for (std::size_t i = presses[0]; i < solution.size(); ++i) {
      first.push_back(solution[i]);
      if (solution[i].kind == ScriptCommand::Kind::Release) break;
    }
  // Holds the moved aim of each entry in `calls` at the same index, so the second round can put it
  // into the full script.
  std::vector<std::pair<float, float>> grid;
  // With a single ball there is no next one to call, so the grid is left empty.
  if (!first.empty() && out.balls > 1)
    for (int r = -fo.gridHalf; r <= fo.gridHalf; ++r)
      for (int c = -fo.gridHalf; c <= fo.gridHalf; ++c) {
        auto v = first;
        v[0].x = std::clamp(v[0].x + float(c) * fo.gridPixels * px, 0.0f, W - 1);
        v[0].y = std::clamp(v[0].y + float(r) * fo.gridPixels * px, 0.0f, H - 1);
        grid.emplace_back(v[0].x, v[0].y);
        calls.push_back(std::move(v));
      }
  out.solutionWins = playScript(registry, scene, solution, so).won;
  for (auto& r : playScripts(registry, scene, aims, so)) out.aimWins += r.won;
  out.aimVariants = int(aims.size());
  for (auto& r : playScripts(registry, scene, timings, so)) out.timingWins += r.won;
  out.timingVariants = int(timings.size());
  auto firsts = playScripts(registry, scene, calls, so);
  std::vector<std::vector<ScriptCommand>> rest;
  for (std::size_t i = 0; i < firsts.size(); ++i) {
    // An aim that neither won nor brought the next ball is outside the call rule altogether; it
    // does not count against it.
    if (!firsts[i].won && !firsts[i].ready) continue;
    ++out.callAims;
    if (firsts[i].won || firsts[i].counted >= 1) {
      ++out.callReached;
      continue;
    }
    // The ball called the next one but is not on the goal, so the whole solution is played with
    // its first press moved here, and a win still counts as reaching the goal.
    auto v = solution;
    v[presses[0]].x = grid[i].first;
    v[presses[0]].y = grid[i].second;
    rest.push_back(std::move(v));
  }
  for (auto& r : playScripts(registry, scene, rest, so)) out.callReached += r.won;
  // Recorded for the edge test in checkFairness, which reads only the positions; the wait of 0 is
  // a filler.
  for (std::size_t p : presses) out.aims.push_back({solution[p].x, solution[p].y, 0});
}

}  // namespace

// Takes 0.6 of the text size per character: 5 characters at size 46 come to 138 interface pixels.
float estimatedTextWidth(const std::string& text, float size) {
  return 0.6f * size * float(codepoints(text));
}

// Turns the figures into the names of the rules they break; an empty result means that none of the
// rules tested here failed.
std::vector<std::string> FairFigures::failures(const FairOptions& o) const {
  std::vector<std::string> f;
  // A rule with no variants cannot fail. With a share of 0.75 and 8 variants, 5 wins fail and 6
  // pass, since 6 is not below 0.75 * 8.
  auto below = [](int a, int b, double share) { return b > 0 && a < share * b; };
  if (!solutionWins) f.push_back("the shipped solution does not win");
  if (below(aimWins, aimVariants, o.aimShare)) f.push_back("fair aim");
  if (below(timingWins, timingVariants, o.timingShare)) f.push_back("fair timing");
  // Without this test, a first shot that calls nothing would slip through the call rule as
  // untested. Scripted levels are exempt, as are those with a single ball.
  if (callAims == 0 && balls > 1 && !scripted) f.push_back("the shipped first shot calls no ball");
  if (below(callReached, callAims, o.callShare)) f.push_back("calls that reach the goal");
  if (!shortcutsWon.empty()) f.push_back("shortcut");
  if (!screenFaults.empty()) f.push_back("on screen and clear of the HUD");
  if (!edgeShots.empty()) f.push_back("aim off the edge");
  if (!waitFaults.empty()) f.push_back("waiting is safe");
  return f;
}

void checkShots(const Registry& registry, const SceneDesc& scene, const std::vector<Shot>& shots,
                const SolveOptions& so, const FairOptions& fo, FairFigures& out);

// The order matters: the launcher count feeds the HUD's pill and the call grid, and screenFaults
// sets `movers`, which checkShots reads to choose its shortcuts. Both ways of varying the solution
// fill `out.aims`, which the edge test at the end walks.
FairFigures checkFairness(const Registry& registry, const SceneDesc& scene,
                          const std::vector<ScriptCommand>& solution, const SolveOptions& so,
                          const FairOptions& fo, const TextWidth& width,
                          const std::vector<AuthoredShortcut>& authoredShortcuts) {
  FairFigures out;
  out.level = so.buildIndex;
  out.balls = launcherCount(scene, registry, so);
  for (auto& o : scene.objects)
    if (o.name == "title" && o.label) out.title = o.label->text;
  const std::vector<Shot> shots = shotsOfScript(registry, scene, solution, so);
  out.shots = int(shots.size());
  std::size_t presses = 0;
  bool pointerOnly = true;
  for (auto& c : solution) {
    presses += c.kind == ScriptCommand::Kind::Press;
    pointerOnly &= c.kind == ScriptCommand::Kind::Press || c.kind == ScriptCommand::Kind::Release;
  }
  out.screenFaults = screenFaults(registry, scene, so, fo, width, out.balls, out.movers);
  // Shots are used only if the script is nothing but presses and releases and each press became a
  // shot. Anything else would lose commands in the conversion, so it is varied as a script.
  if (!pointerOnly || shots.size() != presses || shots.empty()) {
    out.scripted = true;
    checkScripted(registry, scene, solution, so, fo, out);
  } else {
    out.aims = shots;
    checkShots(registry, scene, shots, so, fo, out);
  }
  checkWaiting(registry, scene, solution, so, fo, out);
  for (auto& [name, script] : authoredShortcuts) {
    out.shortcutsTested.push_back(name);
    if (playScript(registry, scene, script, so).won) out.shortcutsWon.push_back(name);
  }
  const float W = float(so.screenWidth), H = float(so.screenHeight);
  // Each axis has its own margin: a share of 0.05 on 720x1280 keeps 36 pixels clear at the sides
  // and 64 at top and bottom.
  const float mx = fo.edgeShare * W, my = fo.edgeShare * H;
  for (std::size_t k = 0; k < out.aims.size(); ++k) {
    const Shot& s = out.aims[k];
    if (s.x < mx || s.x > W - mx || s.y < my || s.y > H - my) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "shot %zu at %.0f %.0f", k + 1, s.x, s.y);
      out.edgeShots.push_back(buf);
    }
  }
  return out;
}

// Gathers the variants of the solution into one list, has simulateBranches play them together,
// then sorts the results by role. A second, smaller round follows for the first shots that called
// a ball without reaching the goal.
void checkShots(const Registry& registry, const SceneDesc& scene, const std::vector<Shot>& shots,
                const SolveOptions& so, const FairOptions& fo, FairFigures& out) {
  const float W = float(so.screenWidth), H = float(so.screenHeight);
  const float px = W / 720.0f;  // reference pixels to screen pixels
  const int frames = int(std::lround(fo.timingFrames * so.fps / 60.0));

  // Every play of the first round, tagged by what it is for.
  enum class For { Solution, Aim, Timing, Shortcut, Call };
  std::vector<std::vector<Shot>> plays;
  std::vector<For> role;
  std::vector<std::string> shortcutName;
  // Grows the three lists together, so one index gives a play, its role and its name; the loop
  // over the results depends on that.
  auto add = [&](std::vector<Shot> s, For r, std::string name = {}) {
    plays.push_back(std::move(s));
    role.push_back(r);
    shortcutName.push_back(std::move(name));
  };
  add(shots, For::Solution);
  const float d = fo.aimPixels * px;
  for (std::size_t k = 0; k < shots.size(); ++k) {
    for (auto [dx, dy] : {std::pair{0.0f, -d}, {0.0f, d}, {-d, 0.0f}, {d, 0.0f}}) {
      auto v = shots;
      v[k].x = std::clamp(v[k].x + dx, 0.0f, W - 1);
      v[k].y = std::clamp(v[k].y + dy, 0.0f, H - 1);
      add(std::move(v), For::Aim);
    }
    // A shot cannot come before its ball is ready: earlier than that is the moment it is ready.
    for (int dt : {-frames, frames}) {
      auto v = shots;
      // For a shot with no wait the early variant is the solution itself, yet it still counts as a
      // variant.
      v[k].wait = std::max(0, v[k].wait + dt);
      add(std::move(v), For::Timing);
    }
  }
  // The shortcuts, each tried where the solution shows the level asks for more than it.
  bool aimsElsewhere = false;
  for (auto& s : shots) {
    // Further apart than a search's jitter round one target: another target.
    aimsElsewhere |= std::hypot(s.x - shots[0].x, s.y - shots[0].y) > 10 * d;
  }
  // The solution may leave balls unused or hold more shots than launchers were counted; the larger
  // number gives the shortcut a shot for each.
  const int balls = std::max(out.balls, int(shots.size()));
  // If the aims stay together and nothing moves, repeating the first aim is roughly what the
  // solution already does, so it would be no shortcut.
  if (!shots.empty() && (aimsElsewhere || out.movers)) {
    std::vector<Shot> rapid(std::size_t(balls), Shot{shots[0].x, shots[0].y, 0});
    add(rapid, For::Shortcut, "every ball at the first aim as soon as it is ready");
  }
  // Dropping the waits is tried as a shortcut only where something moves, the case in which timing
  // should matter.
  if (out.movers) {
    auto v = shots;
    for (auto& s : v) s.wait = 0;
    add(v, For::Shortcut, "the solution's aims without waiting");
  }
  std::vector<Shot> grid;
  if (!shots.empty() && balls > 1)
    for (int r = -fo.gridHalf; r <= fo.gridHalf; ++r)
      for (int c = -fo.gridHalf; c <= fo.gridHalf; ++c) {
        // The copy keeps the first shot's wait, so the grid changes the aim alone. A gridHalf of 3
        // gives 7 * 7 = 49 plays of one shot each.
        Shot s = shots[0];
        s.x = std::clamp(s.x + float(c) * fo.gridPixels * px, 0.0f, W - 1);
        s.y = std::clamp(s.y + float(r) * fo.gridPixels * px, 0.0f, H - 1);
        grid.push_back(s);
        add({s}, For::Call);
      }
  std::vector<Simulation> sims = simulateBranches(registry, scene, plays, so);

  // Aims that called the next ball but left their ball off the goal floor get the rest of the
  // solution: a ball resting where a later one can still bring it down counts too.
  std::vector<std::vector<Shot>> rest;
  for (std::size_t i = 0; i < plays.size(); ++i) {
    const Simulation& s = sims[i];
    switch (role[i]) {
      case For::Solution:
        out.solutionWins = s.won;
        break;
      case For::Aim:
        ++out.aimVariants;
        out.aimWins += s.won;
        break;
      case For::Timing:
        ++out.timingVariants;
        out.timingWins += s.won;
        break;
      case For::Shortcut:
        out.shortcutsTested.push_back(shortcutName[i]);
        if (s.won) out.shortcutsWon.push_back(shortcutName[i]);
        break;
      case For::Call: {
        // The aim counts as a call when its one shot won outright, or was taken without the play
        // ending stuck for want of a waiting ball.
        const bool called = s.won || (!s.stuck && s.shotsTaken == 1);
        if (!called) break;
        ++out.callAims;
        if (s.won || s.counted >= 1) {
          ++out.callReached;
        } else {
          auto v = shots;
          // The moved first shot replaces the solution's own, and the later shots stay as they
          // were.
          v[0] = plays[i][0];
          rest.push_back(std::move(v));
        }
        break;
      }
    }
  }
  if (!rest.empty())
    for (const Simulation& s : simulateBranches(registry, scene, rest, so))
      out.callReached += s.won;
}

std::string fairTable(const std::vector<FairFigures>& levels, const FairOptions& o) {
  std::string t =
      "| level | title | balls | fair aim | fair timing | calls that reach the goal | shortcuts "
      "won | on screen, clear of the HUD | aims off the edge | waiting is safe | rules failed |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|\n";
  // The last row adds up variants and does not average percentages: 40 of 40 with 10 of 20 gives
  // 50 of 60, or 83%, so levels with more shots weigh more.
  int aims = 0, wins = 0;
  for (auto& f : levels) {
    aims += f.aimVariants;
    wins += f.aimWins;
    std::string shortcuts = f.shortcutsTested.empty()
                                ? "none to try"
                                : std::to_string(f.shortcutsWon.size()) + " of " +
                                      std::to_string(f.shortcutsTested.size());
    t += "| " + std::to_string(f.level) + " | " + f.title + " | " + std::to_string(f.balls) +
         " | " + percent(f.aimWins, f.aimVariants) + " | " +
         percent(f.timingWins, f.timingVariants) + " | " + percent(f.callReached, f.callAims) +
         " | " + shortcuts + " | " + joined(f.screenFaults, "yes") + " | " +
         joined(f.edgeShots, "none") + " | " + joined(f.waitFaults, "yes") + " | " +
         joined(f.failures(o), "none") + " |\n";
  }
  // The share over all levels has its own limit, apart from the one that failures() applies to a
  // single level, and it is passed when no aim was tried.
  t += "| all | | | " + percent(wins, aims) + " | | | | | | | " +
       (aims > 0 && wins < o.aimShareAll * aims ? "fair aim over all levels" : "none") + " |\n";
  return t;
}

}  // namespace bc
