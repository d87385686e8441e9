// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/draw_list.h"

#include <algorithm>
#include <cmath>

#include "engine/object.h"
#include "engine/scene.h"
#include "frontend/hash_noise.h"
#include "frontend/render_resources.h"

namespace bc::frontend {
namespace {

void pushRibbonQuad(std::vector<float>& out, Vec3 a0, Vec3 a1, Vec3 b0, Vec3 b1, const Color& ca,
                    const Color& cb) {
  auto v = [&](Vec3 p, const Color& c) {
    out.insert(out.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a});
  };
  v(a0, ca), v(a1, ca), v(b1, cb);
  v(a0, ca), v(b1, cb), v(b0, cb);
}

// What one frame's list is built with: the bounds of what casts or takes shadows and the aim
// markers, which go last, over everything.
class DrawListBuilder {
 public:
  DrawListBuilder(FrameRecord& frame, RenderResources& res, const TrailRecorder& trails,
                  const std::unordered_map<std::uint32_t, float>* glow)
      : f(frame), res_(res), trails_(trails), glow_(glow) {}
  void collect(const Scene& scene);
  void pushAimLine(const Line& l);
  void buildClouds(float t);
  void buildHills();
  void pushContactShadows();
  void pushShotTrace(const std::vector<Vec3>& points);
  void pushAimArc(const std::vector<Vec3>& arc);
  void fitShadow();
  const std::vector<float>& markers() const { return markers_; }

 private:
  FrameRecord& f;
  RenderResources& res_;
  const TrailRecorder& trails_;
  const std::unordered_map<std::uint32_t, float>* glow_;
  std::array<float, 6> bounds_{};  // min xyz, max xyz of what casts or takes shadows
  bool haveBounds_ = false;
  std::vector<float> markers_;  // the aim markers of this frame, drawn over everything
  struct Solid {                // a box that a ball may rest on
    Vec3 centre;
    Quat rotation;
    Vec3 half;
  };
  struct Ball {
    Vec3 centre;
    float radius, alpha;
  };
  std::vector<Solid> solids_;
  std::vector<Ball> balls_;
};

void DrawListBuilder::collect(const Scene& scene) {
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
      float glow = 0;
      if (glow_)
        if (auto it = glow_->find(o.id()); it != glow_->end()) glow = it->second;
      // A lit board swells a little and settles back as its light fades.
      if (glow > 0) a = a * (1 + 0.12f * glow * glow);
      Vec3 p = o.position();
      Quat q = o.rotation();
      LitDraw d;
      Mat4 bound;
      switch (s.kind) {
        case ShapeKind::Box:
          d.model = Mat4::pose(p, q, mul(s.size, a));
          d.vao = res_.box().vao, d.count = res_.box().count;
          d.box = true;
          bound = d.model;
          break;
        case ShapeKind::Plane:
          d.model = Mat4::pose(p, q, {s.size.x * a.x, 1, s.size.z * a.z});
          d.vao = res_.plane().vao, d.count = res_.plane().count;
          bound = Mat4::pose(p, q, {s.size.x * a.x, 0.01f, s.size.z * a.z});
          break;
        case ShapeKind::Sphere: {
          // Drawn as it collides: the radius grows with the largest scale axis.
          float r = s.radius * std::max({a.x, a.y, a.z});
          d.model = Mat4::pose(p, q, {r, r, r});
          d.vao = res_.sphere().vao, d.count = res_.sphere().count;
          bound = Mat4::pose(p, q, {2 * r, 2 * r, 2 * r});
          break;
        }
        case ShapeKind::Capsule: {
          float r = s.radius * std::max(a.x, a.z);
          float h = std::max(s.height * a.y, 2 * r);
          const GpuMesh& m = res_.capsule(r, h);
          d.model = Mat4::pose(p, q, {1, 1, 1});
          d.vao = m.vao, d.count = m.count;
          bound = Mat4::pose(p, q, {2 * r, h, 2 * r});
          break;
        }
      }
      d.normal = d.model.normalMatrix();
      if (s.kind == ShapeKind::Box && s.collide) solids_.push_back({p, q, mul(s.size, a) * 0.5f});
      if (s.kind == ShapeKind::Sphere && o.body)
        balls_.push_back({p, s.radius * std::max({a.x, a.y, a.z}),
                          o.render->material ? o.render->material->color.a : 1.0f});
      d.color = o.render->material ? o.render->material->color : Color{};
      if (glow > 0) {
        const Color warm{1.0f, 0.86f, 0.42f, d.color.a};
        float k = 0.75f * glow;
        d.color = {d.color.r + (warm.r - d.color.r) * k, d.color.g + (warm.g - d.color.g) * k,
                   d.color.b + (warm.b - d.color.b) * k, d.color.a};
      }
      d.surface = o.render->material ? static_cast<int>(o.render->material->surface) : 0;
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
      // A ball's trail in the ball's own colour, lightened so that it reads on the dark boards;
      // the trail keeps its own opacity.
      Color tint = t.color;
      if (o.render && o.render->material) {
        const Color& b = o.render->material->color;
        tint = {0.35f + 0.65f * b.r, 0.35f + 0.65f * b.g, 0.35f + 0.65f * b.b, t.color.a};
      }
      auto at = [&](std::size_t i, Vec3& left, Vec3& right, Color& c) {
        Vec3 prev = pts[i > 0 ? i - 1 : i].position,
             next = pts[i + 1 < pts.size() ? i + 1 : i].position;
        Vec3 tangent = normalized(next - prev);
        float k = std::clamp(static_cast<float>(1.0 - (now - pts[i].time) / t.time), 0.0f, 1.0f);
        Vec3 side = normalized(cross(tangent, eye - pts[i].position)) *
                    (t.width * 0.5f * (0.3f + 0.7f * k));
        left = pts[i].position - side;
        right = pts[i].position + side;
        c = tint;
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
void DrawListBuilder::pushAimLine(const Line& l) {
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

// The last shot's path: a faint line a couple of pixels wide, behind what stands in front of it.
void DrawListBuilder::pushShotTrace(const std::vector<Vec3>& points) {
  const Color faint{1, 1, 1, 0.28f};
  Vec3 eye = f.camera.eye;
  float perPixel = 2 * std::tan(f.camera.fovY * kDegToRad / 2) / std::max(1, f.view.h);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    Vec3 a = points[i], b = points[i + 1];
    Vec3 across = normalized(cross(b - a, eye - (a + b) * 0.5f));
    if (across.length() == 0) continue;
    float wa = (a - eye).length() * perPixel, wb = (b - eye).length() * perPixel;
    pushRibbonQuad(f.unlitVertices, a - across * wa, a + across * wa, b - across * wb,
                   b + across * wb, faint, faint);
  }
}

// The aim guide: round dots, every other physics step, over everything like the aim's ring,
// fading along the arc; the last one marks where the ball will be when the arc ends.
void DrawListBuilder::pushAimArc(const std::vector<Vec3>& arc) {
  constexpr int kSides = 10;
  const Color rim{0.05f, 0.06f, 0.1f, 0.55f};
  Vec3 eye = f.camera.eye;
  float perPixel = 2 * std::tan(f.camera.fovY * kDegToRad / 2) / std::max(1, f.view.h);
  Vec3 right = f.camera.rotation.rotate({1, 0, 0}), up = f.camera.rotation.rotate({0, 1, 0});
  auto dot = [&](Vec3 c, float pixels, const Color& colour) {
    float r = (c - eye).length() * perPixel * pixels;
    for (int i = 0; i < kSides; ++i) {
      float a0 = 2 * kPi * i / kSides, a1 = 2 * kPi * (i + 1) / kSides;
      Vec3 p0 = c + (right * std::cos(a0) + up * std::sin(a0)) * r,
           p1 = c + (right * std::cos(a1) + up * std::sin(a1)) * r;
      for (Vec3 p : {c, p0, p1})
        markers_.insert(markers_.end(), {p.x, p.y, p.z, colour.r, colour.g, colour.b, colour.a});
    }
  };
  std::size_t n = arc.size();
  for (std::size_t i = 2; i < n; i += 2) {
    bool last = i + 2 >= n;
    Vec3 p = last ? arc.back() : arc[i];
    float k = static_cast<float>(i) / static_cast<float>(n);
    Color core{1, 1, 1, 0.95f - 0.45f * k};
    dot(p, last ? 5.5f : 4.0f, rim);
    dot(p, last ? 4.0f : 2.6f, core);
    if (last) break;
  }
}

void DrawListBuilder::buildClouds(float t) {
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

// Without a shadow map a ball would float: a soft dark disc on the first solid the sun's ray
// through it meets, fading as the ball rises, shows what it rests on.
void DrawListBuilder::pushContactShadows() {
  constexpr int kSegments = 16;
  Vec3 ray = normalized(f.lightDirection) * -1.0f;
  float slant = std::max(0.3f, -ray.y);
  for (const Ball& b : balls_) {
    float nearest = 1e30f;
    Vec3 normal{0, 1, 0};
    for (const Solid& s : solids_) {
      // The ray straight down in the box's own frame, through its slabs.
      Quat inv = s.rotation.conjugate();
      Vec3 o = inv.rotate(b.centre - s.centre), d = inv.rotate(ray);
      float enter = -1e30f, leave = 1e30f;
      int face = -1;
      bool miss = false;
      for (int k = 0; k < 3 && !miss; ++k) {
        float ok = k == 0 ? o.x : k == 1 ? o.y : o.z, dk = k == 0 ? d.x : k == 1 ? d.y : d.z;
        float hk = k == 0 ? s.half.x : k == 1 ? s.half.y : s.half.z;
        if (std::fabs(dk) < 1e-6f) {
          miss = std::fabs(ok) > hk;
          continue;
        }
        float t0 = (-hk - ok) / dk, t1 = (hk - ok) / dk;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0, face = k;
        leave = std::min(leave, t1);
      }
      if (miss || face < 0 || enter > leave || enter < 0 || enter >= nearest) continue;
      nearest = enter;
      Vec3 n{face == 0 ? 1.0f : 0.0f, face == 1 ? 1.0f : 0.0f, face == 2 ? 1.0f : 0.0f};
      float dn = dot(n, d);
      normal = s.rotation.rotate(dn > 0 ? n * -1.0f : n);
    }
    float gap = nearest * slant - b.radius;
    if (nearest > 1e29f || gap > b.radius * 6) continue;
    float strength = std::clamp(1.0f - std::max(gap, 0.0f) / (b.radius * 6), 0.0f, 1.0f);
    float r = b.radius * (1.75f + 0.25f * std::max(gap, 0.0f));
    Vec3 centre = b.centre + ray * nearest + normal * 0.02f;
    Vec3 t1 = normalized(cross(normal, std::fabs(normal.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 0, 1}));
    Vec3 t2 = cross(normal, t1);
    Color dark{0.02f, 0.03f, 0.05f, 0.6f * strength * b.alpha}, clear = dark;
    clear.a = 0;
    Color mid = dark;
    mid.a *= 0.55f;
    auto v = [&](Vec3 p, const Color& c) {
      f.unlitVertices.insert(f.unlitVertices.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a});
    };
    for (int i = 0; i < kSegments; ++i) {
      float a0 = 2 * kPi * i / kSegments, a1 = 2 * kPi * (i + 1) / kSegments;
      Vec3 d0 = t1 * std::cos(a0) + t2 * std::sin(a0), d1 = t1 * std::cos(a1) + t2 * std::sin(a1);
      // A dark core and a soft rim.
      v(centre, dark), v(centre + d0 * (r * 0.55f), mid), v(centre + d1 * (r * 0.55f), mid);
      pushRibbonQuad(f.unlitVertices, centre + d0 * (r * 0.55f), centre + d1 * (r * 0.55f),
                     centre + d0 * r, centre + d1 * r, mid, clear);
    }
  }
}

// Two ranges of hills all round, far off and hazed towards the horizon, so the course stands in
// a landscape rather than on a band of grey. They move with the eye, as the clouds do.
void DrawListBuilder::buildHills() {
  constexpr int kSegments = 120;
  Vec3 eye = f.camera.eye;
  Color bg = f.background;
  Color haze{bg.r + (1 - bg.r) * 0.45f, bg.g + (1 - bg.g) * 0.45f, bg.b + (1 - bg.b) * 0.45f, 1};
  struct Range {
    float distance, low, high, seed;
    Color colour;
  };
  // Just inside the far plane, so that they are never clipped away.
  float reach = std::min(f.camera.farClip, 1000.0f);
  const Range ranges[] = {{reach * 0.93f, 0.02f, 0.12f, 3, {0.5f, 0.6f, 0.72f, 1}},
                          {reach * 0.78f, -0.01f, 0.07f, 11, {0.3f, 0.5f, 0.32f, 1}}};
  for (const Range& g : ranges) {
    auto mixHaze = [&](float k) {
      return Color{g.colour.r + (haze.r - g.colour.r) * k, g.colour.g + (haze.g - g.colour.g) * k,
                   g.colour.b + (haze.b - g.colour.b) * k, 1};
    };
    Color top = mixHaze(0.3f), foot = mixHaze(0.85f);
    auto height = [&](int i) {
      float a = 2 * kPi * i / kSegments;
      float n = 0.5f + 0.32f * std::sin(a * 5 + g.seed) + 0.22f * std::sin(a * 11 + g.seed * 2) +
                0.1f * std::sin(a * 29 + g.seed * 3);
      return g.distance * (g.low + (g.high - g.low) * std::clamp(n, 0.0f, 1.0f));
    };
    for (int i = 0; i < kSegments; ++i) {
      float a0 = 2 * kPi * i / kSegments, a1 = 2 * kPi * (i + 1) / kSegments;
      Vec3 d0{std::sin(a0), 0, std::cos(a0)}, d1{std::sin(a1), 0, std::cos(a1)};
      // Hazed at the foot, just under the horizon, and in the haze's colour below that.
      Vec3 b0 = eye + d0 * g.distance + Vec3{0, -g.distance * 0.03f, 0},
           b1 = eye + d1 * g.distance + Vec3{0, -g.distance * 0.03f, 0};
      Vec3 s0 = eye + d0 * g.distance + Vec3{0, -g.distance * 0.35f, 0},
           s1 = eye + d1 * g.distance + Vec3{0, -g.distance * 0.35f, 0};
      pushRibbonQuad(f.sceneryVertices, s0, s1, b0, b1, foot, foot);
      Vec3 t0 = eye + d0 * g.distance + Vec3{0, height(i), 0},
           t1 = eye + d1 * g.distance + Vec3{0, height(i + 1), 0};
      pushRibbonQuad(f.sceneryVertices, b0, b1, t0, t1, foot, top);
    }
  }
}

void DrawListBuilder::fitShadow() {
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

}  // namespace

void buildDrawList(const Scene* scene, float realTime, const TrailRecorder& trails,
                   RenderResources& res, FrameRecord& f, const ShotGuides& guides,
                   const CameraPose* camera) {
  f.time = realTime;
  f.opaque.clear();
  f.transparent.clear();
  f.unlitVertices.clear();
  f.cloudVertices.clear();
  f.sceneryVertices.clear();
  f.aimArcs.clear();
  DrawListBuilder list(f, res, trails, guides.glow);
  Viewport view = f.view;
  float aspect = view.h > 0 ? static_cast<float>(view.w) / view.h : 9.0f / 16.0f;
  const Object* cam = scene ? scene->mainCamera() : nullptr;
  Camera fallback;
  f.camera =
      cam ? CameraView::of(*cam, aspect) : CameraView::make({0, 1, -10}, Quat{}, fallback, aspect);
  if (camera)
    f.camera = CameraView::make(camera->eye, camera->rotation,
                                cam && cam->camera ? *cam->camera : fallback, aspect);
  f.background = cam ? cam->camera->background : fallback.background;
  f.lightDirection = normalized(Vec3{-0.45f, 1.0f, -0.55f});
  if (scene) list.collect(*scene);
  if (res.shading().shadowSize == 0) list.pushContactShadows();
  if (guides.lastShot) list.pushShotTrace(*guides.lastShot);
  if (scene) {
    f.aimArcs = aimArcs(*scene, guides.aim);
    for (const auto& arc : f.aimArcs) list.pushAimArc(arc);
  }
  f.unlitOnTopFrom = f.unlitVertices.size() / 7;
  f.unlitVertices.insert(f.unlitVertices.end(), list.markers().begin(), list.markers().end());
  list.buildHills();
  list.buildClouds(realTime);
  list.fitShadow();
}

}  // namespace bc::frontend
