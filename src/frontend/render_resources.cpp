// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/render_resources.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "frontend/gl.h"
#include "frontend/mesh.h"

namespace bc::frontend {
namespace {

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

// The surfaces, worked out per pixel on both tiers from the shape's own coordinates scaled to
// world units (vLocal, its longest axis first) or from the world (turf, stone): no textures to
// load, and the same look at any size. They scale the colour and add a highlight and a
// reflection of the sky on top of the light.
const char* kSurfaces = R"(
// SURFACE: 0 plain, 1 wood, 2 metal, 3 plastic, 4 glass, 5 stone, 6 turf, 7 glossy
uniform float uBox;    // 1 for boxes: their edges can be found from vLocal and vHalf
// Arithmetic only: a sine per hash costs a software rasteriser dearly.
float hash2(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
float noise2(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash2(i), hash2(i + vec2(1.0, 0.0)), f.x),
             mix(hash2(i + vec2(0.0, 1.0)), hash2(i + vec2(1.0, 1.0)), f.x), f.y);
}
// World distance to the nearest edge of a box; large for other shapes.
float edgeDistance(vec3 local, vec3 extent) {
  vec3 d = extent - abs(local);
  float lo = min(d.x, min(d.y, d.z)), hi = max(d.x, max(d.y, d.z));
  return mix(1e3, d.x + d.y + d.z - lo - hi, uBox);
}
// What the surface does to the colour (rgb) and how glossy it is (a: highlight strength).
vec4 surfaceAlbedo(vec3 local, vec3 extent, vec3 world) {
  if (SURFACE == 1) {
    // Rings around the long axis, wobbling along it, and fine streaks: planks of wood.
    float wobble = noise2(vec2(local.x * 0.6, local.z * 2.0)) * 1.6;
    float ring = fract(length(local.yz + vec2(3.1, 1.7)) * 3.2 + wobble);
    float grain = smoothstep(0.0, 0.35, ring) * smoothstep(1.0, 0.6, ring);
    float streak = noise2(vec2(local.x * 1.5, local.z * 24.0));
    float edge = smoothstep(0.0, 0.05, edgeDistance(local, extent));
    return vec4(vec3(0.72 + 0.3 * grain + 0.1 * streak) * (0.8 + 0.2 * edge), 0.0);
  }
  if (SURFACE == 2 || SURFACE == 3) {
    // Paint over edges that catch the light a little.
    float edge = 1.0 - smoothstep(0.0, 0.04, edgeDistance(local, extent));
    return vec4(vec3(1.0 + 0.25 * edge), SURFACE == 2 ? 0.55 : 0.35);
  }
  if (SURFACE == 5) {
    float n = noise2(world.xz * 2.5 + world.y * 1.3);
    float speck = step(0.93, hash2(floor((world.xz + world.yy) * 30.0)));
    float edge = smoothstep(0.0, 0.06, edgeDistance(local, extent));
    return vec4(vec3(0.8 + 0.28 * n - 0.12 * speck) * (0.82 + 0.18 * edge), 0.0);
  }
  if (SURFACE == 6) {
    // Patches of lighter and darker grass, and the bands a mower leaves.
    float n = noise2(world.xz * 0.3) * 0.6 + noise2(world.xz * 1.7) * 0.4;
    float band = step(0.5, fract(world.z * 0.125));
    vec3 tint = mix(vec3(0.78, 0.86, 0.74), vec3(1.12, 1.1, 0.92), n);
    return vec4(tint * (0.95 + 0.08 * band), 0.0);
  }
  if (SURFACE == 7) return vec4(1.0, 1.0, 1.0, 0.9);
  return vec4(1.0, 1.0, 1.0, 0.0);
}
// A highlight and a reflection of the sky for the glossy surfaces; `shade` is the sun let through.
vec3 surfaceShine(vec3 n, vec3 world, float gloss, float shade) {
  if (gloss <= 0.0 && SURFACE != 4) return vec3(0.0);
  vec3 l = normalize(uLightDir);
  vec3 v = normalize(uEye - world);
  vec3 h = normalize(l + v);
  float power = SURFACE == 7 ? 90.0 : (SURFACE == 2 ? 40.0 : 20.0);
  float highlight = pow(max(dot(n, h), 0.0), power) * gloss * shade;
  float fresnel = pow(1.0 - max(dot(n, v), 0.0), 4.0);
  vec3 r = reflect(-v, n);
  vec3 sky = mix(uHorizon, uSky * 0.9 + 0.1, smoothstep(-0.1, 0.6, r.y));
  float mirror = SURFACE == 4 ? 0.12 + 0.6 * fresnel : gloss * (0.05 + 0.35 * fresnel);
  return vec3(1.0, 0.98, 0.92) * highlight + sky * mirror;
}
// Glass is seen by its edges and where it reflects at a slant.
float surfaceAlpha(vec3 n, vec3 local, vec3 extent, vec3 world, float alpha) {
  if (SURFACE != 4) return alpha;
  float edge = 1.0 - smoothstep(0.02, 0.07, edgeDistance(local, extent));
  float fresnel = pow(1.0 - abs(dot(n, normalize(uEye - world))), 3.0);
  return clamp(alpha * 0.7 + edge * 0.55 + fresnel * 0.25, 0.0, 1.0);
}
)";

// Attributes 0 and 1 match the position and normal that upload() lays out. The lengths of the
// model matrix's columns give the shape's scale, and swapping axes puts the longest first: a scale
// of (0.2, 0.2, 3) takes the first branch, so vHalf becomes (1.5, 0.1, 0.1) and the wood rings run
// around z. The local position and the extent must be swapped alike, or edgeDistance would compare
// different axes. With PER_PIXEL_LIGHT the ambient, sun and fog outputs stay unwritten, and the
// fragment stage then does not read them.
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
out vec3 vLocal;
out vec3 vHalf;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  // The shape's own coordinates in world units, its longest axis first (the grain runs along it).
  vec3 scale = vec3(length(uModel[0].xyz), length(uModel[1].xyz), length(uModel[2].xyz));
  vec3 local = aPos * scale, extent = 0.5 * scale;
  if (scale.z > scale.x && scale.z >= scale.y) local = local.zyx, extent = extent.zyx;
  else if (scale.y > scale.x && scale.y > scale.z) local = local.yxz, extent = extent.yxz;
  vLocal = local;
  vHalf = extent;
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
in vec3 vLocal;
in vec3 vHalf;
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
  vec4 albedo = surfaceAlbedo(vLocal, vHalf, vWorld);
  float shade = lit();
#if PER_PIXEL_LIGHT
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 c = (ambientLight(n) + sunLight(n) * shade) * albedo.rgb;
  vec3 l = normalize(uLightDir);
  vec3 v = normalize(uEye - vWorld);
  vec3 h = normalize(l + v);
  float specular = pow(max(dot(n, h), 0.0), 48.0) * 0.28 * max(dot(n, l), 0.0) * shade;
  float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.12;
  c = c + specular + rim * uSky + surfaceShine(n, vWorld, albedo.a, shade);
  c = mix(c, uHorizon, fogOf(vWorld));
#else
  vec3 n = vNormal;
  vec3 c = (vAmbient + vSun * shade) * albedo.rgb;
  if (albedo.a > 0.0 || SURFACE == 4) {
    n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    c += surfaceShine(n, vWorld, albedo.a, shade);
  }
  c = mix(c, uHorizon, vFog);
#endif
  fragColor = vec4(c, surfaceAlpha(n, vLocal, vHalf, vWorld, uColor.a));
}
)";

// Only positions are read, although the same vertex arrays also carry normals. The matrix already
// holds the light's view-projection times the model, multiplied on the CPU in drawShadows.
const char* kShadowVs = R"(layout(location = 0) in vec3 aPos;
uniform mat4 uLightMvp;
void main() { gl_Position = uLightMvp * vec4(aPos, 1.0); }
)";

// Nothing to write: the shadow framebuffer has no colour attachment, and the depth is stored
// without the fragment stage's help.
const char* kShadowFs = R"(void main() {}
)";

// Positions arrive in world space, so there is no model matrix; the colour has its own alpha,
// which makes seven floats a vertex.
const char* kUnlitVs = R"(layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() { vColor = aColor; gl_Position = uViewProj * vec4(aPos, 1.0); }
)";

// No light, fog or shadow: the alpha passes straight to the blending set up in FramePasses::draw.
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

// Per pixel, the colour is worked out here with the sun's disc, and vColour holds nothing. Per
// vertex, the grid's corner colours are only blended, so the disc is left out: a spot that small
// would fall between the corners.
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

// The corners are already placed in the world by the time they are streamed, so only the camera's
// matrix is applied. Six floats make a vertex: the position, then the puff's two coordinates and
// its alpha.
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
  // The status query, log query and delete call come in as arguments, so the same steps serve
  // shaders and programs, whose GL functions differ in name only.
  int ok = 0;
  getIv(id, status, &ok);
  if (ok) return true;
  char log[2048];
  // GL cuts the log to the buffer and ends it with a zero, so a longer message loses its tail.
  getLog(id, sizeof log, nullptr, log);
  error = std::string(what) + log;
  // The delete must come after the log is read, since the log goes with the object.
  del(id);
  return false;
}

// A shader from its pieces, in order (the version and defines first).
unsigned compile(unsigned kind, std::initializer_list<const char*> pieces, std::string& error) {
  // Returns 0 on failure, a name GL never gives to a shader, so callers can test the result
  // directly.
  unsigned s = glCreateShader(kind);
  std::vector<const char*> texts(pieces);
  // GL joins the pieces without adding anything between them, so a piece must end in a newline
  // when the next one starts with a directive. The null lengths mean zero-terminated strings. GL
  // copies the text, so the pieces need not outlive this call.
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
  // `error` is already filled in by compile() when either stage fails, so this function only has
  // to pass the 0 on.
  unsigned v = compile(GL_VERTEX_SHADER, {head.c_str(), shared, vs}, error);
  if (!v) return 0;
  unsigned f = compile(GL_FRAGMENT_SHADER, {head.c_str(), shared, fs}, error);
  if (!f) {
    // The vertex shader compiled but has no program to belong to yet, so it must be deleted here.
    glDeleteShader(v);
    return 0;
  }
  unsigned p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // Attached shaders are only marked for deletion and go when the program does. Marking them
  // before the link result is checked covers both outcomes: if the link fails, deleting the
  // program frees them as well.
  glDeleteShader(v);
  glDeleteShader(f);
  return built(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram,
               "shaders do not link: ", error)
             ? p
             : 0;
}

// The shaders' version line and what they are built for.
std::string shaderHead(const Shading& s) {
  // GLSL wants the version line ahead of everything but blanks and comments, so the defines are
  // appended after it and this head is the first piece of each shader.
  std::string h = gl::kShaderVersion;
  auto define = [&](const char* name, int value) {
    h += std::string("#define ") + name + " " + std::to_string(value) + "\n";
  };
  // Flags are written as 0 or 1 and are never left out, because the shaders test them with #if: a
  // shadow size of 2048 becomes "#define SHADOWS 1".
  define("SHADOWS", s.shadowSize > 0);
  define("PER_PIXEL_LIGHT", s.perPixelLight);
  define("SKY_PER_PIXEL", s.skyPerPixel);
  // The sky's vertex shader finds its cell from gl_VertexID with these numbers, while
  // FramePasses::draw issues columns * rows * 6 vertices from the same constants, so the two must
  // agree. With 16 columns, for example, vertex 100 is in cell 16 at entry 4, which is corner 3:
  // column 0 + 1, row 1 + 1.
  define("SKY_COLUMNS", kSkyColumns);
  define("SKY_ROWS", kSkyRows);
  return h;
}

}  // namespace

RenderResources::~RenderResources() {
  // ready_ is set at the very end of init(), so an object that was never initialised makes no GL
  // calls here and needs no context. Otherwise the context must still be current.
  if (!ready_) return;
  auto drop = [](GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ebo);
  };
  drop(box_), drop(sphere_), drop(plane_);
  // Capsule meshes are never dropped before this point, however many sizes were asked for.
  for (auto& [k, m] : capsules_) drop(m);
  GlNames& g = gl_;
  for (unsigned p : g.litPrograms) glDeleteProgram(p);
  for (unsigned p : {g.shadowProgram, g.unlitProgram, g.skyProgram, g.cloudProgram})
    glDeleteProgram(p);
  glDeleteFramebuffers(1, &g.shadowFbo);
  glDeleteTextures(1, &g.shadowTexture);
  unsigned vaos[] = {g.emptyVao, g.unlitVao, g.cloudVao};
  glDeleteVertexArrays(3, vaos);
  unsigned vbos[] = {g.unlitVbo, g.cloudVbo};
  glDeleteBuffers(2, vbos);
}

// Needs a current GL context. On failure it returns false with the reason in `error`; the programs
// come first, so a shader that does not build stops it before any mesh is uploaded.
bool RenderResources::init(std::string& error, const Shading& shading) {
  GlNames& g = gl_;
  // Kept because FramePasses reads it back: the shadow size decides whether the shadow pass runs,
  // and skyPerPixel whether the sky is drawn as 3 vertices or as the grid. Both must match what
  // the shaders were built for.
  shading_ = shading;
  std::string head = shaderHead(shading);
  UniformLocations& l = loc_;
  // The order matters: the surface functions use uLightDir, uEye, uSky and uHorizon, which kLight
  // declares, and GLSL needs a declaration before its use.
  std::string litShared = std::string(kLight) + kSurfaces;
  // Each surface kind gets its own program with SURFACE fixed as a constant, so its tests are
  // settled when the shader is compiled instead of for every pixel. The index k must keep to the
  // numbering listed in kSurfaces: k = 4 builds glass.
  for (int k = 0; k < kSurfaceKinds; ++k) {
    std::string surfaceHead = head + "#define SURFACE " + std::to_string(k) + "\n";
    unsigned p = program(surfaceHead, litShared.c_str(), kLitVs, kLitFs, error);
    // The assignment inside the test is intended: the program is stored, and a 0 ends the
    // initialisation.
    if (!(g.litPrograms[k] = p)) return false;
    // Locations are asked for per program, since the linker may number the same uniform
    // differently in each. Uniform values belong to a program too, so setting the camera or light
    // in one leaves the others unchanged.
    LitLocations& ll = l.lit[k];
    ll.model = glGetUniformLocation(p, "uModel");
    ll.viewProj = glGetUniformLocation(p, "uViewProj");
    ll.lightViewProj = glGetUniformLocation(p, "uLightViewProj");
    ll.normalMat = glGetUniformLocation(p, "uNormalMat");
    ll.normalOffset = glGetUniformLocation(p, "uNormalOffset");
    ll.color = glGetUniformLocation(p, "uColor");
    ll.lightDir = glGetUniformLocation(p, "uLightDir");
    ll.eye = glGetUniformLocation(p, "uEye");
    ll.sky = glGetUniformLocation(p, "uSky");
    ll.horizon = glGetUniformLocation(p, "uHorizon");
    // A uniform that a variant does not use, such as uShadow when SHADOWS is 0, gets location -1.
    // GL silently ignores values set at -1, so the drawing code needs no special case.
    ll.shadow = glGetUniformLocation(p, "uShadow");
    ll.texel = glGetUniformLocation(p, "uTexel");
    ll.fog = glGetUniformLocation(p, "uFog");
    ll.box = glGetUniformLocation(p, "uBox");
  }
  if (!(g.shadowProgram = program(head, "", kShadowVs, kShadowFs, error))) return false;
  if (!(g.unlitProgram = program(head, "", kUnlitVs, kUnlitFs, error))) return false;
  // kSkyColour goes into both stages because the setting decides which calls it: the vertex shader
  // for the grid's corners or the fragment shader for each pixel. The sky is placed at depth 1.0,
  // the same as the cleared depth buffer, which is why it is drawn with GL_LEQUAL.
  if (!(g.skyProgram = program(head, kSkyColour, kSkyVs, kSkyFs, error))) return false;
  if (!(g.cloudProgram = program(head, "", kCloudVs, kCloudFs, error))) return false;

  unsigned p = 0;
  l.shadowMvp = glGetUniformLocation(g.shadowProgram, "uLightMvp");
  l.unlitViewProj = glGetUniformLocation(g.unlitProgram, "uViewProj");
  p = g.skyProgram;
  l.skyRight = glGetUniformLocation(p, "uRight");
  l.skyUp = glGetUniformLocation(p, "uUp");
  l.skyForward = glGetUniformLocation(p, "uForward");
  l.skyTan = glGetUniformLocation(p, "uTan");
  l.skySky = glGetUniformLocation(p, "uSky");
  l.skyHorizon = glGetUniformLocation(p, "uHorizon");
  l.skyLight = glGetUniformLocation(p, "uLightDir");
  l.cloudViewProj = glGetUniformLocation(g.cloudProgram, "uViewProj");

  // One box, one sphere and one plane serve every shape of their kind; capsules are made on demand
  // in capsule().
  box_ = upload(boxMesh());
  sphere_ = upload(sphereMesh());
  plane_ = upload(planeMesh());

  // Without shadows the map is a single texel that is never drawn nor looked up.
  g.shadowSize = std::max(1, shading.shadowSize);
  glGenTextures(1, &g.shadowTexture);
  glBindTexture(GL_TEXTURE_2D, g.shadowTexture);
  // The null pointer only reserves storage; the depths are undefined until a shadow pass clears
  // the map.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, g.shadowSize, g.shadowSize, 0,
               GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  // The default minifying filter expects mipmaps, and without them the texture would be
  // incomplete. With comparison on, linear filtering usually blends the results of neighbouring
  // texels, which softens shadow edges further.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Lookups reach 0.75 texel past the point asked for, so near the border they can leave the map;
  // clamping keeps them from wrapping to the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A sampler2DShadow needs this mode, or its lookups are undefined. Each lookup then returns the
  // result of a comparison instead of a depth.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  // The result is 1, lit, when the fragment is no farther from the light than the stored depth:
  // 0.6 against a stored 0.4 gives 0, in shadow.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &g.shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, g.shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g.shadowTexture, 0);
  // There is no colour attachment, so drawing and reading colour are both switched off; some GL
  // versions call the framebuffer incomplete otherwise.
  const GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  // The status is that of the bound framebuffer, so it must be read before the default one is
  // bound again. Binding the default before the test leaves it bound on failure as well.
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    error = "the shadow map framebuffer is incomplete";
    return false;
  }

  // The sky is built from gl_VertexID alone, but a core profile refuses to draw without a vertex
  // array bound, hence one with no attributes.
  glGenVertexArrays(1, &g.emptyVao);
  glGenVertexArrays(1, &g.unlitVao);
  glGenBuffers(1, &g.unlitVbo);
  glBindVertexArray(g.unlitVao);
  // The buffer must be bound before the attribute pointers are set, since each pointer remembers
  // the buffer bound at that moment. streamVertices later refills this same buffer, so the layout
  // set here stays valid and is never set again.
  glBindBuffer(GL_ARRAY_BUFFER, g.unlitVbo);
  glEnableVertexAttribArray(0);
  // Seven floats, 28 bytes, a vertex: the position at byte 0 and the colour at byte 12.
  // FramePasses::draw divides the float count by 7, so a change of layout must be made there too.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glGenVertexArrays(1, &g.cloudVao);
  glGenBuffers(1, &g.cloudVbo);
  glBindVertexArray(g.cloudVao);
  glBindBuffer(GL_ARRAY_BUFFER, g.cloudVbo);
  glEnableVertexAttribArray(0);
  // Six floats, 24 bytes, a vertex, matching the division by 6 where the clouds are drawn.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Set last, so that it stands for a complete set of programs, meshes and buffers, which the
  // destructor relies on.
  ready_ = true;
  return true;
}

// Copies the mesh into GL buffers and records the layout in a vertex array, so a draw needs only
// that array and the count. It leaves vertex array 0 bound, so a caller in the middle of drawing
// must bind its own again.
GpuMesh RenderResources::upload(const MeshData& d) {
  GpuMesh m;
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ebo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(float)),
               d.vertices.data(), GL_STATIC_DRAW);
  // The index buffer's binding is part of the vertex array, so it has to be made while m.vao is
  // bound and must not be undone before the array is unbound below.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint32_t)), d.indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  // Position and normal are interleaved, 24 bytes a vertex, with the normal at byte 12; the lit
  // vertex shader reads them at locations 0 and 1.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  // The number of indices, not of triangles or vertices, as glDrawElements expects; the 32-bit
  // indices go with its GL_UNSIGNED_INT.
  m.count = static_cast<int>(d.indices.size());
  return m;
}

// The first request for a size builds and uploads its mesh, so this may make GL calls and needs
// the context current; later requests only look it up.
const GpuMesh& RenderResources::capsule(float radius, float height) {
  // Capsules differ in their proportions, so each size gets its mesh (in millimetres of key).
  auto key = std::make_pair(static_cast<int>(std::lround(radius * 1000)),
                            static_cast<int>(std::lround(height * 1000)));
  // Rounding to whole thousandths makes nearly equal sizes share a mesh: radius 0.25 and height
  // 1.5 give (250, 1500), and a radius of 0.2504 finds the same entry. The shared mesh has the
  // exact size of whichever request came first.
  auto it = capsules_.find(key);
  if (it == capsules_.end()) it = capsules_.emplace(key, upload(capsuleMesh(radius, height))).first;
  return it->second;
}

}  // namespace bc::frontend
