// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/camera_math.h"
#include "engine/game.h"
#include "engine/level_status.h"
#include "engine/object.h"
#include "engine/physics.h"
#include "engine/scene.h"

namespace bc::frontend {
namespace {

// Collects what a level author wants to know about one screen point, then draws it over the view.
// The scene is walked for wireframes and ball labels, a camera ray finds the object under the
// pointer, and a simulated shot is stepped from the waiting ball towards that hit. Later stages
// depend on earlier ones: without a camera nothing is hovered, and without a hit there is no path.
// Drawing works from the collected result and projects its world points into the view.
constexpr float kNoLimit = 1e6f;
constexpr float kPathStep = 0.01f;  // seconds of flight between the path's points
constexpr float kPathTime = 6.0f;   // the path is followed this long at most
constexpr int kCircleSides = 24;

// u and v must be perpendicular unit vectors; they span the circle's plane. Each of the 24 chords
// covers 15 degrees, and the last one closes the ring.
void circle(std::vector<Probing::Segment>& out, Vec3 c, Vec3 u, Vec3 v, float r) {
  for (int i = 0; i < kCircleSides; ++i) {
    float a = 2 * kPi * i / kCircleSides, b = 2 * kPi * (i + 1) / kCircleSides;
    out.push_back({c + u * (r * std::cos(a)) + v * (r * std::sin(a)),
                   c + u * (r * std::cos(b)) + v * (r * std::sin(b))});
  }
}

// The edges of the collider as the physics sees it (scale taken into account).
void wireframe(std::vector<Probing::Segment>& out, const Object& o) {
  const Shape& sh = *o.shape;
  Vec3 p = o.position(), s = o.lossyScale();
  Quat q = o.rotation();
  // The axes carry rotation only; scale goes into the sizes below, so it is not applied twice.
  Vec3 x = q.rotate({1, 0, 0}), y = q.rotate({0, 1, 0}), z = q.rotate({0, 0, 1});
  // A sphere takes the largest scale of the three axes and so stays round under uneven scaling.
  float big = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  switch (sh.kind) {
    case ShapeKind::Box:
    case ShapeKind::Plane: {
      // A plane has no half height, so its upper and lower corners coincide and the box folds into
      // a flat rectangle.
      Vec3 h{sh.size.x * s.x / 2, sh.kind == ShapeKind::Plane ? 0 : sh.size.y * s.y / 2,
             sh.size.z * s.z / 2};
      // The bits of i pick the side on each axis, 1 for x, 2 for y and 4 for z: corner 5 is +x,
      // -y, +z.
      auto corner = [&](int i) {
        return p + x * ((i & 1) ? h.x : -h.x) + y * ((i & 2) ? h.y : -h.y) +
               z * ((i & 4) ? h.z : -h.z);
      };
      // Joins each corner to those with one more bit set, so each of the 12 edges comes out once:
      // corner 3 gives only the edge to 7.
      for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
          if (!(i & bit)) out.push_back({corner(i), corner(i | bit)});
      break;
    }
    case ShapeKind::Sphere: {
      float r = sh.radius * big;
      circle(out, p, x, y, r);
      circle(out, p, y, z, r);
      circle(out, p, z, x, r);
      break;
    }
    case ShapeKind::Capsule: {
      float r = sh.radius * std::max(std::fabs(s.x), std::fabs(s.z));
      // The height includes both caps. Height 2 with radius 0.5 leaves 0.5 from the middle to each
      // cap's centre; a capsule shorter than its caps becomes a sphere.
      float half = std::max(0.0f, sh.height * std::fabs(s.y) / 2 - r);
      Vec3 top = p + y * half, bottom = p - y * half;
      circle(out, top, x, z, r);
      circle(out, bottom, x, z, r);
      circle(out, top, x, y, r);
      circle(out, bottom, x, y, r);
      for (Vec3 side : {x, z, -x, -z}) out.push_back({top + side * r, bottom + side * r});
      break;
    }
  }
}

std::string fieldText(Game& game, Behaviour& b, const FieldInfo& f) {
  // The visitor is compiled for each field type; whatever is not a number, a bool or a single
  // object is treated as a list of object pointers.
  return f.visit(b, [&](auto& slot) -> std::string {
    using T = std::decay_t<decltype(slot)>;
    char buf[64];
    if constexpr (std::is_same_v<T, int>) {
      return std::to_string(slot);
    } else if constexpr (std::is_same_v<T, float>) {
      std::snprintf(buf, sizeof buf, "%g", double(slot));
      return buf;
    } else if constexpr (std::is_same_v<T, bool>) {
      return slot ? "true" : "false";
    } else if constexpr (std::is_same_v<T, Object*>) {
      return slot ? game.objectLabel(*slot) : "(unset)";
    } else {
      std::string out = "[";
      for (std::size_t i = 0; i < slot.size(); ++i) {
        // Long lists are cut after six entries: ten objects show six and then "… 4 more".
        if (i == 6) {
          out += ", … " + std::to_string(slot.size() - i) + " more";
          break;
        }
        out += (i ? ", " : "") + (slot[i] ? game.objectLabel(*slot[i]) : std::string("(unset)"));
      }
      return out + "]";
    }
  });
}

}  // namespace

Probing probe(Game& game, float x, float y, const ProbeRules& rules) {
  Probing in;
  Scene* scene = game.scene();
  // This and the later early returns hand back what has been gathered so far. The hovered pointer
  // refers to an object of the scene and does not keep it alive.
  if (!scene) return in;
  for (auto& o : scene->objects()) {
    if (!o->activeInHierarchy()) continue;
    if (o->shape && o->shape->collide) wireframe(in.wires, *o);
    // The rule may be unset, in which case no object counts as a ball.
    if (int k = rules.ballOrdinal ? rules.ballOrdinal(*o) : 0; k > 0) {
      // The label sits 1.6 radii above the centre, clear of the ball: 0.8 units up for the
      // fallback radius of 0.5.
      float r = o->shape ? o->shape->radius * o->lossyScale().y : 0.5f;
      in.balls.push_back({o->position() + Vec3{0, r * 1.6f, 0}, k});
    }
  }
  const Object* cam = scene->mainCamera();
  if (!cam) return in;
  Ray ray = screenPointToRay(*cam, x, y, game.screenWidth(), game.screenHeight());
  if (auto hit = scene->physics().raycast(ray.origin, ray.direction, kNoLimit)) {
    in.aimHit = hit->point;
    in.hovered = hit->object;
  }
  if (in.hovered) {
    const Object& o = *in.hovered;
    in.hoveredText = game.objectLabel(o) + "\ntag " + o.tag();
    for (auto& b : o.behaviours()) {
      in.hoveredText += "\n" + b->className() + (b->enabled() ? "" : " (disabled)");
      for (auto& f : b->classInfo().fields)
        in.hoveredText += "\n  " + f.name + " = " + fieldText(game, *b, f);
    }
  }
  // The shot as it would leave now: the waiting ball towards the aim hit, under gravity.
  const Object* ball = nullptr;
  // The first launcher that is ready wins; the class flag is tested before the cast.
  for (auto& o : scene->objects())
    for (auto& b : o->behaviours())
      if (!ball && b->classInfo().ballLauncher)
        if (auto* l = dynamic_cast<const BallLauncher*>(b.get()); l && l->readyToShoot())
          ball = o.get();
  if (!ball || !in.aimHit || !ball->body) return in;
  Vec3 from = ball->position();
  Vec3 dir = normalized(*in.aimHit - from);
  // A usable direction has length 1, so anything under a half means the aim hit gave none.
  if (dir.length() < 0.5f) return in;
  float radius = ball->shape ? ball->shape->radius * ball->lossyScale().y : 0.5f;
  // Momentum over mass gives speed: an impulse of 20 on a mass of 2 leaves at 10 units a second.
  // The floor keeps a massless body from dividing by zero.
  Vec3 v = dir * (rules.launchImpulse / std::max(ball->body->mass(), 1e-6f));
  Vec3 g = scene->physics().gravity();
  // Clear of the ball's own collider before the path starts to look for what it meets.
  Vec3 p = from + dir * (radius * 1.05f);
  in.path.push_back(p);
  for (float t = 0; t < kPathTime; t += kPathStep) {
    // The half g t² term makes each step exact under constant gravity, provided v is still the
    // speed at the start of the step; that is why v is updated only after the hit test.
    Vec3 next = p + v * kPathStep + g * (0.5f * kPathStep * kPathStep);
    Vec3 step = next - p;
    float len = step.length();
    if (len > 1e-6f) {
      // The ball, not its centre, meets things: rays from its centre and from points round its
      // rim across the direction of flight stand in for sweeping the sphere.
      Vec3 ahead = step / len;
      Vec3 side = cross(ahead, Vec3{0, 1, 0});
      // In near vertical flight the cross product with the up axis vanishes, so the x axis stands
      // in.
      side = side.length() < 1e-3f ? Vec3{1, 0, 0} : normalized(side);
      Vec3 up = normalized(cross(side, ahead));
      std::optional<RayHit> first;
      float firstAt = 0;
      constexpr int kRim = 8;
      // Rounds 0 to 7 go round the rim 45 degrees apart; the last round, k == kRim, is the centre
      // with no offset.
      for (int k = 0; k <= kRim; ++k) {
        float a = 2 * kPi * k / kRim;
        Vec3 off = k == kRim ? Vec3{} : (up * std::cos(a) + side * std::sin(a)) * radius;
        // The rim's rays start at the sphere's widest section: ahead of it, only the centre's.
        auto hit = scene->physics().raycast(p + off, ahead, len + (off.length() > 0 ? 0 : radius));
        if (!hit) continue;
        // The centre's ray is a radius longer, so a radius comes off its distance. All rays then
        // measure how far the ball may travel before touching: with radius 0.5, a centre hit at
        // 0.52 means 0.02.
        float along = dot(hit->point - (p + off), ahead) - (off.length() > 0 ? 0 : radius);
        if (!first || along < firstAt) first = hit, firstAt = along;
      }
      if (first) {
        in.bounce = first->point;
        // A surface already closer than the radius gives a negative distance; the clamp keeps the
        // ball within this step.
        in.bounceBall = p + ahead * std::clamp(firstAt, 0.0f, len);
        in.path.push_back(*in.bounceBall);
        break;
      }
    }
    v = v + g * kPathStep;
    p = next;
    in.path.push_back(p);
  }
  return in;
}

void drawProbing(ImDrawList* dl, ImFont* font, const PointerMap& map, const CameraView& camera,
                 const Probing& in) {
  const Viewport& view = map.view;
  float s = map.uiScale();
  // Projects with the view's size and then shifts by its origin. It fails when the camera cannot
  // project the point, and a line with such an end is left out whole.
  auto screen = [&](Vec3 w, ImVec2& out) {
    float px = 0, py = 0;
    if (!camera.project(w, float(view.w), float(view.h), px, py)) return false;
    out = ImVec2(float(view.x) + px, float(view.y) + py);
    return true;
  };
  auto line = [&](Vec3 a, Vec3 b, ImU32 colour, float width) {
    ImVec2 pa, pb;
    if (screen(a, pa) && screen(b, pb)) dl->AddLine(pa, pb, colour, width);
  };
  // Keeps the overlay off the area round the view; the pop further down must match this push.
  dl->PushClipRect(ImVec2(float(view.x), float(view.y)),
                   ImVec2(float(view.x + view.w), float(view.y + view.h)), false);
  for (auto& w : in.wires) line(w.a, w.b, IM_COL32(80, 255, 120, 150), std::max(1.0f, 2 * s));
  // Starting at 1 pairs each point with the one before it, so an empty path draws nothing.
  for (std::size_t i = 1; i < in.path.size(); ++i)
    line(in.path[i - 1], in.path[i], IM_COL32(255, 210, 60, 230), std::max(1.5f, 4 * s));
  ImVec2 at;
  if (in.aimHit && screen(*in.aimHit, at))
    dl->AddCircle(at, 18 * s, IM_COL32(60, 200, 255, 255), 20, std::max(1.5f, 4 * s));
  if (in.bounce && screen(*in.bounce, at)) {
    dl->AddCircleFilled(at, 14 * s, IM_COL32(255, 210, 60, 255));
    dl->AddText(font, 30 * s, ImVec2(at.x + 18 * s, at.y - 15 * s), IM_COL32(255, 230, 120, 255),
                "first bounce");
  }
  float size = std::max(12.0f, 34 * s);
  for (auto& b : in.balls)
    if (screen(b.at, at)) {
      std::string t = std::to_string(b.ordinal);
      // Measured first, because both the backdrop and the text are centred on the same point.
      ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0, t.c_str());
      dl->AddRectFilled(ImVec2(at.x - ts.x / 2 - 6 * s, at.y - ts.y / 2 - 2 * s),
                        ImVec2(at.x + ts.x / 2 + 6 * s, at.y + ts.y / 2 + 2 * s),
                        IM_COL32(0, 0, 0, 190), 8 * s);
      dl->AddText(font, size, ImVec2(at.x - ts.x / 2, at.y - ts.y / 2),
                  IM_COL32(255, 255, 255, 255), t.c_str());
    }
  dl->PopClipRect();
  // What is under the pointer, in the view's bottom left corner.
  std::string text = in.hovered ? in.hoveredText : std::string("(nothing under the pointer)");
  float tsize = std::max(11.0f, 30 * s), pad = 12 * s;
  // Four pads cover the gap on either side of the box and the padding inside it.
  float wrap = float(view.w) - 4 * pad;
  ImVec2 ts = font->CalcTextSizeA(tsize, FLT_MAX, wrap, text.c_str(), text.c_str() + text.size());
  // Placed from the measured height, so the box grows upwards and its lower edge stays 200 * s
  // above the view's bottom.
  ImVec2 corner(float(view.x) + pad, float(view.y + view.h) - ts.y - 2 * pad - 200 * s);
  dl->AddRectFilled(corner, ImVec2(corner.x + ts.x + 2 * pad, corner.y + ts.y + 2 * pad),
                    IM_COL32(0, 0, 0, 190), 10 * s);
  dl->AddText(font, tsize, ImVec2(corner.x + pad, corner.y + pad), IM_COL32(200, 255, 210, 255),
              text.c_str(), text.c_str() + text.size(), wrap);
}

}  // namespace bc::frontend
