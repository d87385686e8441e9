#include "frontend/ui.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "frontend/ad_overlay.h"
#include "frontend/fonts.h"

namespace bc::frontend {
namespace {

// Latin with the Turkish letters (ı, ş, ğ, İ), punctuation, arrows and a few symbols for buttons.
const ImWchar kGlyphs[] = {0x0020, 0x017F, 0x2010, 0x205E, 0x2190, 0x21FF,
                           0x25A0, 0x25FF, 0x2600, 0x26FF, 0};

ImU32 toU32(const Color& c, float alphaScale = 1) {
  auto b = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a * alphaScale));
}

Color shade(const Color& c, float k) {  // k > 0 lighter, k < 0 darker
  if (k >= 0) return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
  return {c.r * (1 + k), c.g * (1 + k), c.b * (1 + k), c.a};
}

Color greyed(const Color& c) {
  float y = 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  float g = 0.35f + y * 0.3f;
  return {g, g, g, c.a * 0.55f};
}

float luminance(const Color& c) {
  return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

bool contains(const UiRect& r, float x, float y) {
  return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
}

// Text centred in `r`, wrapped to its width, with a soft drop shadow for contrast.
void centredText(ImDrawList* dl, ImFont* font, float size, const UiRect& r, const std::string& text,
                 ImU32 colour, bool shadow) {
  if (text.empty()) return;
  float wrap = r.w > 0 ? r.w : 0.0f;
  ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size());
  ImVec2 pos = r.w > 0 || r.h > 0 ? ImVec2(r.x + (r.w - ts.x) * 0.5f, r.y + (r.h - ts.y) * 0.5f)
                                  : ImVec2(r.x, r.y);
  if (shadow) {
    float o = std::max(1.0f, size * 0.05f);
    dl->AddText(font, size, ImVec2(pos.x + o, pos.y + o), IM_COL32(0, 0, 0, 90), text.c_str(),
                text.c_str() + text.size(), wrap);
  }
  dl->AddText(font, size, pos, colour, text.c_str(), text.c_str() + text.size(), wrap);
}

}  // namespace

Ui::~Ui() {
  if (!ready_) return;
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
}

bool Ui::init(SDL_Window* window, void* glContext, std::string& error) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the layout comes from the scene, nothing to remember
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGuiStyle& st = ImGui::GetStyle();
  st.WindowPadding = ImVec2(0, 0);
  st.WindowBorderSize = 0;
  if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) ||
      !ImGui_ImplOpenGL3_Init("#version 330 core")) {
    error = "the user interface cannot start on this GL context";
    ImGui::DestroyContext();
    return false;
  }
  ready_ = true;
  fontFile_ = findUiFont();
  return true;
}

void Ui::bakeFont(float pixels) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  ImFontConfig cfg;
  cfg.OversampleH = 2;
  cfg.OversampleV = 1;
  cfg.PixelSnapH = false;
  ImFont* font = nullptr;
  if (!fontFile_.empty())
    font = io.Fonts->AddFontFromFileTTF(fontFile_.c_str(), pixels, &cfg, kGlyphs);
  if (!font) {
    ImFontConfig def;
    def.SizePixels = std::max(13.0f, std::round(pixels / 13.0f) * 13.0f);
    io.Fonts->AddFontDefault(&def);
  }
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  ImGui_ImplOpenGL3_CreateFontsTexture();
  fontPixels_ = pixels;
}

void Ui::processEvent(const SDL_Event& e) {
  if (!ready_) return;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      return;  // the pointer reaches the interface through the router only
    default:
      ImGui_ImplSDL2_ProcessEvent(&e);
  }
}

const Object* Ui::buttonAt(const Scene& scene, const PointerMap& map, float x, float y) {
  const Object* hit = nullptr;
  for (auto& o : scene.objects())
    if (o->button && o->activeInHierarchy() && contains(map.uiToDrawable(o->button->rect), x, y))
      hit = o.get();  // later objects are drawn on top
  return hit;
}

int Ui::frame(Game& game, const PointerMap& map, int drawableW, int drawableH,
              const PointerFrame& p) {
  if (!ready_) return 0;
  float s = map.uiScale();
  // The font is baked for the view's scale; a resize by more than a step bakes it again.
  float want = std::clamp(std::round(128.0f * s / 8.0f) * 8.0f, 24.0f, 192.0f);
  if (want != fontPixels_) bakeFont(want);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // Work in drawable pixels: what is drawn is what is hit, on HiDPI too.
  io.DisplaySize = ImVec2(static_cast<float>(drawableW), static_cast<float>(drawableH));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.MousePos = p.hovering ? ImVec2(p.x, p.y) : ImVec2(-FLT_MAX, -FLT_MAX);
  for (bool& d : io.MouseDown) d = false;
  io.MouseDown[0] = p.uiHeld;
  io.MouseWheel = 0;
  io.MouseDrawCursor = false;
  ImGui::NewFrame();

  int presses = 0;
  Scene* scene = game.scene();
  bool covered = overlay_ && overlay_->up();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##hud", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = ImGui::GetFont();
  const Viewport& v = map.view;
  dl->PushClipRect(ImVec2(float(v.x), float(v.y)), ImVec2(float(v.x + v.w), float(v.y + v.h)),
                   false);
  if (scene) {
    for (auto& up : scene->objects()) {
      Object& o = *up;
      if (!(o.panel || o.label || o.button) || !o.activeInHierarchy()) continue;
      if (o.panel) {
        UiRect r = map.uiToDrawable(o.panel->rect);
        dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), toU32(o.panel->color),
                          28.0f * s);
      }
      if (o.button) {
        const Button& b = *o.button;
        UiRect r = map.uiToDrawable(b.rect);
        if (r.w < 1 || r.h < 1) continue;
        ImGui::PushID(static_cast<int>(o.id()));
        ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
        ImGui::BeginDisabled(!b.interactable);
        bool pressed = ImGui::InvisibleButton("##button", ImVec2(r.w, r.h));
        bool hovered = ImGui::IsItemHovered(), held = ImGui::IsItemActive();
        ImGui::EndDisabled();
        ImGui::PopID();
        Color c = b.color;
        if (!b.interactable)
          c = greyed(c);
        else if (held)
          c = shade(c, -0.18f);
        else if (hovered)
          c = shade(c, 0.12f);
        float round = std::min(r.h * 0.5f, 36.0f * s);
        float lift = b.interactable && !held ? std::max(1.0f, 6.0f * s) : 0.0f;
        dl->AddRectFilled(ImVec2(r.x, r.y + lift), ImVec2(r.x + r.w, r.y + r.h + lift),
                          toU32(shade(c, -0.35f), 0.9f), round);
        dl->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.x + r.w, r.y + r.h), toU32(c), round);
        // Text as large as the button allows, shrunk to fit its width.
        float size = std::min(r.h * 0.46f, 84.0f * s);
        if (!b.text.empty()) {
          float w = font->CalcTextSizeA(size, FLT_MAX, 0, b.text.c_str()).x;
          if (w > r.w * 0.88f) size *= r.w * 0.88f / w;
        }
        Color tc = luminance(b.color) > 0.65f ? Color{0.1f, 0.1f, 0.12f, 1} : Color{1, 1, 1, 1};
        if (!b.interactable) tc.a = 0.6f;
        UiRect tr = r;
        tr.w = 0;  // single line, centred by hand below
        ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, b.text.c_str());
        tr.x = r.x + (r.w - ts.x) * 0.5f;
        tr.y = r.y + (r.h - ts.y) * 0.5f;
        tr.h = 0;
        centredText(dl, font, size, tr, b.text, toU32(tc), b.interactable);
        if (pressed && b.interactable && !covered) {
          game.click(o);
          ++presses;
        }
      }
      if (o.label) {
        const Label& l = *o.label;
        centredText(dl, font, std::max(1.0f, l.size * s), map.uiToDrawable(l.rect), l.text,
                    toU32(l.color), true);
      }
    }
  }
  dl->PopClipRect();
  ImGui::End();
  if (overlay_ && overlay_->draw(map, drawableW, drawableH)) ++presses;
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  return presses;
}

}  // namespace bc::frontend
