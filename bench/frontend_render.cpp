// Renderer CPU time per frame for a 20-ball level with its interface, against a bare GL loop that
// issues the same draws (same programs, buffers and uniforms, recorded from the renderer's frame)
// in the same process. Both end each frame with glFinish, so both pay the same driver and GPU
// work; the ratio is what walking the scene, building trails, lines, clouds and the interface
// costs on top. Target: at most 1.3x.
//
// Needs a display; without one it runs itself again under xvfb-run (Mesa's software GL).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/classes.h"
#include "core/roster.h"
#include "engine/game.h"
#include "engine/registry.h"
#include "engine/scene_file.h"
#include "frontend/gl.h"
#include "frontend/renderer.h"
#include "frontend/ui.h"
#include "frontend/window.h"

namespace {

using namespace bc;
using namespace bc::frontend;

constexpr int kWidth = 540, kHeight = 960;

std::string levelScene() {
  std::string s = R"({ "objects": [
    { "name": "camera", "position": [0, 7, -16], "rotation": [14, 0, 0], "camera": { "fov": 60 } },
    { "name": "ground", "tag": "yer", "position": [0, -0.25, 8], "scale": [24, 0.5, 30],
      "shape": { "box": {} }, "render": { "color": "#6b8f4e" } },
    { "name": "goal", "position": [0, 0.01, 14], "shape": { "plane": { "size": [6, 0, 6] } },
      "render": { "color": "#f4d35e" } },
    { "name": "post", "position": [-5, 1.5, 9], "shape": { "capsule": { "radius": 0.4, "height": 3 } },
      "render": { "color": "#6d597a" } },
    { "name": "aim", "line": { "points": [[0, 1, 0], [2, 5, 8]], "visible": true, "width": 0.1 } },
    { "name": "hud", "panel": { "rect": [40, 40, 1000, 200] } },
    { "name": "count", "label": { "text": "3 / 20", "rect": [60, 60, 400, 160], "size": 72 } },
    { "name": "levelname", "label": { "text": "Seviye 12", "rect": [560, 60, 460, 160], "size": 60 } },
    { "name": "again", "button": { "text": "Tekrar", "rect": [90, 1640, 420, 180] } },
    { "name": "next", "button": { "text": "Sonraki", "rect": [570, 1640, 420, 180] } },
    { "name": "menu", "button": { "text": "Menü", "rect": [330, 1420, 420, 160], "interactable": false } })";
  for (int b = 0; b < 5; ++b) {
    char buf[400];
    std::snprintf(
        buf, sizeof buf,
        R"(, { "name": "board%d", "position": [%d, %g, %d], "rotation": [0, 0, %d], "scale": [4, 0.3, 3],
                      "shape": { "box": {} }, "render": { "color": "#c8894a" } })",
        b, -8 + 4 * b, 2.0 + b * 0.8, 4 + b, b % 2 ? 18 : -18);
    s += buf;
  }
  const char* colours[] = {"#e23b3b", "#3b6be2", "#e2c93b", "#3be27a", "#b03be2"};
  for (int k = 1; k <= core::kMaxBalls; ++k) {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  R"(, { "name": "%s", "tag": "toplar", "position": [%g, %g, %g],
                      "shape": { "sphere": { "radius": 0.4 } }, "body": { "mass": 1 },
                      "render": { "color": "%s" }, "trail": { "time": 0.5, "width": 0.3 } })",
                  std::string(core::ballName(k)).c_str(), -8 + (k % 5) * 4.0 + 0.3, 8.0 + k * 0.6,
                  4.0 + (k % 5), colours[k % 5]);
    s += buf;
  }
  return s + "] }";
}

struct UiCopy {
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;
  struct Cmd {
    ImVec4 clip;
    unsigned texture;
    unsigned count, firstIndex, firstVertex;
  };
  std::vector<Cmd> cmds;
  ImVec2 displayPos, displaySize;
};

// The GL work of one rendered frame, issued with no scene in sight.
class BareLoop {
 public:
  bool init(const FrameRecord& f, const ImDrawData& ui) {
    const char* vs = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() { vUv = aUv; vColor = aColor; gl_Position = uProj * vec4(aPos, 0.0, 1.0); })";
    const char* fs = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTex, vUv); })";
    uiProgram_ = link(vs, fs);
    if (!uiProgram_) return false;
    uiProj_ = glGetUniformLocation(uiProgram_, "uProj");
    glGenVertexArrays(1, &uiVao_);
    glGenBuffers(1, &uiVbo_);
    glGenBuffers(1, &uiEbo_);
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiEbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          (void*)offsetof(ImDrawVert, pos));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          (void*)offsetof(ImDrawVert, uv));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          (void*)offsetof(ImDrawVert, col));
    glBindVertexArray(0);

    f_ = f;
    auto loc = [](unsigned p, const char* n) { return glGetUniformLocation(p, n); };
    lit_ = {loc(f.litProgram, "uModel"),
            loc(f.litProgram, "uViewProj"),
            loc(f.litProgram, "uLightViewProj"),
            loc(f.litProgram, "uNormalMat"),
            loc(f.litProgram, "uNormalOffset"),
            loc(f.litProgram, "uColor"),
            loc(f.litProgram, "uLightDir"),
            loc(f.litProgram, "uEye"),
            loc(f.litProgram, "uSky"),
            loc(f.litProgram, "uHorizon"),
            loc(f.litProgram, "uShadow"),
            loc(f.litProgram, "uTexel"),
            loc(f.litProgram, "uFog")};
    shadowMvp_ = loc(f.shadowProgram, "uLightMvp");
    unlitVp_ = loc(f.unlitProgram, "uViewProj");
    cloudVp_ = loc(f.cloudProgram, "uViewProj");
    sky_ = {loc(f.skyProgram, "uRight"),   loc(f.skyProgram, "uUp"),  loc(f.skyProgram, "uForward"),
            loc(f.skyProgram, "uTan"),     loc(f.skyProgram, "uSky"), loc(f.skyProgram, "uHorizon"),
            loc(f.skyProgram, "uLightDir")};
    right_ = f.camera.rotation.rotate({1, 0, 0});
    up_ = f.camera.rotation.rotate({0, 1, 0});
    fwd_ = f.camera.rotation.rotate({0, 0, 1});
    tanY_ = std::tan(f.camera.fovY * kDegToRad * 0.5f);
    tanX_ = tanY_ * f.camera.aspect;
    const Color& bg = f.background;
    skyRgb_ = {bg.r, bg.g, bg.b};
    horizon_ = {bg.r + (1 - bg.r) * 0.45f, bg.g + (1 - bg.g) * 0.45f, bg.b + (1 - bg.b) * 0.45f};
    // The light's matrices of every draw, worked out once.
    for (auto* list : {&f_.opaque, &f_.transparent})
      for (const LitDraw& d : *list) lightMvp_.push_back(f_.lightViewProjection * d.model);

    ui_.displayPos = ui.DisplayPos;
    ui_.displaySize = ui.DisplaySize;
    for (int n = 0; n < ui.CmdListsCount; ++n) {
      const ImDrawList* l = ui.CmdLists[n];
      auto vBase = static_cast<unsigned>(ui_.vertices.size());
      auto iBase = static_cast<unsigned>(ui_.indices.size());
      ui_.vertices.insert(ui_.vertices.end(), l->VtxBuffer.begin(), l->VtxBuffer.end());
      ui_.indices.insert(ui_.indices.end(), l->IdxBuffer.begin(), l->IdxBuffer.end());
      for (const ImDrawCmd& c : l->CmdBuffer)
        if (!c.UserCallback)
          ui_.cmds.push_back({c.ClipRect,
                              static_cast<unsigned>(reinterpret_cast<intptr_t>(c.TextureId)),
                              c.ElemCount, iBase + c.IdxOffset, vBase + c.VtxOffset});
    }
    return true;
  }

  void frame() {
    const FrameRecord& f = f_;
    glBindFramebuffer(GL_FRAMEBUFFER, f.shadowFbo);
    glViewport(0, 0, f.shadowSize, f.shadowSize);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(f.shadowProgram);
    std::size_t k = 0;
    for (auto* list : {&f.opaque, &f.transparent})
      for (const LitDraw& d : *list) {
        const Mat4& m = lightMvp_[k++];
        if (!d.castsShadow) continue;
        glUniformMatrix4fv(shadowMvp_, 1, GL_FALSE, m.data());
        glBindVertexArray(d.vao);
        glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
      }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glViewport(0, 0, f.drawableWidth, f.drawableHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    int glY = f.drawableHeight - f.view.y - f.view.h;
    glViewport(f.view.x, glY, f.view.w, f.view.h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(f.view.x, glY, f.view.w, f.view.h);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glUseProgram(f.skyProgram);
    glUniform3f(sky_[0], right_.x, right_.y, right_.z);
    glUniform3f(sky_[1], up_.x, up_.y, up_.z);
    glUniform3f(sky_[2], fwd_.x, fwd_.y, fwd_.z);
    glUniform2f(sky_[3], tanX_, tanY_);
    glUniform3f(sky_[4], skyRgb_.x, skyRgb_.y, skyRgb_.z);
    glUniform3f(sky_[5], horizon_.x, horizon_.y, horizon_.z);
    glUniform3f(sky_[6], f.lightDirection.x, f.lightDirection.y, f.lightDirection.z);
    glBindVertexArray(f.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(f.cloudProgram);
    glUniformMatrix4fv(cloudVp_, 1, GL_FALSE, f.camera.viewProjection.data());
    glBindVertexArray(f.cloudVao);
    glBindBuffer(GL_ARRAY_BUFFER, f.cloudVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(f.cloudVertices.size() * sizeof(float)),
                 f.cloudVertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, int(f.cloudVertices.size() / 6));
    glDisable(GL_BLEND);

    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glUseProgram(f.litProgram);
    glUniformMatrix4fv(lit_[1], 1, GL_FALSE, f.camera.viewProjection.data());
    glUniformMatrix4fv(lit_[2], 1, GL_FALSE, f.lightViewProjection.data());
    glUniform1f(lit_[4], 2.0f * 60.0f / f.shadowSize * 1.5f);
    glUniform3f(lit_[6], f.lightDirection.x, f.lightDirection.y, f.lightDirection.z);
    glUniform3f(lit_[7], f.camera.eye.x, f.camera.eye.y, f.camera.eye.z);
    glUniform3f(lit_[8], skyRgb_.x, skyRgb_.y, skyRgb_.z);
    glUniform3f(lit_[9], horizon_.x, horizon_.y, horizon_.z);
    glUniform1f(lit_[11], 1.0f / f.shadowSize);
    glUniform2f(lit_[12], 80, 400);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, f.shadowTexture);
    glUniform1i(lit_[10], 0);
    for (auto* list : {&f.opaque, &f.transparent})
      for (const LitDraw& d : *list) {
        glUniformMatrix4fv(lit_[0], 1, GL_FALSE, d.model.data());
        glUniformMatrix3fv(lit_[3], 1, GL_FALSE, d.normal.data());
        glUniform4f(lit_[5], d.color.r, d.color.g, d.color.b, d.color.a);
        glBindVertexArray(d.vao);
        glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
      }
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(f.unlitProgram);
    glUniformMatrix4fv(unlitVp_, 1, GL_FALSE, f.camera.viewProjection.data());
    glBindVertexArray(f.unlitVao);
    glBindBuffer(GL_ARRAY_BUFFER, f.unlitVbo);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(f.unlitVertices.size() * sizeof(float)),
                 f.unlitVertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, int(f.unlitVertices.size() / 7));
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glViewport(0, 0, f.drawableWidth, f.drawableHeight);

    // The interface: the same vertices, indices and scissored draws the UI produced.
    glUseProgram(uiProgram_);
    float L = ui_.displayPos.x, R = L + ui_.displaySize.x, T = ui_.displayPos.y,
          B = T + ui_.displaySize.y;
    Mat4 proj = Mat4::ortho(L, R, B, T, -1, 1);
    glUniformMatrix4fv(uiProj_, 1, GL_FALSE, proj.data());
    glBindVertexArray(uiVao_);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(ui_.vertices.size() * sizeof(ImDrawVert)),
                 ui_.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiEbo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ui_.indices.size() * sizeof(ImDrawIdx)),
                 ui_.indices.data(), GL_STREAM_DRAW);
    glEnable(GL_SCISSOR_TEST);
    for (const auto& c : ui_.cmds) {
      glScissor(int(c.clip.x), int(f.drawableHeight - c.clip.w), int(c.clip.z - c.clip.x),
                int(c.clip.w - c.clip.y));
      glBindTexture(GL_TEXTURE_2D, c.texture);
      glDrawElementsBaseVertex(
          GL_TRIANGLES, int(c.count), sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
          (void*)(std::uintptr_t(c.firstIndex) * sizeof(ImDrawIdx)), int(c.firstVertex));
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
  }

 private:
  static unsigned link(const char* vs, const char* fs) {
    auto sh = [](unsigned kind, const char* src) {
      unsigned s = glCreateShader(kind);
      glShaderSource(s, 1, &src, nullptr);
      glCompileShader(s);
      return s;
    };
    unsigned p = glCreateProgram(), v = sh(GL_VERTEX_SHADER, vs), f = sh(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    int ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok ? p : 0;
  }

  FrameRecord f_;
  Vec3 right_, up_, fwd_, skyRgb_, horizon_;
  float tanX_ = 0, tanY_ = 0;
  std::vector<Mat4> lightMvp_;
  std::vector<int> lit_, sky_;
  int shadowMvp_ = -1, unlitVp_ = -1, cloudVp_ = -1, uiProj_ = -1;
  unsigned uiProgram_ = 0, uiVao_ = 0, uiVbo_ = 0, uiEbo_ = 0;
  UiCopy ui_;
};

struct Fixture {
  Registry registry;
  std::unique_ptr<Game> game;
  Window window;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<Ui> ui;
  PointerMap map;
  int drawW = 0, drawH = 0;
  BareLoop bare;
  std::string error;

  bool open() {
    registerAllClasses(registry);
    game = std::make_unique<Game>(registry);
    auto load = parseScene(registry, levelScene(), "bench level", "");
    if (!load.ok() || !game->loadSceneDesc(*load.scene, 1)) {
      error = "bench scene: " + load.errors();
      return false;
    }
    WindowOptions wo;
    wo.width = kWidth;
    wo.height = kHeight;
    if (!window.open(wo, error)) return false;
    window.setSwapInterval(0);
    renderer = std::make_unique<Renderer>();
    renderer->setShadowCache(false);  // the bare loop draws the shadow map every frame too
    ui = std::make_unique<Ui>();
    if (!renderer->init(error) || !ui->init(window.sdl(), window.context(), error)) return false;
    window.drawableSize(drawW, drawH);
    map = PointerMap::make(kWidth, kHeight, drawW, drawH);
    // Let the balls fall onto the boards so that trails are out; then hold the scene still.
    for (int i = 0; i < 50; ++i) {
      game->frame(1.0 / 60);
      renderFrame();
    }
    renderFrame();
    if (!bare.init(renderer->lastFrame(), *ImGui::GetDrawData())) {
      error = "bare loop shaders";
      return false;
    }
    return true;
  }
  void renderFrame() {
    renderer->render(game->scene(), game->time().time, game->time().realTime, map.view, drawW,
                     drawH);
    ui->frame(*game, map, drawW, drawH, PointerFrame{});
  }
  ~Fixture() {
    ui.reset();
    renderer.reset();
  }
};

Fixture* fixture = nullptr;

void BM_RendererFrame(benchmark::State& state) {
  for (auto _ : state) {
    fixture->renderFrame();
    glFinish();
  }
  state.counters["draws"] = double(fixture->renderer->lastFrame().opaque.size());
}
BENCHMARK(BM_RendererFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_BareGlSameDraws(benchmark::State& state) {
  for (auto _ : state) {
    fixture->bare.frame();
    glFinish();
  }
}
BENCHMARK(BM_BareGlSameDraws)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      cpu_[r.run_name.function_name] = r.GetAdjustedCPUTime();
      real_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto a = cpu_.find("BM_RendererFrame"), b = cpu_.find("BM_BareGlSameDraws");
    if (a == cpu_.end() || b == cpu_.end() || b->second <= 0) return;
    std::printf(
        "renderer / bare GL, CPU time per frame: %.3fx (target at most 1.3x); real time %.3fx\n",
        a->second / b->second, real_["BM_RendererFrame"] / real_["BM_BareGlSameDraws"]);
  }

 private:
  std::map<std::string, double> cpu_, real_;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("LP_NUM_THREADS", "1", 0);  // as the game runs software GL
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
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
  {
    Fixture f;
    if (!f.open()) {
      std::fprintf(stderr, "bench_frontend_render: %s\n", f.error.c_str());
      code = 1;
    } else {
      fixture = &f;
      benchmark::Initialize(&argc, argv);
      RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      benchmark::Shutdown();
      fixture = nullptr;
    }
  }
  SDL_Quit();
  return code;
}
