// SPDX-License-Identifier: GPL-3.0-or-later
// The window's cost as the machine pays it: level 5 played in the game's own window (Session:
// physics, renderer, interface) against a bare SDL + OpenGL + Dear ImGui loop with plain shaders,
// each in a process of its own so that neither's memory is counted in the other's. Per case:
//  - wall frame time p50 and p99, from one finished frame to the next, nothing paced (each frame
//    ends with glFinish: Mesa may queue frames past the swap, and a frame counts once drawn);
//  - CPU a frame of the whole process (getrusage RUSAGE_SELF: every thread, Mesa's rasteriser
//    threads included) and the cores that keeps busy;
//  - resident memory of the whole process from /proc/self/status: the peak (VmHWM) and the
//    steady figure after the measured frames (VmRSS, with its anonymous, file and shared parts).
// The cases run in turn, interleaved for the given rounds; the report is medians and the ratios
// of the game to the bare loop. Targets: frame p99 at most 16.7 ms, RSS at most 1.25x.
// --paced plays both as a player would instead: held to 60 frames a second, nothing finished, so
// the frame times are the intervals the player sees and memory includes frames Mesa queues.
//
//   bench_frontend_render [--rounds R] [--frames N] [--warmup W] [--scene I] [--smaps] [--paced]
//   bench_frontend_render --case game|bare ...   one case, one line of figures (what the runs do)
//
// Needs a display; without one it runs itself again under xvfb-run. Mesa's rasteriser gets two
// threads (LP_NUM_THREADS=2) unless the environment says otherwise.
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adsdk/game_link.h"
#include "app/classes.h"
#include "engine/game.h"
#include "engine/registry.h"
#include "engine/store_sqlite.h"
#include "frontend/frame_stats.h"
#include "frontend/gl.h"
#include "frontend/session.h"

namespace {

using namespace bc;
using namespace bc::frontend;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 540, kHeight = 960;

struct Args {
  std::string only;  // "game" or "bare": run that case here
  int rounds = 3, frames = 600, warmup = 120, scene = 5;
  bool smaps = false;
  // As played: frames held to 60 a second by the game's own pacing, no glFinish.
  bool paced = false;
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Sizes in MB from /proc/self/status.
std::map<std::string, double> memory() {
  std::map<std::string, double> m;
  std::ifstream in("/proc/self/status");
  std::string key;
  double kb = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    if (ls >> key >> kb && key.size() > 1 && key.back() == ':')
      m[key.substr(0, key.size() - 1)] = kb / 1024;
  }
  return m;
}

// The largest resident mappings, by what they map (anonymous ones together), on standard error.
void printSmaps() {
  std::ifstream in("/proc/self/smaps");
  std::map<std::string, double> byName;
  std::string line, name;
  while (std::getline(in, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < line.find(' ')) {
      std::istringstream ls(line);
      std::string range, perms, off, dev, inode;
      ls >> range >> perms >> off >> dev >> inode;
      std::getline(ls, name);
      name.erase(0, name.find_first_not_of(' '));
      if (name.empty()) name = "[anonymous]";
    } else if (line.rfind("Rss:", 0) == 0) {
      byName[name] += std::atof(line.c_str() + 4) / 1024;
    }
  }
  std::vector<std::pair<double, std::string>> top;
  for (auto& [n, mb] : byName) top.push_back({mb, n});
  std::sort(top.rbegin(), top.rend());
  for (std::size_t i = 0; i < top.size() && i < 14; ++i)
    std::fprintf(stderr, "  %8.1f MB  %s\n", top[i].first, top[i].second.c_str());
}

// Runs `step` for the warm-up frames, then measures the next ones; prints one line of figures.
template <class Step>
int measure(const char* name, const Args& a, Step step) {
  for (int i = 0; i < a.warmup; ++i)
    if (!step()) return 1;
  FrameStats stats;
  double cpu0 = cpuSeconds();
  auto t0 = Clock::now(), last = t0;
  for (int i = 0; i < a.frames; ++i) {
    if (!step()) return 1;
    auto now = Clock::now();
    stats.add(std::chrono::duration<double>(now - last).count(), 0, 0);
    last = now;
  }
  double cpu = cpuSeconds() - cpu0, wall = std::chrono::duration<double>(last - t0).count();
  FrameSummary s = stats.summary();
  auto mem = memory();
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::printf(
      "figures %s p50=%.3f p99=%.3f cpu=%.3f cores=%.3f hwm=%.1f rss=%.1f anon=%.1f file=%.1f "
      "shmem=%.1f renderer=%s\n",
      name, s.p50 * 1e3, s.p99 * 1e3, cpu / a.frames * 1e3, cpu / wall, mem["VmHWM"], mem["VmRSS"],
      mem["RssAnon"], mem["RssFile"], mem["RssShmem"], renderer ? renderer : "?");
  std::fflush(stdout);
  if (a.smaps) {
    std::fprintf(stderr, "%s: largest resident mappings\n", name);
    printSmaps();
  }
  return 0;
}

// The game's window as `ballchain play --scene N --mute` opens it, with fixed frames (no pacing).
int runGame(const Args& a) {
  Registry registry;
  registerAllClasses(registry);
  GameOptions go;
  go.assetsDir = BALLCHAIN_ASSETS_DIR;
  Game game(registry, go);
  adsdk::attach(game, {});
  game.setLogSink([](const std::string&) {});
  fs::path data = fs::temp_directory_path() / ("ballchain-bench-" + std::to_string(::getpid()));
  int code = 1;
  {
    auto store = openStore(data, [](const std::string&) {});
    game.setStore(store.get());
    SessionOptions so;
    so.window.width = kWidth;
    so.window.height = kHeight;
    so.windowGiven = true;
    so.mute = true;
    so.fixedFrames = !a.paced;
    Session session(game);
    std::string error;
    if (!session.open(so, error) || !game.loadSceneTable() || !game.loadScene(a.scene)) {
      std::fprintf(stderr, "bench_frontend_render: game: %s\n",
                   error.empty() ? "no such scene" : error.c_str());
    } else {
      code = measure("game", a, [&] {
        bool more = session.step();
        if (!a.paced) glFinish();
        return more;
      });
    }
  }
  fs::remove_all(data);
  return code;
}

// A bare loop: one textured, coloured quad with a plain shader and one ImGui window with
// ImGui's own font, swapped without vertical sync.
int runBare(const Args& a) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWidth, kHeight, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "bench_frontend_render: bare: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_MakeCurrent(window, context);
  SDL_GL_SetSwapInterval(0);
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplSDL2_InitForOpenGL(window, context);
  ImGui_ImplOpenGL3_Init("#version 330 core");

  const char* vs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec3 aColor;
out vec2 vUv;
out vec3 vColor;
void main() { vUv = aUv; vColor = aColor; gl_Position = vec4(aPos, 0.0, 1.0); })";
  const char* fs = R"(#version 330 core
in vec2 vUv;
in vec3 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0) * texture(uTex, vUv); })";
  auto shader = [](unsigned kind, const char* src) {
    unsigned s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
  };
  unsigned program = glCreateProgram();
  glAttachShader(program, shader(GL_VERTEX_SHADER, vs));
  glAttachShader(program, shader(GL_FRAGMENT_SHADER, fs));
  glLinkProgram(program);
  const float quad[] = {-1, -1, 0, 0, 1,    0.6f, 0.4f, 1,  -1, 1, 0, 0.5f, 0.8f, 0.5f,
                        1,  1,  1, 1, 0.4f, 0.6f, 1,    -1, 1,  0, 1, 0.9f, 0.9f, 0.9f};
  const unsigned idx[] = {0, 1, 2, 0, 2, 3};
  unsigned vao = 0, vbo = 0, ebo = 0, tex = 0;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &vbo);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  glGenBuffers(1, &ebo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof idx, idx, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 7 * sizeof(float), (void*)(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), (void*)(4 * sizeof(float)));
  std::vector<std::uint8_t> checker(64 * 64 * 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 4; ++c) checker[(y * 64 + x) * 4 + c] = ((x / 8 + y / 8) % 2) ? 255 : 200;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, checker.data());

  int frame = 0;
  FramePacer pacer;
  auto step = [&] {
    SDL_Event e;
    while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.1f, 0.1f, 0.15f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(program);
    glBindVertexArray(vao);
    glBindTexture(GL_TEXTURE_2D, tex);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(40, 40));
    ImGui::Begin("bare loop");
    ImGui::Text("frame %d", ++frame);
    ImGui::Button("a button");
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
    if (a.paced)
      pacer.wait(1.0 / kDefaultFrameRate);
    else
      glFinish();
    return true;
  };
  int code = measure("bare", a, step);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  return code;
}

struct Run {
  std::map<std::string, double> v;
  std::string renderer;
};

bool parseRun(const std::string& line, Run& r) {
  std::istringstream in(line);
  std::string word;
  in >> word >> word;  // "figures", the case
  while (in >> word) {
    auto eq = word.find('=');
    if (eq == std::string::npos) continue;
    std::string key = word.substr(0, eq);
    if (key == "renderer") {
      std::string rest;
      std::getline(in, rest);
      r.renderer = word.substr(eq + 1) + rest;
      break;
    }
    r.v[key] = std::atof(word.c_str() + eq + 1);
  }
  return r.v.count("p99") > 0;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

int runAll(const Args& a, const char* self) {
  std::map<std::string, std::vector<Run>> runs;
  for (int round = 0; round < a.rounds; ++round)
    for (const char* c : round % 2 ? std::vector<const char*>{"game", "bare"}
                                   : std::vector<const char*>{"bare", "game"}) {
      std::string cmd = std::string("'") + self + "' --case " + c + " --frames " +
                        std::to_string(a.frames) + " --warmup " + std::to_string(a.warmup) +
                        " --scene " + std::to_string(a.scene) + (a.smaps ? " --smaps" : "") +
                        (a.paced ? " --paced" : "");
      FILE* p = popen(cmd.c_str(), "r");
      if (!p) return 1;
      char buf[1024];
      Run r;
      bool ok = false;
      while (std::fgets(buf, sizeof buf, p))
        if (std::strncmp(buf, "figures ", 8) == 0) ok = parseRun(buf, r);
      if (pclose(p) != 0 || !ok) {
        std::fprintf(stderr, "bench_frontend_render: the %s case failed\n", c);
        return 1;
      }
      std::printf(
          "  round %d %-4s  p50 %6.2f ms  p99 %6.2f ms  CPU %6.2f ms a frame  RSS %6.1f MB\n",
          round + 1, c, r.v["p50"], r.v["p99"], r.v["cpu"], r.v["rss"]);
      std::fflush(stdout);
      runs[c].push_back(r);
    }
  auto med = [&](const char* c, const char* key) {
    std::vector<double> v;
    for (const Run& r : runs[c]) v.push_back(r.v.at(key));
    return median(v);
  };
  const char* lp = std::getenv("LP_NUM_THREADS");
  std::printf(
      "\nscene %d at %dx%d, %s, LP_NUM_THREADS=%s; %d frames after %d, %s; medians of %d rounds "
      "(interleaved, one process each)\n",
      a.scene, kWidth, kHeight, runs["game"].front().renderer.c_str(), lp ? lp : "(unset)",
      a.frames, a.warmup,
      a.paced ? "paced at 60 a second as played" : "unpaced, each frame finished", a.rounds);
  std::printf("%-28s %11s %11s %8s\n", "", "game", "bare", "ratio");
  struct Row {
    const char* label;
    const char* key;
    const char* unit;
  };
  for (const Row& row : {Row{"frame time p50", "p50", "ms"}, Row{"frame time p99", "p99", "ms"},
                         Row{"CPU a frame, all threads", "cpu", "ms"},
                         Row{"cores busy", "cores", ""}, Row{"RSS peak (VmHWM)", "hwm", "MB"},
                         Row{"RSS steady (VmRSS)", "rss", "MB"}, Row{"  anonymous", "anon", "MB"},
                         Row{"  file-backed", "file", "MB"}, Row{"  shared", "shmem", "MB"}}) {
    double g = med("game", row.key), b = med("bare", row.key);
    std::printf("%-28s %8.2f %-2s %8.2f %-2s %7.2fx\n", row.label, g, row.unit, b, row.unit,
                b > 0 ? g / b : 0);
  }
  double p99 = med("game", "p99"), rss = med("game", "rss") / med("bare", "rss");
  std::printf(
      "game frame p99 %.2f ms (target at most 16.7 ms); RSS %.2fx the bare loop (target "
      "at most 1.25x)\n",
      p99, rss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    std::string s = argv[i];
    auto next = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
    if (s == "--case" && i + 1 < argc)
      a.only = argv[++i];
    else if (s == "--rounds")
      a.rounds = std::max(1, next());
    else if (s == "--frames")
      a.frames = std::max(10, next());
    else if (s == "--warmup")
      a.warmup = std::max(0, next());
    else if (s == "--scene")
      a.scene = next();
    else if (s == "--smaps")
      a.smaps = true;
    else if (s == "--paced")
      a.paced = true;
    else {
      std::fprintf(stderr,
                   "usage: bench_frontend_render [--rounds R] [--frames N] [--warmup W] "
                   "[--scene I] [--smaps] [--paced]\n");
      return 2;
    }
  }
  setenv("LP_NUM_THREADS", "2", 0);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    // No display here: try once more inside a virtual one.
    if (!std::getenv("BALLCHAIN_BENCH_XVFB") &&
        std::system("command -v xvfb-run >/dev/null 2>&1") == 0) {
      setenv("BALLCHAIN_BENCH_XVFB", "1", 1);
      std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                 const_cast<char*>("-s"),
                                 const_cast<char*>("-screen 0 1280x1024x24")};
      for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
      args.push_back(nullptr);
      execvp("xvfb-run", args.data());
    }
    std::fprintf(stderr, "bench_frontend_render: no display (%s); run it under xvfb-run\n",
                 SDL_GetError());
    return 1;
  }
  int code = 0;
  if (a.only == "game")
    code = runGame(a);
  else if (a.only == "bare")
    code = runBare(a);
  else if (!a.only.empty())
    code = 2;
  else {
    SDL_Quit();  // the cases open their own windows, each in its own process
    return runAll(a, fs::read_symlink("/proc/self/exe").c_str());
  }
  SDL_Quit();
  return code;
}
