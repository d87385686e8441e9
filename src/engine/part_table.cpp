// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/part_table.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "engine/json_reader.h"
#include "engine/object.h"
#include "engine/overloaded.h"
#include "engine/scene_file.h"
#include "engine/scene_stages.h"

namespace bc {

using json = nlohmann::json;

namespace {

// What a number key may hold (each component, for a point) and what it counts: refused where
// the key is read, with the key's place, so that no part checks its own numbers.
struct Range {
  // Infinity stands for "no bound on this side": holds() then lets finite numbers of any size
  // through there, and says() leaves that side out of its message.
  static constexpr float kNone = std::numeric_limits<float>::infinity();
  std::string_view unit;  // what the number counts, for whoever reads this table
  float low = -kNone, high = kNone;
  bool lowOpen = false, highOpen = false;  // the bound itself is refused
  std::string_view what = {};              // how a message names the key (the key by default)

  // With low 0 and lowOpen set, 0 is refused and 0.001 passes; with lowOpen false, 0 passes as
  // well. NaN fails these comparisons, so it is refused even where no bound is set.
  constexpr bool holds(float x) const {
    return (lowOpen ? x > low : x >= low) && (highOpen ? x < high : x <= high);
  }
  // Completes a message that already names the key, once holds() has refused a number. Two bounds
  // are tried first, then low alone, then high alone: low 0 with lowOpen gives "must be above 0".
  std::string says() const {
    auto num = [](float f) {
      char buf[32];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
      auto r = std::to_chars(buf, buf + sizeof buf, f);
      // to_chars writes no terminating zero, so the string is made from the two pointers.
      return std::string(buf, r.ptr);
#else
      // A library without floating-point to_chars (the browser's): the fewest digits that read
      // back as the same float.
      for (int digits = 1;; ++digits) {
        // 0.1f stops at one digit, because "0.1" reads back as the same float. Nine significant
        // digits are enough for any float, so the loop ends there at the latest.
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
        if (digits >= 9 || std::strtof(buf, nullptr) == f) return std::string(buf);
      }
#endif
    };
    if (low != -kNone && high != kNone) return "must lie between " + num(low) + " and " + num(high);
    if (low != -kNone) return (lowOpen ? "must be above " : "must be at least ") + num(low);
    return (highOpen ? "must be below " : "must be at most ") + num(high);
  }
};
constexpr Range measured(std::string_view unit) {
  return {unit};
}
// The last field sets lowOpen, which is the difference from atLeast(): a radius of 0 is refused
// through this one, a height of 0 is accepted through the other.
constexpr Range above(float low, std::string_view unit) {
  return {unit, low, Range::kNone, true};
}
constexpr Range atLeast(float low, std::string_view unit) {
  return {unit, low};
}

// One scene-file key of a part record, read by its member's type. `dumped` keys also go to the
// dump.
template <class R>
struct Key {
  std::string_view name;
  // The alternative held tells the member's type, and readKey() and dumpKeys() choose by it
  // through std::visit. A new member type therefore needs an alternative here, a case in readKey()
  // and a jsonOf() overload.
  std::variant<float R::*, bool R::*, std::string R::*, Vec3 R::*, Color R::*, UiRect R::*,
               std::optional<Color> R::*, Vec3 (R::*)[2]>
      member;
  bool dumped = false;
  Range range = {};
};

// Reports one error at most, even when several components of a point are out of range. The caller
// is not told and stores the value all the same: the refusal is the error in the reader, not a gap
// in the record.
template <class R>
void checkRange(JsonReader& r, const Key<R>& k, const Place& w, std::initializer_list<float> xs) {
  for (float x : xs)
    if (!k.range.holds(x)) {
      r.error(w, std::string(k.range.what.empty() ? k.name : k.range.what) + " " + k.range.says());
      return;
    }
}

json colour(Color c) {
  return json::array({c.r, c.g, c.b, c.a});
}

// Picks the reader by the member's type and writes through the member pointer. A number or point
// that cannot be read leaves the record's earlier value. Ranges are checked for float and single
// Vec3 members only, so a range given to a key of another type has no effect.
template <class R>
void readKey(JsonReader& r, const Key<R>& k, const JsonValue& v, const Place& w, R& rec) {
  std::visit(Overloaded{
                 [&](float R::*m) {
                   float x;
                   if (!r.number(v, w, x)) return;
                   checkRange(r, k, w, {x});
                   rec.*m = x;
                 },
                 [&](bool R::*m) { r.boolean(v, w, rec.*m); },
                 [&](std::string R::*m) { r.text(v, w, rec.*m); },
                 [&](Vec3 R::*m) {
                   Vec3 p;
                   if (!r.vec3(v, w, p)) return;
                   checkRange(r, k, w, {p.x, p.y, p.z});
                   rec.*m = p;
                 },
                 [&](Color R::*m) { r.color(v, w, rec.*m); },
                 [&](UiRect R::*m) { r.rect(v, w, rec.*m); },
                 [&](std::optional<Color> R::*m) {
                   // Read into a local first, so that the optional stays empty after a bad colour,
                   // just as when no colour was given.
                   Color c;
                   if (r.color(v, w, c)) rec.*m = c;
                 },
                 [&](Vec3(R::*m)[2]) {
                   if (!v.isArray() || v.size() != 2) return r.error(w, "expected two points");
                   // Each point is read on its own, so an error in the first does not hide one in
                   // the second.
                   for (int i = 0; i < 2; ++i) r.vec3(v[i], w.index(i), (rec.*m)[i]);
                 },
             },
             k.member);
}

// Checks for unknown keys (those of the table and `extra` are known), then reads each key given.
template <class R, std::size_t N>
bool readKeys(JsonReader& r, const JsonValue& v, const Place& w, R& rec, const Key<R> (&keys)[N],
              std::initializer_list<std::string_view> extra = {}) {
  // This is the one case that returns false. Unknown keys and bad values are reported and reading
  // goes on, so a single pass shows them together and the caller still gets a record.
  if (!v.isObject()) {
    r.error(w, "expected an object");
    return false;
  }
  // Each value is found on the way, then read in the table's order.
  const JsonValue* given[N] = {};
  for (auto& [name, x] : v.members()) {
    bool known = false;
    for (std::size_t i = 0; i < N && !known; ++i)
      if (name == keys[i].name) {
        // Should a name come up twice, the later value replaces the earlier one.
        given[i] = &x;
        known = true;
      }
    // Keys in `extra` are merely let through here; the caller has to find and read them itself.
    for (std::string_view e : extra) known = known || name == e;
    if (!known) r.error(w.key(name), "unknown key \"" + std::string(name) + "\"");
  }
  for (std::size_t i = 0; i < N; ++i)
    if (given[i]) readKey(r, keys[i], *given[i], w.key(keys[i].name), rec);
  return true;
}

// dumpKeys() must compile for each member type a Key can hold, so there are overloads even for
// types whose keys are not dumped. The one for Vec3 stands outside this unnamed namespace because
// the header declares it.
json jsonOf(float f) {
  return f;
}
json jsonOf(bool b) {
  return b;
}
json jsonOf(const std::string& s) {
  return s;
}
json jsonOf(Color c) {
  return colour(c);
}
json jsonOf(const UiRect& r) {
  return json::array({r.x, r.y, r.w, r.h});
}
json jsonOf(const std::optional<Color>& c) {
  // An absent colour is written as JSON null.
  return c ? colour(*c) : json();
}
json jsonOf(const Vec3 (&p)[2]) {
  return json::array({jsonOf(p[0]), jsonOf(p[1])});
}

// Builds an object from the keys marked `dumped`, under their scene-file names. It needs the
// record type itself on the live object, so it suits parts that are copied as they are; body and
// render, whose live types differ, write their own entries.
template <class R, std::size_t N>
json dumpKeys(const R& rec, const Key<R> (&keys)[N]) {
  json out = json::object();
  for (auto& k : keys)
    if (k.dumped) std::visit([&](auto m) { out[k.name] = jsonOf(rec.*m); }, k.member);
  return out;
}

// --- The parts' keys ---------------------------------------------------------------------------

constexpr Key<Shape> kShapeKeys[] = {
    {"collide", &Shape::collide},
    {"friction", &Shape::friction, false, measured("Bullet's friction coefficient")},
    {"bounce", &Shape::bounce, false, measured("Bullet's restitution")}};
// These keys are read from the object under the shape's kind, as in {"box": {"size": [1, 2, 1]}},
// while kShapeKeys stand beside the kind. A size of 0 has to be allowed, since a plane's default
// is 10 x 0 x 10. The three keys are accepted under each kind, whether or not that kind uses them.
constexpr Key<Shape> kShapeSizeKeys[] = {
    {"size", &Shape::size, false, atLeast(0, "world units, before the object's scale")},
    {"radius", &Shape::radius, false, above(0, "world units, before the object's scale")},
    {"height", &Shape::height, false, atLeast(0, "world units, before the object's scale")}};
constexpr std::pair<const char*, ShapeKind> kShapeKinds[] = {{"box", ShapeKind::Box},
                                                             {"sphere", ShapeKind::Sphere},
                                                             {"capsule", ShapeKind::Capsule},
                                                             {"plane", ShapeKind::Plane}};
constexpr Key<BodyDef> kBodyKeys[] = {
    {"kinematic", &BodyDef::kinematic},
    {"mass", &BodyDef::mass, false, above(0, "mass units (Bullet's)")},
    {"ccd", &BodyDef::ccd},
    {"drag", &BodyDef::drag, false, measured("linear damping, a share of speed lost a second")},
    {"angularDrag", &BodyDef::angularDrag, false,
     measured("angular damping, a share of spin lost a second")}};
constexpr std::pair<const char*, unsigned> kFreezeNames[] = {
    {"posX", kFreezePosX},    {"posY", kFreezePosY},    {"posZ", kFreezePosZ},
    {"rotX", kFreezeRotX},    {"rotY", kFreezeRotY},    {"rotZ", kFreezeRotZ},
    {"position", kFreezePos}, {"rotation", kFreezeRot}, {"all", kFreezeAll}};
constexpr Key<RenderDef> kRenderKeys[] = {{"color", &RenderDef::color},
                                          {"material", &RenderDef::material},
                                          {"visible", &RenderDef::visible}};
constexpr Key<Line> kLineKeys[] = {{"points", &Line::points, true},
                                   {"visible", &Line::visible, true},
                                   {"width", &Line::width, false, measured("world units")},
                                   {"color", &Line::color}};
constexpr Key<Trail> kTrailKeys[] = {{"visible", &Trail::visible, true},
                                     {"time", &Trail::time, false, measured("seconds")},
                                     {"width", &Trail::width, false, measured("world units")},
                                     {"color", &Trail::color}};
// Both ends of fov are open, so 1 and 179 themselves are refused, and the message says "field of
// view" instead of "fov". A Range sees one key at a time, so far is compared with near in
// readCamera().
constexpr Key<Camera> kCameraKeys[] = {
    {"fov", &Camera::fov, false, {"degrees, vertical", 1, 179, true, true, "field of view"}},
    {"near", &Camera::nearClip, false, above(0, "world units")},
    {"far", &Camera::farClip, false, measured("world units")},
    {"background", &Camera::background}};
constexpr Key<SoundSource> kSoundKeys[] = {
    {"clip", &SoundSource::clip, true},
    {"playOnEnable", &SoundSource::playOnEnable},
    {"volume", &SoundSource::volume, false, measured("gain, 0 to 1")}};
constexpr Key<Button> kButtonKeys[] = {{"text", &Button::text, true},
                                       {"rect", &Button::rect},
                                       {"interactable", &Button::interactable, true},
                                       {"color", &Button::color}};
constexpr Key<ButtonTarget> kTargetKeys[] = {{"object", &ButtonTarget::object},
                                             {"method", &ButtonTarget::method},
                                             {"class", &ButtonTarget::className}};
constexpr Key<Label> kLabelKeys[] = {
    {"text", &Label::text, true},
    {"rect", &Label::rect},
    {"size", &Label::size, false, measured("text height in reference pixels")},
    {"color", &Label::color}};
constexpr Key<Panel> kPanelKeys[] = {{"rect", &Panel::rect}, {"color", &Panel::color}};

// --- What differs from reading the keys --------------------------------------------------------

using Materials = std::map<std::string, Material>;

// Empty only when the value is not an object. Bad keys still give a record, with their errors
// already in the reader.
template <class R, std::size_t N>
std::optional<R> readRecord(JsonReader& r, const JsonValue& v, const Place& w,
                            const Key<R> (&keys)[N]) {
  R rec;
  if (!readKeys(r, v, w, rec, keys)) return std::nullopt;
  return rec;
}

// Kind, size keys and common keys all end up in one Shape. If two kinds are given, the later one
// in kShapeKinds sets sh.kind, but the count in `given` then makes it an error.
void readShape(JsonReader& r, const JsonValue& v, const Place& w, ObjectDesc& d, const Materials&) {
  if (!v.isObject()) return r.error(w, "expected an object such as {\"box\": {}}");
  Shape sh;
  int given = 0;
  for (auto& [name, kind] : kShapeKinds) {
    const JsonValue* kindValue = v.find(name);
    if (!kindValue) continue;
    ++given;
    Place kw = w.key(name);
    sh.kind = kind;
    // Has to come before the size keys are read, so that a size from the file replaces this
    // default.
    if (kind == ShapeKind::Plane) sh.size = {10, 0, 10};
    readKeys(r, *kindValue, kw, sh, kShapeSizeKeys);
  }
  // The kind names are passed as extra keys because they were handled above; otherwise they would
  // be reported as unknown.
  readKeys(r, v, w, sh, kShapeKeys, {"box", "sphere", "capsule", "plane"});
  if (given != 1) r.error(w, "a shape is exactly one of box, sphere, capsule or plane");
  // The shape is stored even after an error. The default renderer added next stays if the entry
  // has no "render" key; readRender() comes later in the table and otherwise replaces it whole.
  d.shape = sh;
  // What is drawn is what collides.
  if (!d.render) d.render.emplace();
}

void readBody(JsonReader& r, const JsonValue& v, const Place& w, ObjectDesc& d, const Materials&) {
  BodyDef b;
  if (!readKeys(r, v, w, b, kBodyKeys, {"static", "freeze"})) return;
  if (const JsonValue* freeze = v.find("freeze")) {
    const JsonValue& f = *freeze;
    if (!f.isArray()) {
      r.error(w.key("freeze"), "expected an array such as [\"posZ\", \"rotation\"]");
    } else {
      for (std::size_t i = 0; i < f.size(); ++i) {
        std::string s;
        Place fw = w.key("freeze", i);
        if (!r.text(f[i], fw, s)) continue;
        // Zero means "no such name", as each entry of kFreezeNames has at least one bit. Adding it
        // to the mask below changes nothing.
        unsigned bit = 0;
        for (auto& [n, bits] : kFreezeNames)
          if (s == n) bit = bits;
        if (!bit) r.error(fw, "unknown axis \"" + s + "\" (posX..rotZ, position, rotation, all)");
        // Names add up, and overlaps do no harm: ["posZ", "rotation"] gives 4 | 56 = 60, and a
        // further "rotX" leaves it at 60.
        b.freeze |= bit;
      }
    }
  }
  bool isStatic = false;
  if (const JsonValue* st = v.find("static")) r.boolean(*st, w.key("static"), isStatic);
  // A static object gets no body record and so is only a collider. Its other body keys were still
  // read above, so mistakes in them are reported.
  if (!isStatic) d.body = b;
}

void readRender(JsonReader& r, const JsonValue& v, const Place& w, ObjectDesc& d,
                const Materials& materials) {
  auto rd = readRecord(r, v, w, kRenderKeys);
  if (!rd) return;
  // A name may be a scene material or a surface, and the scene's materials come first, as they do
  // when the render row builds the part. An empty name passes. An unknown one is an error, but the
  // record is kept.
  if (!rd->material.empty() && !materials.count(rd->material) && !surfaceNamed(rd->material))
    r.error(w.key("material"), "no material \"" + rd->material +
                                   "\" in this scene, nor a surface (wood, metal, plastic, glass, "
                                   "stone, turf, glossy)");
  d.render = rd;
}

void readCamera(JsonReader& r, const JsonValue& v, const Place& w, ObjectDesc& d,
                const Materials&) {
  auto c = readRecord(r, v, w, kCameraKeys);
  if (!c) return;
  // Defaults count here too: {"far": 0.2} alone is refused, because near is then 0.3. That near is
  // above 0 is checked by its own key's range.
  if (!(c->farClip > c->nearClip)) r.error(w, "need 0 < near < far");
  d.camera = c;
}

// {"end": {"seconds": 2, "position": [...], "rotation": [...], "scale": [...]}, ...}: one clip
// per trigger name. A value that is not an object switches on an animator with no clips.
void readAnimator(JsonReader& r, const JsonValue& v, const Place& w, ObjectDesc& d,
                  const Materials&) {
  Animator& a = d.animator.emplace();
  if (!v.isObject()) return;
  for (auto& [name, value] : v.members()) {
    const JsonValue& c = value;  // a plain reference: the lambda below may capture it
    Place cw = w.key(name);
    if (!c.isObject()) {
      r.error(cw, "expected {\"seconds\", \"position\", \"rotation\", \"scale\"}");
      continue;
    }
    r.keysOnly(c, cw, {"seconds", "position", "rotation", "scale"});
    AnimationClip clip;
    clip.trigger = std::string(name);
    if (const JsonValue* s = c.find("seconds")) {
      r.number(*s, cw.key("seconds"), clip.seconds);
      // Written as a negated >= so that NaN would be refused along with negative numbers.
      if (!(clip.seconds >= 0)) r.error(cw.key("seconds"), "seconds must not be negative");
    }
    // A target that is left out or cannot be read stays empty, which is not the same as a target
    // of [0, 0, 0].
    auto target = [&](const char* key, std::optional<Vec3>& out) {
      if (const JsonValue* t = c.find(key)) {
        Vec3 p;
        if (r.vec3(*t, cw.key(key), p)) out = p;
      }
    };
    target("position", clip.position);
    target("rotation", clip.rotation);
    target("scale", clip.scale);
    // The clip is kept even if some of its keys were reported, and clips stand in the order
    // members() gives them.
    a.clips.push_back(std::move(clip));
  }
}

void readButton(JsonReader& r, const JsonValue& v, const Place& w, ObjectDesc& d,
                const Materials&) {
  Button b;
  if (!readKeys(r, v, w, b, kButtonKeys, {"onClick"})) return;
  if (const JsonValue* onClick = v.find("onClick")) {
    const JsonValue& c = *onClick;
    if (!c.isArray())
      r.error(w.key("onClick"), "expected an array of {\"object\", \"method\"}");
    else
      for (std::size_t i = 0; i < c.size(); ++i) {
        Place cw = w.key("onClick", i);
        // Only "method" is required. Without "object" the target keeps its default ".", and
        // without "class" the class name stays empty. A bad entry is skipped and the rest are
        // still read.
        if (!c[i].isObject() || !c[i].contains("method")) {
          r.error(cw, "expected {\"object\": ..., \"method\": ...}");
          continue;
        }
        ButtonTarget t;
        readKeys(r, c[i], cw, t, kTargetKeys);
        b.onClick.push_back(t);
      }
  }
  d.button = b;
}

// Parts without extra rules: the keys and nothing else.
template <auto Member, auto Keys>
void readPlain(JsonReader& r, const JsonValue& v, const Place& w, ObjectDesc& d, const Materials&) {
  // Keys points to the whole array, so *Keys still carries the length that readRecord() deduces as
  // N. If the value is not an object, the slot is left as it was.
  if (auto rec = readRecord(r, v, w, *Keys)) d.*Member = rec;
}

// --- The table ---------------------------------------------------------------------------------

using ReadFn = void (*)(JsonReader&, const JsonValue&, const Place&, ObjectDesc&, const Materials&);
using BuildFn = void (*)(const ObjectDesc&, Object&, const std::vector<std::unique_ptr<Object>>&,
                         std::map<std::string, std::shared_ptr<Material>>&);
using DumpFn = void (*)(const Object&, json&);

// One part's path through the engine: read into the description, built onto the live object,
// written to the dump. These are plain function pointers, so a lambda put in a row must capture
// nothing.
struct PartRow {
  const char* key;  // in scene files and in the dump
  Needs needs;      // Needs::Object: no reference field requires this part
  bool (*inDesc)(const ObjectDesc&);
  bool (*onObject)(const Object&);
  ReadFn read;
  BuildFn build;
  DumpFn dump;  // null: not in the dump
};

// `pick` names the part's slot in a PartSet: [](auto& p) -> auto& { return p.line; }. Without
// `build` the live part is a copy of the record.
template <class Pick>
PartRow part(const char* key, Needs needs, Pick, ReadFn read, DumpFn dump, BuildFn build) {
  // Pick serves as a type only: each lambda makes its own Pick{}, needs no capture and so converts
  // to a function pointer. One pick fits both sides, because a description's optional and an
  // object's unique_ptr both convert to bool.
  return {key,
          needs,
          [](const ObjectDesc& d) { return bool(Pick{}(d)); },
          [](const Object& o) { return bool(Pick{}(o)); },
          read,
          build,
          dump};
}
template <class Pick>
PartRow part(const char* key, Needs needs, Pick pick, ReadFn read, DumpFn dump = nullptr) {
  BuildFn copy = [](const ObjectDesc& d, Object& o, const std::vector<std::unique_ptr<Object>>&,
                    std::map<std::string, std::shared_ptr<Material>>&) {
    // The live type is taken from the slot: for a line it is Line and the record is copied, for a
    // body it is RigidBody, whose constructor takes the BodyDef. If the description lacks the
    // part, the slot is not touched.
    auto& live = Pick{}(o);
    if (auto& def = Pick{}(d))
      live = std::make_unique<typename std::remove_reference_t<decltype(live)>::element_type>(*def);
  };
  return part(key, needs, pick, read, dump, copy);
}

// Made on the first call and shared from then on. The row order is the order of reading and
// building, and it also fixes the key bits that readParts() tests: row i, counted from 0, goes
// with bit kFirstPartKey + i. Adding or moving a row must keep the entry's bits in step.
const std::vector<PartRow>& table() {
  static const std::vector<PartRow> rows = {
      part(
          "shape", Needs::Object, [](auto& p) -> auto& { return p.shape; }, readShape),
      part(
          "body", Needs::Body, [](auto& p) -> auto& { return p.body; }, readBody,
          [](const Object& o, json& out) {
            // Written by hand because the live part is a RigidBody, which the member pointers in
            // kBodyKeys do not fit.
            out["body"] = {{"kinematic", o.body->isKinematic()},
                           {"mass", o.body->mass()},
                           {"constraints", o.body->constraints()},
                           {"velocity", jsonOf(o.body->velocity())}};
          }),
      part(
          "render", Needs::Render, [](auto& p) -> auto& { return p.render; }, readRender,
          [](const Object& o, json& out) { out["color"] = colour(o.render->material->color); },
          [](const ObjectDesc& d, Object& o, const std::vector<std::unique_ptr<Object>>&,
             std::map<std::string, std::shared_ptr<Material>>& materials) {
            if (!d.render) return;
            // A new Render starts with a material of its own, so a surface set below affects this
            // object alone. Only a material found by name is shared, through the pointer kept in
            // `materials`.
            o.render = std::make_unique<Render>();
            auto named = materials.find(d.render->material);
            if (!d.render->material.empty() && named != materials.end())
              o.render->material = named->second;
            else if (auto surface = surfaceNamed(d.render->material))
              o.render->material->surface = *surface;
            // A colour given with a named material colours every object that shares it.
            if (d.render->color) o.render->material->color = *d.render->color;
            o.render->visible = d.render->visible;
          }),
      part(
          "line", Needs::Line, [](auto& p) -> auto& { return p.line; },
          readPlain<&ObjectDesc::line, &kLineKeys>,
          [](const Object& o, json& out) { out["line"] = dumpKeys(*o.line, kLineKeys); }),
      part(
          "trail", Needs::Trail, [](auto& p) -> auto& { return p.trail; },
          readPlain<&ObjectDesc::trail, &kTrailKeys>,
          [](const Object& o, json& out) { out["trail"] = dumpKeys(*o.trail, kTrailKeys); }),
      part(
          "camera", Needs::Camera, [](auto& p) -> auto& { return p.camera; }, readCamera),
      part(
          "sound", Needs::Sound, [](auto& p) -> auto& { return p.sound; },
          readPlain<&ObjectDesc::sound, &kSoundKeys>,
          [](const Object& o, json& out) {
            out["sound"] = dumpKeys(*o.sound, kSoundKeys);
            // A running count rather than a scene-file key, so dumpKeys() does not supply it.
            out["sound"]["plays"] = o.sound->plays;
          }),
      // The clips come from the level data, the triggers from game code.
      part(
          "animator", Needs::Animator, [](auto& p) -> auto& { return p.animator; }, readAnimator,
          [](const Object& o, json& out) {
            out["animator"] = {{"triggers", o.animator->triggers}};
            // `playing` is an index, and the dump only tells whether it is 0 or more. An animator
            // without clips shows its triggers and no "playing" entry.
            if (!o.animator->clips.empty()) out["animator"]["playing"] = o.animator->playing >= 0;
          }),
      part(
          "button", Needs::Button, [](auto& p) -> auto& { return p.button; }, readButton,
          [](const Object& o, json& out) { out["button"] = dumpKeys(*o.button, kButtonKeys); },
          [](const ObjectDesc& d, Object& o, const std::vector<std::unique_ptr<Object>>& objects,
             std::map<std::string, std::shared_ptr<Material>>&) {
            if (!d.button) return;
            // The record is copied, then each target's index becomes a pointer. `objects` must
            // already reach as far as the highest index used, even for targets later in the scene.
            // An index of -1 gives null. The pointers own nothing, and they survive growth of the
            // vector because each object sits behind a unique_ptr.
            o.button = std::make_unique<Button>(*d.button);
            for (auto& t : o.button->onClick)
              t.target = t.objectIndex >= 0 ? objects[t.objectIndex].get() : nullptr;
          }),
      part(
          "label", Needs::Label, [](auto& p) -> auto& { return p.label; },
          readPlain<&ObjectDesc::label, &kLabelKeys>,
          [](const Object& o, json& out) { out["label"] = dumpKeys(*o.label, kLabelKeys); }),
      part(
          "panel", Needs::Object, [](auto& p) -> auto& { return p.panel; },
          readPlain<&ObjectDesc::panel, &kPanelKeys>),
  };
  return rows;
}

// Null for Needs::Object, which any object satisfies.
const PartRow* rowFor(Needs n) {
  // Must return before the search: the shape and panel rows also carry Needs::Object, so the loop
  // would find "shape" and demand a shape of any object.
  if (n == Needs::Object) return nullptr;
  for (auto& row : table())
    if (row.needs == n) return &row;
  // A Needs value without a row ends here, and descHas() and objectHas() take null as satisfied. A
  // new value is therefore not enforced until its row exists.
  return nullptr;
}

}  // namespace

json jsonOf(Vec3 v) {
  return json::array({v.x, v.y, v.z});
}

const std::vector<const char*>& partKeys() {
  // Taken from table() so that names and rows keep the same order. The pointers are to string
  // literals and stay valid.
  static const std::vector<const char*> keys = [] {
    std::vector<const char*> out;
    for (auto& row : table()) out.push_back(row.key);
    return out;
  }();
  return keys;
}

void readParts(JsonReader& reader, const Entry& entry, const Place& where, ObjectDesc& desc,
               const Materials& materials) {
  // Most objects give a few parts: what is absent is found absent in the entry's key bits.
  std::uint64_t given = entry.keyMask();
  int bit = kFirstPartKey;
  // bit++ runs for each row, present or not, which keeps the bit in step with the row. A set bit
  // is also the reason the result of find() is dereferenced without a test.
  for (auto& row : table())
    if (given & keyBit(bit++))
      row.read(reader, *entry.find(row.key), where.key(row.key), desc, materials);
}

void buildParts(const ObjectDesc& desc, Object& object,
                const std::vector<std::unique_ptr<Object>>& objects,
                std::map<std::string, std::shared_ptr<Material>>& materials) {
  // Runs for absent parts as well, so each build function has to test the description itself
  // before using its record.
  for (auto& row : table()) row.build(desc, object, objects, materials);
}

void dumpParts(const Object& object, json& entry) {
  // The dump functions dereference their part without a test, so onObject() must hold first.
  // Shape, camera and panel have no dump function and are passed over.
  for (auto& row : table())
    if (row.dump && row.onObject(object)) row.dump(object, entry);
}

bool descHas(const ObjectDesc& desc, Needs needs) {
  const PartRow* row = rowFor(needs);
  return !row || row->inDesc(desc);
}

bool objectHas(const Object& object, Needs needs) {
  const PartRow* row = rowFor(needs);
  return !row || row->onObject(object);
}

const char* toString(Needs needs) {
  const PartRow* row = rowFor(needs);
  // The row's scene-file key doubles as the name, so a message built with it uses the word found
  // in the file.
  return row ? row->key : "object";
}

}  // namespace bc
