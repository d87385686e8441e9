// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/renderer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/object.h"
#include "engine/scene.h"
#include "frontend/gl.h"
#include "frontend/mesh.h"

namespace bc::frontend {
namespace {

// The per-vertex sky's grid: rows enough for the horizon's band, columns for the sun's glow.
constexpr int kSkyColumns = 6, kSkyRows = 24;
constexpr float kShadowReach = 60.0f;  // largest half-extent the shadow map covers, world units
constexpr float kFogStart = 80.0f, kFogEnd = 400.0f;

// What both stages of the lit shapes share: the scene's light. Per pixel, the fragments light
// themselves with the sun's highlight and a rim; per vertex, the corners are lit and the
// fragments only add the sun where the shadow map lets it through.
const char* kLight = R"(
uniform vec4 uColor;
uniform vec3 uLightDir;
uniform vec3 uEye;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec2 uFog;
// Sky light from above, a darker bounce from below: reads as soft occlusion on the undersides.
vec3 ambientLight(vec3 n) {
  return uColor.rgb * mix(uHorizon * 0.35, uSky * 0.75 + 0.12, n.y * 0.5 + 0.5) * 0.62;
}
vec3 sunLight(vec3 n) {
  return uColor.rgb * vec3(1.0, 0.97, 0.9) * (max(dot(n, normalize(uLightDir)), 0.0) * 0.78);
}
float fogOf(vec3 world) {
  return smoothstep(uFog.x, uFog.y, length(uEye - world)) * 0.85;
}
)";

const char* kLitVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform mat3 uNormalMat;
uniform float uNormalOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vLight;
out vec3 vAmbient;
out vec3 vSun;
out float vFog;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = normalize(uNormalMat * aNormal);
  // Looking the shadow up a little off the surface keeps lit faces free of acne.
  vLight = uLightViewProj * vec4(w.xyz + vNormal * uNormalOffset, 1.0);
#if !PER_PIXEL_LIGHT
  vAmbient = ambientLight(vNormal);
  vSun = sunLight(vNormal);
  vFog = fogOf(w.xyz);
#endif
  gl_Position = uViewProj * w;
}
)";

const char* kLitFs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vLight;
in vec3 vAmbient;
in vec3 vSun;
in float vFog;
uniform sampler2DShadow uShadow;
uniform float uTexel;
out vec4 fragColor;
float lit() {
#if SHADOWS
  vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
  float z = p.z - 0.0015;
  float s = texture(uShadow, vec3(p.xy + vec2(-0.75, -0.75) * uTexel, z));
  s += texture(uShadow, vec3(p.xy + vec2(0.75, -0.75) * uTexel, z));
  s += texture(uShadow, vec3(p.xy + vec2(-0.75, 0.75) * uTexel, z));
  s += texture(uShadow, vec3(p.xy + vec2(0.75, 0.75) * uTexel, z));
  return s * 0.25;
#else
  return 1.0;
#endif
}
void main() {
#if PER_PIXEL_LIGHT
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  float shade = lit();
  vec3 c = ambientLight(n) + sunLight(n) * shade;
  vec3 l = normalize(uLightDir);
  vec3 v = normalize(uEye - vWorld);
  vec3 h = normalize(l + v);
  float specular = pow(max(dot(n, h), 0.0), 48.0) * 0.28 * max(dot(n, l), 0.0) * shade;
  float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.12;
  c = mix(c + specular + rim * uSky, uHorizon, fogOf(vWorld));
#else
  vec3 c = mix(vAmbient + vSun * lit(), uHorizon, vFog);
#endif
  fragColor = vec4(c, uColor.a);
}
)";

const char* kShadowVs = R"(layout(location = 0) in vec3 aPos;
uniform mat4 uLightMvp;
void main() { gl_Position = uLightMvp * vec4(aPos, 1.0); }
)";

const char* kShadowFs = R"(void main() {}
)";

const char* kUnlitVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() { vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";

const char* kUnlitFs = R"(in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// The sky's colour in a direction; the sun's disc only where it is worked out for every pixel.
const char* kSkyColour = R"(
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uForward;
uniform vec2 uTan;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uLightDir;
vec3 skyColour(vec2 ndc, bool disc) {
  vec3 d = normalize(uForward + uRight * ndc.x * uTan.x + uUp * ndc.y * uTan.y);
  float e = d.y;
  vec3 zenith = uSky * vec3(0.72, 0.82, 0.95);
  vec3 c = mix(uHorizon, zenith, smoothstep(0.0, 0.55, e));
  c = mix(c, uHorizon * 0.82, smoothstep(0.0, -0.35, e));
  float s = max(dot(d, normalize(uLightDir)), 0.0);
  c += vec3(1.0, 0.95, 0.8) * ((disc ? pow(s, 400.0) * 0.7 : 0.0) + pow(s, 12.0) * 0.12);
  return c;
}
)";

// Per pixel: a full-view triangle whose fragments work out the direction they look in. Per
// vertex: a grid over the view, coloured at its corners, which the rasteriser only blends.
const char* kSkyVs = R"(
out vec2 vNdc;
out vec3 vColour;
void main() {
  vec2 p;
#if SKY_PER_PIXEL
  p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
#else
  const int kCorner[6] = int[6](0, 1, 3, 0, 3, 2);
  int cell = gl_VertexID / 6, corner = kCorner[gl_VertexID % 6];
  int column = cell % SKY_COLUMNS + corner % 2, row = cell / SKY_COLUMNS + corner / 2;
  p = vec2(float(column) / float(SKY_COLUMNS), float(row) / float(SKY_ROWS)) * 2.0 - 1.0;
  vColour = skyColour(p, false);
#endif
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFs = R"(
in vec2 vNdc;
in vec3 vColour;
out vec4 fragColor;
void main() {
#if SKY_PER_PIXEL
  fragColor = vec4(skyColour(vNdc, true), 1.0);
#else
  fragColor = vec4(vColour, 1.0);
#endif
}
)";

const char* kCloudVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aPuff;  // u, v in -1..1, alpha
uniform mat4 uViewProj;
out vec3 vPuff;
void main() { vPuff = aPuff; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";

const char* kCloudFs = R"(in vec3 vPuff;
out vec4 fragColor;
void main() {
  float r = dot(vPuff.xy, vPuff.xy);
  float a = smoothstep(1.0, 0.35, r) * vPuff.z;
  vec3 c = mix(vec3(0.80, 0.84, 0.91), vec3(1.0), clamp(vPuff.y * 0.6 + 0.65, 0.0, 1.0));
  fragColor = vec4(c, a);
}
)";

// Whether a shader compiled or a program linked; if not, its log goes to `error` and it is deleted.
template <class GetIv, class GetLog, class Delete>
bool built(unsigned id, unsigned status, GetIv getIv, GetLog getLog, Delete del, const char* what,
           std::string& error) {
  int ok = 0;
  getIv(id, status, &ok);
  if (ok) return true;
  char log[2048];
  getLog(id, sizeof log, nullptr, log);
  error = std::string(what) + log;
  del(id);
  return false;
}

// A shader from its pieces, in order (the version and defines first).
unsigned compile(unsigned kind, std::initializer_list<const char*> pieces, std::string& error) {
  unsigned s = glCreateShader(kind);
  std::vector<const char*> texts(pieces);
  glShaderSource(s, static_cast<int>(texts.size()), texts.data(), nullptr);
  glCompileShader(s);
  return built(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, glDeleteShader,
               "shader does not compile: ", error)
             ? s
             : 0;
}

// `head` is the version line and the defines both stages see; `shared` (may be empty) comes
// next in each.
unsigned program(const std::string& head, const char* shared, const char* vs, const char* fs,
                 std::string& error) {
  unsigned v = compile(GL_VERTEX_SHADER, {head.c_str(), shared, vs}, error);
  if (!v) return 0;
  unsigned f = compile(GL_FRAGMENT_SHADER, {head.c_str(), shared, fs}, error);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  unsigned p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  return built(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram,
               "shaders do not link: ", error)
             ? p
             : 0;
}

// The shaders' version line and what they are built for.
std::string shaderHead(const Shading& s) {
  std::string h = "#version 330 core\n";
  auto define = [&](const char* name, int value) {
    h += std::string("#define ") + name + " " + std::to_string(value) + "\n";
  };
  define("SHADOWS", s.shadowSize > 0);
  define("PER_PIXEL_LIGHT", s.perPixelLight);
  define("SKY_PER_PIXEL", s.skyPerPixel);
  define("SKY_COLUMNS", kSkyColumns);
  define("SKY_ROWS", kSkyRows);
  return h;
}

Vec3 rgb(const Color& c) {
  return {c.r, c.g, c.b};
}

// Sky colours from the camera's background: a brighter, paler horizon under it.
Vec3 horizonOf(const Color& bg) {
  return {bg.r + (1 - bg.r) * 0.45f, bg.g + (1 - bg.g) * 0.45f, bg.b + (1 - bg.b) * 0.45f};
}

// Deterministic 0..1 noise for cloud placement.
float hash01(unsigned n) {
  n = (n << 13) ^ n;
  n = n * (n * n * 15731u + 789221u) + 1376312589u;
  return static_cast<float>(n & 0x7fffffffu) / static_cast<float>(0x7fffffff);
}

void pushRibbonQuad(std::vector<float>& out, Vec3 a0, Vec3 a1, Vec3 b0, Vec3 b1, const Color& ca,
                    const Color& cb) {
  auto v = [&](Vec3 p, const Color& c) {
    out.insert(out.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a});
  };
  v(a0, ca), v(a1, ca), v(b1, cb);
  v(a0, ca), v(b1, cb), v(b0, cb);
}

// Streams this frame's vertices into a buffer and leaves its vertex array bound for the draw.
void streamVertices(GLuint vao, GLuint vbo, const std::vector<float>& vertices) {
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
               vertices.data(), GL_STREAM_DRAW);
}

}  // namespace

struct Renderer::Locations {
  int model, viewProj, lightViewProj, normalMat, normalOffset, color, lightDir, eye, sky, horizon,
      shadow, texel, fog;
  int shadowMvp;
  int unlitViewProj;
  int skyRight, skyUp, skyForward, skyTan, skySky, skyHorizon, skyLight;
  int cloudViewProj;
};

Renderer::Renderer() : loc_(std::make_unique<Locations>()) {}

Renderer::~Renderer() {
  if (!ready_) return;
  auto drop = [](Mesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
  };
  drop(box_), drop(sphere_), drop(plane_);
  for (auto& [k, m] : capsules_) drop(m);
  FrameRecord& f = frame_;
  for (unsigned p : {f.litProgram, f.shadowProgram, f.unlitProgram, f.skyProgram, f.cloudProgram})
    glDeleteProgram(p);
  glDeleteFramebuffers(1, &f.shadowFbo);
  glDeleteTextures(1, &f.shadowTexture);
  unsigned vaos[] = {f.emptyVao, f.unlitVao, f.cloudVao};
  glDeleteVertexArrays(3, vaos);
  unsigned vbos[] = {f.unlitVbo, f.cloudVbo};
  glDeleteBuffers(2, vbos);
}

bool Renderer::init(std::string& error, const Shading& shading) {
  FrameRecord& f = frame_;
  shading_ = shading;
  std::string head = shaderHead(shading);
  if (!(f.litProgram = program(head, kLight, kLitVs, kLitFs, error))) return false;
  if (!(f.shadowProgram = program(head, "", kShadowVs, kShadowFs, error))) return false;
  if (!(f.unlitProgram = program(head, "", kUnlitVs, kUnlitFs, error))) return false;
  if (!(f.skyProgram = program(head, kSkyColour, kSkyVs, kSkyFs, error))) return false;
  if (!(f.cloudProgram = program(head, "", kCloudVs, kCloudFs, error))) return false;

  Locations& l = *loc_;
  unsigned p = f.litProgram;
  l.model = glGetUniformLocation(p, "uModel");
  l.viewProj = glGetUniformLocation(p, "uViewProj");
  l.lightViewProj = glGetUniformLocation(p, "uLightViewProj");
  l.normalMat = glGetUniformLocation(p, "uNormalMat");
  l.normalOffset = glGetUniformLocation(p, "uNormalOffset");
  l.color = glGetUniformLocation(p, "uColor");
  l.lightDir = glGetUniformLocation(p, "uLightDir");
  l.eye = glGetUniformLocation(p, "uEye");
  l.sky = glGetUniformLocation(p, "uSky");
  l.horizon = glGetUniformLocation(p, "uHorizon");
  l.shadow = glGetUniformLocation(p, "uShadow");
  l.texel = glGetUniformLocation(p, "uTexel");
  l.fog = glGetUniformLocation(p, "uFog");
  l.shadowMvp = glGetUniformLocation(f.shadowProgram, "uLightMvp");
  l.unlitViewProj = glGetUniformLocation(f.unlitProgram, "uViewProj");
  p = f.skyProgram;
  l.skyRight = glGetUniformLocation(p, "uRight");
  l.skyUp = glGetUniformLocation(p, "uUp");
  l.skyForward = glGetUniformLocation(p, "uForward");
  l.skyTan = glGetUniformLocation(p, "uTan");
  l.skySky = glGetUniformLocation(p, "uSky");
  l.skyHorizon = glGetUniformLocation(p, "uHorizon");
  l.skyLight = glGetUniformLocation(p, "uLightDir");
  l.cloudViewProj = glGetUniformLocation(f.cloudProgram, "uViewProj");

  box_ = upload(boxMesh());
  sphere_ = upload(sphereMesh());
  plane_ = upload(planeMesh());

  // Without shadows the map is a single texel that is never drawn nor looked up.
  f.shadowSize = std::max(1, shading.shadowSize);
  glGenTextures(1, &f.shadowTexture);
  glBindTexture(GL_TEXTURE_2D, f.shadowTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, f.shadowSize, f.shadowSize, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &f.shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, f.shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, f.shadowTexture, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    error = "the shadow map framebuffer is incomplete";
    return false;
  }

  glGenVertexArrays(1, &f.emptyVao);
  glGenVertexArrays(1, &f.unlitVao);
  glGenBuffers(1, &f.unlitVbo);
  glBindVertexArray(f.unlitVao);
  glBindBuffer(GL_ARRAY_BUFFER, f.unlitVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glGenVertexArrays(1, &f.cloudVao);
  glGenBuffers(1, &f.cloudVbo);
  glBindVertexArray(f.cloudVao);
  glBindBuffer(GL_ARRAY_BUFFER, f.cloudVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  ready_ = true;
  return true;
}

Renderer::Mesh Renderer::upload(const MeshData& d) {
  Mesh m;
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ebo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(float)),
               d.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint32_t)), d.indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  m.count = static_cast<int>(d.indices.size());
  return m;
}

const Renderer::Mesh& Renderer::capsule(float radius, float height) {
  // Capsules differ in their proportions, so each size gets its mesh (in millimetres of key).
  auto key = std::make_pair(static_cast<int>(std::lround(radius * 1000)),
                            static_cast<int>(std::lround(height * 1000)));
  auto it = capsules_.find(key);
  if (it == capsules_.end()) it = capsules_.emplace(key, upload(capsuleMesh(radius, height))).first;
  return it->second;
}

void Renderer::render(const Scene* scene, double gameTime, double realTime, Viewport view,
                      int drawableW, int drawableH) {
  prepare(scene, gameTime, realTime, view, drawableW, drawableH);
  draw();
}

void Renderer::draw(unsigned framebuffer, const PixelRect* clip) {
  if (!ready_) return;
  target_ = framebuffer;
  glBindFramebuffer(GL_FRAMEBUFFER, target_);
  drawFrame(clip);
}

void Renderer::prepare(const Scene* scene, double gameTime, double realTime, Viewport view,
                       int drawableW, int drawableH) {
  if (!ready_) return;
  FrameRecord& f = frame_;
  f.view = view;
  f.drawableWidth = drawableW;
  f.drawableHeight = drawableH;
  f.time = static_cast<float>(realTime);
  f.opaque.clear();
  f.transparent.clear();
  f.unlitVertices.clear();
  markers_.clear();
  f.cloudVertices.clear();
  haveBounds_ = false;

  trails_.update(scene, gameTime);
  float aspect = view.h > 0 ? static_cast<float>(view.w) / view.h : 9.0f / 16.0f;
  const Object* cam = scene ? scene->mainCamera() : nullptr;
  Camera fallback;
  f.camera =
      cam ? CameraView::of(*cam, aspect) : CameraView::make({0, 1, -10}, Quat{}, fallback, aspect);
  f.background = cam ? cam->camera->background : fallback.background;
  f.lightDirection = normalized(Vec3{-0.45f, 1.0f, -0.55f});
  if (scene) collect(*scene);
  f.unlitOnTopFrom = f.unlitVertices.size() / 7;
  f.unlitVertices.insert(f.unlitVertices.end(), markers_.begin(), markers_.end());
  buildClouds(static_cast<float>(realTime));
  fitShadow();
}

void Renderer::collect(const Scene& scene) {
  FrameRecord& f = frame_;
  Vec3 eye = f.camera.eye;
  auto grow = [&](const Mat4& m) {
    for (int k = 0; k < 8; ++k) {
      auto c = m.apply(k & 1 ? 0.5f : -0.5f, k & 2 ? 0.5f : -0.5f, k & 4 ? 0.5f : -0.5f);
      for (int a = 0; a < 3; ++a) {
        if (!haveBounds_ || c[a] < bounds_[a]) bounds_[a] = c[a];
        if (!haveBounds_ || c[a] > bounds_[a + 3]) bounds_[a + 3] = c[a];
      }
      haveBounds_ = true;
    }
  };
  Vec3 camFwd = f.camera.rotation.rotate({0, 0, 1});
  std::vector<std::pair<float, LitDraw>> sorted, opaque;

  for (auto& up : scene.objects()) {
    const Object& o = *up;
    if (!o.activeInHierarchy()) continue;
    if (o.shape && o.render && o.render->visible) {
      const Shape& s = *o.shape;
      Vec3 sc = o.lossyScale();
      Vec3 a{std::fabs(sc.x), std::fabs(sc.y), std::fabs(sc.z)};
      Vec3 p = o.position();
      Quat q = o.rotation();
      LitDraw d;
      Mat4 bound;
      switch (s.kind) {
        case ShapeKind::Box:
          d.model = Mat4::pose(p, q, mul(s.size, a));
          d.vao = box_.vao, d.count = box_.count;
          bound = d.model;
          break;
        case ShapeKind::Plane:
          d.model = Mat4::pose(p, q, {s.size.x * a.x, 1, s.size.z * a.z});
          d.vao = plane_.vao, d.count = plane_.count;
          bound = Mat4::pose(p, q, {s.size.x * a.x, 0.01f, s.size.z * a.z});
          break;
        case ShapeKind::Sphere: {
          // Drawn as it collides: the radius grows with the largest scale axis.
          float r = s.radius * std::max({a.x, a.y, a.z});
          d.model = Mat4::pose(p, q, {r, r, r});
          d.vao = sphere_.vao, d.count = sphere_.count;
          bound = Mat4::pose(p, q, {2 * r, 2 * r, 2 * r});
          break;
        }
        case ShapeKind::Capsule: {
          float r = s.radius * std::max(a.x, a.z);
          float h = std::max(s.height * a.y, 2 * r);
          const Mesh& m = capsule(r, h);
          d.model = Mat4::pose(p, q, {1, 1, 1});
          d.vao = m.vao, d.count = m.count;
          bound = Mat4::pose(p, q, {2 * r, h, 2 * r});
          break;
        }
      }
      d.normal = d.model.normalMatrix();
      d.color = o.render->material ? o.render->material->color : Color{};
      if (d.color.a <= 0.001f) continue;
      grow(bound);
      float depth = dot(p - eye, camFwd);
      if (d.color.a < 0.999f) {
        d.castsShadow = d.color.a > 0.5f;
        sorted.emplace_back(depth, d);
      } else {
        opaque.emplace_back(depth, d);
      }
    }
    if (o.line && o.line->visible) pushAimLine(*o.line);
    if (o.trail) {
      const auto& pts = trails_.points(o);
      const Trail& t = *o.trail;
      double now = pts.empty() ? 0 : pts.back().time;
      auto at = [&](std::size_t i, Vec3& left, Vec3& right, Color& c) {
        Vec3 prev = pts[i > 0 ? i - 1 : i].position,
             next = pts[i + 1 < pts.size() ? i + 1 : i].position;
        Vec3 tangent = normalized(next - prev);
        float k = std::clamp(static_cast<float>(1.0 - (now - pts[i].time) / t.time), 0.0f, 1.0f);
        Vec3 side = normalized(cross(tangent, eye - pts[i].position)) *
                    (t.width * 0.5f * (0.3f + 0.7f * k));
        left = pts[i].position - side;
        right = pts[i].position + side;
        c = t.color;
        c.a = t.color.a * k * k;
      };
      for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        Vec3 a0, a1, b0, b1;
        Color ca, cb;
        at(i, a0, a1, ca);
        at(i + 1, b0, b1, cb);
        pushRibbonQuad(f.unlitVertices, a0, a1, b0, b1, ca, cb);
      }
    }
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  for (auto& [depth, d] : sorted) f.transparent.push_back(d);
  std::stable_sort(opaque.begin(), opaque.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [depth, d] : opaque) f.opaque.push_back(d);
}

// The aiming line has to read on sky, grass and boards alike: at least a few pixels wide however
// far it reaches, its colour over a dark rim, and a ring where it ends.
void Renderer::pushAimLine(const Line& l) {
  FrameRecord& f = frame_;
  constexpr float kMinPixels = 4, kRimPixels = 2, kRingPixels = 11;
  const Color rim{0.05f, 0.06f, 0.1f, 0.6f};
  Color core = l.color;
  core.a = std::max(core.a, 0.9f);
  Vec3 eye = f.camera.eye;
  float perPixel = 2 * std::tan(f.camera.fovY * kDegToRad / 2) / std::max(1, f.view.h);
  auto pixel = [&](Vec3 p) { return (p - eye).length() * perPixel; };  // world size of a pixel
  Vec3 a = l.points[0], b = l.points[1];
  Vec3 dir = normalized(b - a);
  Vec3 across = normalized(cross(dir, eye - (a + b) * 0.5f));
  if (dir.length() == 0 || across.length() == 0) return;
  auto ribbon = [&](float extraPixels, const Color& c) {
    float wa = std::max(l.width, kMinPixels * pixel(a)) * 0.5f + extraPixels * pixel(a);
    float wb = std::max(l.width, kMinPixels * pixel(b)) * 0.5f + extraPixels * pixel(b);
    pushRibbonQuad(f.unlitVertices, a - across * wa, a + across * wa, b - across * wb,
                   b + across * wb, c, c);
  };
  ribbon(kRimPixels, rim);
  ribbon(0, core);
  // The ring faces the camera, a little in front of the surface the line ends on, and is drawn
  // over everything: the aim may end behind a wall.
  float px = pixel(b), r = kRingPixels * px;
  Vec3 centre = b + normalized(eye - b) * (2 * r);
  Vec3 right = f.camera.rotation.rotate({1, 0, 0}), up = f.camera.rotation.rotate({0, 1, 0});
  auto ring = [&](float inner, float outer, const Color& c) {
    constexpr int kSegments = 24;
    for (int i = 0; i < kSegments; ++i) {
      float t0 = 2 * kPi * i / kSegments, t1 = 2 * kPi * (i + 1) / kSegments;
      Vec3 d0 = right * std::cos(t0) + up * std::sin(t0),
           d1 = right * std::cos(t1) + up * std::sin(t1);
      pushRibbonQuad(markers_, centre + d0 * inner, centre + d0 * outer, centre + d1 * inner,
                     centre + d1 * outer, c, c);
    }
  };
  ring(r - 4.5f * px, r + 2.5f * px, rim);
  ring(r - 2.5f * px, r + 0.5f * px, core);
  ring(0, 1.8f * px, core);  // and a dot at its centre
}

void Renderer::buildClouds(float t) {
  FrameRecord& f = frame_;
  // A layer of clouds ahead of the camera, high up and far away, drifting sideways and wrapping.
  Vec3 fwd = f.camera.rotation.rotate({0, 0, 1});
  Vec3 flat = normalized(Vec3{fwd.x, 0, fwd.z});
  if (flat.length() == 0) flat = {0, 0, 1};
  Vec3 side = cross(Vec3{0, 1, 0}, flat);  // right of the flat forward, as the camera's right
  Vec3 camRight = f.camera.rotation.rotate({1, 0, 0});
  Vec3 camUp = f.camera.rotation.rotate({0, 1, 0});
  constexpr int kClouds = 9;
  constexpr float kSpan = 420.0f;
  for (int i = 0; i < kClouds; ++i) {
    float depth = 140.0f + 230.0f * hash01(i * 7 + 1);
    float height = 45.0f + 55.0f * hash01(i * 7 + 2);
    float speed = 1.5f + 2.0f * hash01(i * 7 + 3);
    float lateral = std::fmod(kSpan * hash01(i * 7 + 4) + speed * t, kSpan);
    if (lateral < 0) lateral += kSpan;
    lateral -= kSpan * 0.5f;
    float size = 14.0f + 16.0f * hash01(i * 7 + 5);
    Vec3 centre = f.camera.eye + flat * depth + side * lateral + Vec3{0, height, 0};
    int puffs = 4 + static_cast<int>(hash01(i * 7 + 6) * 3);
    for (int k = 0; k < puffs; ++k) {
      float u = (k - (puffs - 1) * 0.5f) / puffs;
      float r = size * (0.55f + 0.45f * (1.0f - std::fabs(u) * 1.6f)) *
                (0.8f + 0.4f * hash01(i * 31 + k));
      Vec3 c = centre + camRight * (u * size * 2.2f) + camUp * (r * 0.25f * hash01(i * 17 + k));
      float alpha = 0.85f;
      auto v = [&](float qx, float qy) {
        Vec3 p = c + camRight * (qx * r) + camUp * (qy * r * 0.75f);
        f.cloudVertices.insert(f.cloudVertices.end(), {p.x, p.y, p.z, qx, qy, alpha});
      };
      v(-1, -1), v(1, -1), v(1, 1);
      v(-1, -1), v(1, 1), v(-1, 1);
    }
  }
}

void Renderer::fitShadow() {
  FrameRecord& f = frame_;
  Vec3 c{0, 0, 0};
  float r = 10;
  if (haveBounds_) {
    c = {(bounds_[0] + bounds_[3]) * 0.5f, (bounds_[1] + bounds_[4]) * 0.5f,
         (bounds_[2] + bounds_[5]) * 0.5f};
    Vec3 half{bounds_[3] - c.x, bounds_[4] - c.y, bounds_[5] - c.z};
    r = std::clamp(half.length(), 1.0f, kShadowReach);
  }
  Vec3 l = f.lightDirection;
  Mat4 lightView = Mat4::view(c + l * (r * 2), Quat::lookRotation(-l));
  f.lightViewProjection = Mat4::ortho(-r, r, -r, r, 0.05f, r * 4) * lightView;
}

void Renderer::drawShadows() {
  FrameRecord& f = frame_;
  const Locations& l = *loc_;
  glBindFramebuffer(GL_FRAMEBUFFER, f.shadowFbo);
  glViewport(0, 0, f.shadowSize, f.shadowSize);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  glUseProgram(f.shadowProgram);
  auto castShadows = [&](const std::vector<LitDraw>& list) {
    for (const LitDraw& d : list) {
      if (!d.castsShadow) continue;
      Mat4 mvp = f.lightViewProjection * d.model;
      glUniformMatrix4fv(l.shadowMvp, 1, GL_FALSE, mvp.data());
      glBindVertexArray(d.vao);
      glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
    }
  };
  castShadows(f.opaque);
  castShadows(f.transparent);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glBindFramebuffer(GL_FRAMEBUFFER, target_);
}

void Renderer::drawFrame(const PixelRect* clip) {
  FrameRecord& f = frame_;
  const Locations& l = *loc_;
  Vec3 sky = rgb(f.background), horizon = horizonOf(f.background);
  float texelWorld = 2.0f * kShadowReach / f.shadowSize;

  // Shadow map: drawn again only when a caster or the light's frame moved. Menus and balls at
  // rest cost no shadow pass, which matters on software GL.
  std::vector<float> key(f.lightViewProjection.m.begin(), f.lightViewProjection.m.end());
  for (auto* list : {&f.opaque, &f.transparent})
    for (const LitDraw& d : *list)
      if (d.castsShadow) {
        key.push_back(static_cast<float>(d.vao));
        key.insert(key.end(), d.model.m.begin(), d.model.m.end());
      }
  bool shadowsMoved = !cacheShadows_ || key != shadowKey_;
  shadowKey_ = std::move(key);
  if (shadowsMoved && shading_.shadowSize > 0) drawShadows();

  // Letterbox bars, then the view.
  glViewport(0, 0, f.drawableWidth, f.drawableHeight);
  glClearColor(0, 0, 0, 1);
  if (clip) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(clip->x0, clip->y0, clip->x1 - clip->x0, clip->y1 - clip->y0);
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  int glY = f.drawableHeight - f.view.y - f.view.h;
  glViewport(f.view.x, glY, f.view.w, f.view.h);
  glEnable(GL_SCISSOR_TEST);
  PixelRect inside{f.view.x, glY, f.view.x + f.view.w, glY + f.view.h};
  if (clip) inside = inside.meet(*clip);
  glScissor(inside.x0, inside.y0, inside.x1 - inside.x0, inside.y1 - inside.y0);

  // Opaque shapes, nearest first: what they hide is never shaded.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CW);  // the view flips Z, which turns the meshes' winding around
  glUseProgram(f.litProgram);
  glUniformMatrix4fv(l.viewProj, 1, GL_FALSE, f.camera.viewProjection.data());
  glUniformMatrix4fv(l.lightViewProj, 1, GL_FALSE, f.lightViewProjection.data());
  glUniform1f(l.normalOffset, texelWorld * 1.5f);
  glUniform3f(l.lightDir, f.lightDirection.x, f.lightDirection.y, f.lightDirection.z);
  glUniform3f(l.eye, f.camera.eye.x, f.camera.eye.y, f.camera.eye.z);
  glUniform3f(l.sky, sky.x, sky.y, sky.z);
  glUniform3f(l.horizon, horizon.x, horizon.y, horizon.z);
  glUniform1f(l.texel, 1.0f / f.shadowSize);
  glUniform2f(l.fog, kFogStart, kFogEnd);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, f.shadowTexture);
  glUniform1i(l.shadow, 0);
  auto drawLit = [&](const LitDraw& d) {
    glUniformMatrix4fv(l.model, 1, GL_FALSE, d.model.data());
    glUniformMatrix3fv(l.normalMat, 1, GL_FALSE, d.normal.data());
    glUniform4f(l.color, d.color.r, d.color.g, d.color.b, d.color.a);
    glBindVertexArray(d.vao);
    glDrawElements(GL_TRIANGLES, d.count, GL_UNSIGNED_INT, nullptr);
  };
  for (const LitDraw& d : f.opaque) drawLit(d);

  // The sky lies behind everything, at the far plane, and clouds far off in it: both are drawn
  // after the opaque shapes so that only the pixels those leave are shaded.
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glUseProgram(f.skyProgram);
  Vec3 right = f.camera.rotation.rotate({1, 0, 0}), up = f.camera.rotation.rotate({0, 1, 0}),
       fwd = f.camera.rotation.rotate({0, 0, 1});
  float tanY = std::tan(f.camera.fovY * kDegToRad * 0.5f);
  glUniform3f(l.skyRight, right.x, right.y, right.z);
  glUniform3f(l.skyUp, up.x, up.y, up.z);
  glUniform3f(l.skyForward, fwd.x, fwd.y, fwd.z);
  glUniform2f(l.skyTan, tanY * f.camera.aspect, tanY);
  glUniform3f(l.skySky, sky.x, sky.y, sky.z);
  glUniform3f(l.skyHorizon, horizon.x, horizon.y, horizon.z);
  glUniform3f(l.skyLight, f.lightDirection.x, f.lightDirection.y, f.lightDirection.z);
  glBindVertexArray(f.emptyVao);
  glDrawArrays(GL_TRIANGLES, 0, shading_.skyPerPixel ? 3 : kSkyColumns * kSkyRows * 6);

  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  if (!f.cloudVertices.empty()) {
    glUseProgram(f.cloudProgram);
    glUniformMatrix4fv(l.cloudViewProj, 1, GL_FALSE, f.camera.viewProjection.data());
    streamVertices(f.cloudVao, f.cloudVbo, f.cloudVertices);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<int>(f.cloudVertices.size() / 6));
  }
  glDepthFunc(GL_LESS);

  if (!f.transparent.empty()) {
    glEnable(GL_CULL_FACE);
    glUseProgram(f.litProgram);
    for (const LitDraw& d : f.transparent) drawLit(d);
  }

  // Lines and trails: blended over the shapes, depth-tested, both sides.
  if (!f.unlitVertices.empty()) {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(f.unlitProgram);
    glUniformMatrix4fv(l.unlitViewProj, 1, GL_FALSE, f.camera.viewProjection.data());
    streamVertices(f.unlitVao, f.unlitVbo, f.unlitVertices);
    int total = static_cast<int>(f.unlitVertices.size() / 7);
    int tested = static_cast<int>(f.unlitOnTopFrom);
    glDrawArrays(GL_TRIANGLES, 0, tested);
    if (total > tested) {
      glDisable(GL_DEPTH_TEST);
      glDrawArrays(GL_TRIANGLES, tested, total - tested);
    }
  }

  // Leave a plain state for the user interface drawn next.
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glUseProgram(0);
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glFrontFace(GL_CCW);
  glViewport(0, 0, f.drawableWidth, f.drawableHeight);
}

}  // namespace bc::frontend
