#include "engine/scene_file.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace bc {

using json = nlohmann::json;

std::string Diagnostic::str() const {
  std::string s = file;
  if (!where.empty()) s += ": " + where;
  s += warning ? ": warning: " : ": error: ";
  return s + message;
}

std::string SceneLoad::errors() const {
  std::string out;
  for (auto& d : diagnostics)
    if (!d.warning) out += (out.empty() ? "" : "\n") + d.str();
  return out;
}

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n;
    unsigned cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c >> 5) == 6) {
      n = 1;
      cp = c & 0x1f;
    } else if ((c >> 4) == 14) {
      n = 2;
      cp = c & 0x0f;
    } else if ((c >> 3) == 30) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) ||
        cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += n + 1;
  }
  return true;
}

std::optional<Color> parseColor(std::string_view h) {
  if (h.empty() || h[0] != '#') return std::nullopt;
  h.remove_prefix(1);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (char c : h)
    if (hex(c) < 0) return std::nullopt;
  Color col;
  if (h.size() == 3 || h.size() == 4) {
    float v[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < h.size(); ++i) v[i] = hex(h[i]) * 17 / 255.0f;
    col = {v[0], v[1], v[2], v[3]};
  } else if (h.size() == 6 || h.size() == 8) {
    float v[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < h.size() / 2; ++i)
      v[i] = (hex(h[2 * i]) * 16 + hex(h[2 * i + 1])) / 255.0f;
    col = {v[0], v[1], v[2], v[3]};
  } else {
    return std::nullopt;
  }
  return col;
}

namespace {

std::string escapePointer(const std::string& k) {
  std::string out;
  for (char c : k) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

// Deepest bracket nesting, checked before parsing so absurd input is refused cheaply.
bool depthWithin(std::string_view text, int limit, std::size_t& where) {
  int depth = 0;
  bool inString = false, escape = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') inString = true;
    if (c == '[' || c == '{') {
      if (++depth > limit) {
        where = i;
        return false;
      }
    }
    if (c == ']' || c == '}') --depth;
  }
  return true;
}

std::string lineColumn(std::string_view text, std::size_t byte) {
  int line = 1, col = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

// One pending object while expanding prefabs and children.
struct RawObject {
  json entry;
  std::string where;  // JSON pointer of the entry in the file
  int parent = -1;    // index in the flat list, from nesting
  int depth = 0;
};

class Loader {
 public:
  Loader(const Registry& r, std::string file, std::filesystem::path prefabs)
      : reg_(r), file_(std::move(file)), prefabDir_(std::move(prefabs)) {}

  SceneLoad run(std::string_view text) {
    SceneLoad out;
    std::size_t at = 0;
    if (text.size() > kMaxSceneBytes) {
      error("", "file is larger than " + std::to_string(kMaxSceneBytes) + " bytes");
      return finish(out);
    }
    if (!depthWithin(text, kMaxJsonDepth, at)) {
      error(lineColumn(text, at),
            "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      return finish(out);
    }
    json root;
    try {
      root = json::parse(text);
    } catch (const json::parse_error& e) {
      std::string msg = e.what();
      auto p = msg.find("]: ");
      error(lineColumn(text, e.byte > 0 ? e.byte - 1 : 0),
            "malformed JSON: " + (p == std::string::npos ? msg : msg.substr(p + 3)));
      return finish(out);
    } catch (const json::out_of_range& e) {
      // Number overflow: the message quotes the literal, which locates it.
      std::string msg = e.what();
      std::string where;
      auto q = msg.find('\'');
      auto q2 = q == std::string::npos ? q : msg.find('\'', q + 1);
      if (q2 != std::string::npos) {
        auto lit = text.find(msg.substr(q + 1, q2 - q - 1));
        if (lit != std::string_view::npos) where = lineColumn(text, lit);
      }
      error(where, "number is not finite: " + msg.substr(msg.find(' ') + 1));
      return finish(out);
    }
    SceneDesc scene;
    scene.file = file_;
    if (!root.is_object()) {
      error("", "a scene is a JSON object with \"objects\"");
      return finish(out);
    }
    for (auto& [k, v] : root.items()) {
      if (k != "objects" && k != "gravity" && k != "materials" && k != "comment")
        error("/" + escapePointer(k), "unknown key \"" + k + "\"");
    }
    if (root.contains("gravity")) vec3(root["gravity"], "/gravity", scene.gravity);
    if (root.contains("materials")) {
      const json& m = root["materials"];
      if (!m.is_object()) {
        error("/materials", "expected an object of named materials");
      } else {
        for (auto& [name, entry] : m.items()) {
          std::string w = "/materials/" + escapePointer(name);
          Material mat;
          mat.name = name;
          if (entry.is_object() && entry.contains("color"))
            color(entry["color"], w + "/color", mat.color);
          else
            error(w, "a material needs a \"color\"");
          scene.materials[name] = mat;
        }
      }
    }
    if (!root.contains("objects") || !root["objects"].is_array()) {
      error("/objects", "expected an array of objects");
      return finish(out);
    }
    const json& objs = root["objects"];
    for (std::size_t i = 0; i < objs.size(); ++i)
      expand(objs[i], "/objects/" + std::to_string(i), -1, 0, {});
    materials_ = &scene.materials;
    buildObjects(scene);
    if (!hasErrors()) {
      resolveParents(scene);
      buildNames(scene);
      if (!hasErrors()) resolveBehaviours(scene);
    }
    if (!hasErrors()) out.scene = std::move(scene);
    return finish(out);
  }

 private:
  SceneLoad& finish(SceneLoad& out) {
    out.diagnostics = std::move(diags_);
    return out;
  }
  void error(std::string where, std::string msg) {
    diags_.push_back({file_, std::move(where), std::move(msg), false});
  }
  void warn(std::string where, std::string msg) {
    diags_.push_back({file_, std::move(where), std::move(msg), true});
  }
  bool hasErrors() const {
    for (auto& d : diags_)
      if (!d.warning) return true;
    return false;
  }

  bool number(const json& v, const std::string& w, float& out) {
    if (!v.is_number()) {
      error(w, "expected a number");
      return false;
    }
    double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 3.0e38) {
      error(w, "number is not finite");
      return false;
    }
    out = static_cast<float>(d);
    return true;
  }
  bool boolean(const json& v, const std::string& w, bool& out) {
    if (!v.is_boolean()) {
      error(w, "expected true or false");
      return false;
    }
    out = v.get<bool>();
    return true;
  }
  bool text(const json& v, const std::string& w, std::string& out) {
    if (!v.is_string()) {
      error(w, "expected a string");
      return false;
    }
    out = v.get<std::string>();
    if (!validUtf8(out)) {
      error(w, "text is not valid UTF-8");
      return false;
    }
    return true;
  }
  bool vec3(const json& v, const std::string& w, Vec3& out) {
    if (!v.is_array() || v.size() != 3) {
      error(w, "expected [x, y, z]");
      return false;
    }
    float f[3];
    for (int i = 0; i < 3; ++i)
      if (!number(v[i], w + "/" + std::to_string(i), f[i])) return false;
    out = {f[0], f[1], f[2]};
    return true;
  }
  bool color(const json& v, const std::string& w, Color& out) {
    if (v.is_string()) {
      auto c = parseColor(v.get<std::string>());
      if (!c) {
        error(w, "expected a colour \"#rgb\", \"#rrggbb\" or \"#rrggbbaa\"");
        return false;
      }
      out = *c;
      return true;
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
      float f[4] = {1, 1, 1, 1};
      for (std::size_t i = 0; i < v.size(); ++i)
        if (!number(v[i], w + "/" + std::to_string(i), f[i])) return false;
      out = {f[0], f[1], f[2], f[3]};
      return true;
    }
    error(w, "expected a colour \"#rrggbb\" or [r, g, b, a]");
    return false;
  }
  bool rect(const json& v, const std::string& w, UiRect& out) {
    if (!v.is_array() || v.size() != 4) {
      error(w, "expected [x, y, width, height]");
      return false;
    }
    float f[4];
    for (int i = 0; i < 4; ++i)
      if (!number(v[i], w + "/" + std::to_string(i), f[i])) return false;
    out = {f[0], f[1], f[2], f[3]};
    return true;
  }
  void keysOnly(const json& v, const std::string& w, std::initializer_list<const char*> keys) {
    for (auto& [k, x] : v.items()) {
      bool known = false;
      for (const char* key : keys) known = known || k == key;
      if (!known) error(w + "/" + escapePointer(k), "unknown key \"" + k + "\"");
    }
  }

  // Merges an instance over its prefab: objects merge key by key, behaviours by class, children by
  // name; anything else replaces.
  static void mergeOver(json& base, const json& over) {
    for (auto& [k, v] : over.items()) {
      if (k == "use") continue;
      if (k == "behaviours" && v.is_array() && base.contains(k) && base[k].is_array()) {
        for (auto& b : v) {
          bool merged = false;
          if (b.is_object() && b.contains("class"))
            for (auto& pb : base[k])
              if (pb.is_object() && pb.value("class", json()) == b["class"]) {
                mergeOver(pb, b);
                merged = true;
                break;
              }
          if (!merged) base[k].push_back(b);
        }
      } else if (k == "children" && v.is_array() && base.contains(k) && base[k].is_array()) {
        for (auto& c : v) {
          bool merged = false;
          if (c.is_object() && c.contains("name"))
            for (auto& pc : base[k])
              if (pc.is_object() && pc.value("name", json()) == c["name"]) {
                mergeOver(pc, c);
                merged = true;
                break;
              }
          if (!merged) base[k].push_back(c);
        }
      } else if (v.is_object() && base.contains(k) && base[k].is_object()) {
        mergeOver(base[k], v);
      } else {
        base[k] = v;
      }
    }
  }

  bool loadPrefab(const std::string& name, const std::string& w, json& out) {
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find("..") != std::string::npos ||
        !validUtf8(name)) {
      error(w, "prefab name \"" + name + "\" is not a plain name");
      return false;
    }
    auto it = prefabCache_.find(name);
    if (it != prefabCache_.end()) {
      out = it->second;
      return true;
    }
    std::filesystem::path p = prefabDir_ / (name + ".json");
    std::ifstream in(p, std::ios::binary);
    if (!in) {
      error(w, "prefab \"" + name + "\" not found (" + p.string() + ")");
      return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string t = ss.str();
    std::size_t at = 0;
    if (t.size() > kMaxSceneBytes || !depthWithin(t, kMaxJsonDepth, at)) {
      error(w, "prefab \"" + name + "\" is too large or nested too deep");
      return false;
    }
    try {
      out = json::parse(t);
    } catch (const json::parse_error& e) {
      error(w,
            "prefab \"" + name + "\": malformed JSON at " + lineColumn(t, e.byte ? e.byte - 1 : 0));
      return false;
    }
    if (!out.is_object()) {
      error(w, "prefab \"" + name + "\" is not a JSON object");
      return false;
    }
    prefabCache_[name] = out;
    return true;
  }

  void expand(const json& entryIn, const std::string& w, int parent, int depth,
              std::vector<std::string> usedPrefabs) {
    if (depth > kMaxObjectDepth) {
      error(w, "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
      return;
    }
    if (!entryIn.is_object()) {
      error(w, "an object must be a JSON object");
      return;
    }
    json entry = entryIn;
    while (entry.contains("use")) {
      std::string name;
      if (!text(entry["use"], w + "/use", name)) return;
      for (auto& u : usedPrefabs)
        if (u == name) {
          error(w + "/use", "prefab \"" + name + "\" uses itself");
          return;
        }
      usedPrefabs.push_back(name);
      json base;
      if (!loadPrefab(name, w + "/use", base)) return;
      json inst = entry;
      inst.erase("use");
      mergeOver(base, inst);
      entry = base;
    }
    int index = static_cast<int>(raw_.size());
    raw_.push_back({entry, w, parent, depth});
    if (entry.contains("children")) {
      const json& ch = entry["children"];
      if (!ch.is_array()) {
        error(w + "/children", "expected an array of objects");
        return;
      }
      for (std::size_t i = 0; i < ch.size(); ++i)
        expand(ch[i], w + "/children/" + std::to_string(i), index, depth + 1, usedPrefabs);
    }
  }

  static unsigned freezeBit(const std::string& s) {
    static const std::pair<const char*, unsigned> names[] = {
        {"posX", kFreezePosX},    {"posY", kFreezePosY},    {"posZ", kFreezePosZ},
        {"rotX", kFreezeRotX},    {"rotY", kFreezeRotY},    {"rotZ", kFreezeRotZ},
        {"position", kFreezePos}, {"rotation", kFreezeRot}, {"all", kFreezeAll}};
    for (auto& [n, b] : names)
      if (s == n) return b;
    return 0;
  }

  void buildObjects(SceneDesc& scene) {
    for (auto& r : raw_) {
      ObjectDesc d;
      const json& s = r.entry;
      const std::string& w = r.where;
      d.parent = r.parent;
      keysOnly(s, w,
               {"name",   "tag",   "active", "position", "rotation",   "scale",    "parent",
                "shape",  "body",  "render", "line",     "trail",      "sound",    "camera",
                "button", "label", "panel",  "animator", "behaviours", "children", "comment"});
      if (!s.contains("name")) {
        error(w, "an object needs a \"name\"");
      } else if (text(s["name"], w + "/name", d.name)) {
        if (d.name.empty() || d.name.find('/') != std::string::npos)
          error(w + "/name", "a name is not empty and has no '/'");
      }
      if (s.contains("tag")) text(s["tag"], w + "/tag", d.tag);
      if (s.contains("active")) boolean(s["active"], w + "/active", d.active);
      if (s.contains("position")) vec3(s["position"], w + "/position", d.position);
      if (s.contains("rotation")) vec3(s["rotation"], w + "/rotation", d.rotation);
      if (s.contains("scale")) vec3(s["scale"], w + "/scale", d.scale);
      if (s.contains("shape")) shape(s["shape"], w + "/shape", d);
      if (s.contains("body")) body(s["body"], w + "/body", d);
      if (s.contains("render")) render(s["render"], w + "/render", d);
      if (s.contains("line")) line(s["line"], w + "/line", d);
      if (s.contains("trail")) trail(s["trail"], w + "/trail", d);
      if (s.contains("camera")) camera(s["camera"], w + "/camera", d);
      if (s.contains("sound")) sound(s["sound"], w + "/sound", d);
      if (s.contains("animator")) d.animator = true;
      if (s.contains("button")) button(s["button"], w + "/button", d);
      if (s.contains("label")) label(s["label"], w + "/label", d);
      if (s.contains("panel")) panel(s["panel"], w + "/panel", d);
      if (s.contains("behaviours") && !s["behaviours"].is_array())
        error(w + "/behaviours", "expected an array of behaviours");
      if (d.shape && !d.hasRender) d.hasRender = true;
      scene.objects.push_back(std::move(d));
    }
  }

  void shape(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object such as {\"box\": {}}");
    Shape sh;
    int kinds = 0;
    for (auto& [k, x] : v.items()) {
      std::string kw = w + "/" + escapePointer(k);
      if (k == "box" || k == "sphere" || k == "capsule" || k == "plane") {
        ++kinds;
        if (!x.is_object()) {
          error(kw, "expected an object");
          continue;
        }
        keysOnly(x, kw, {"size", "radius", "height"});
        sh.kind = k == "box"       ? ShapeKind::Box
                  : k == "sphere"  ? ShapeKind::Sphere
                  : k == "capsule" ? ShapeKind::Capsule
                                   : ShapeKind::Plane;
        if (sh.kind == ShapeKind::Plane) sh.size = {10, 0, 10};
        if (x.contains("size")) vec3(x["size"], kw + "/size", sh.size);
        if (x.contains("radius")) number(x["radius"], kw + "/radius", sh.radius);
        if (x.contains("height")) number(x["height"], kw + "/height", sh.height);
        if (sh.size.x < 0 || sh.size.y < 0 || sh.size.z < 0 || sh.radius <= 0 || sh.height < 0)
          error(kw, "sizes must be positive");
      } else if (k == "collide") {
        boolean(x, kw, sh.collide);
      } else if (k == "friction") {
        number(x, kw, sh.friction);
      } else if (k == "bounce") {
        number(x, kw, sh.bounce);
      } else {
        error(kw, "unknown key \"" + k + "\"");
      }
    }
    if (kinds != 1) error(w, "a shape is exactly one of box, sphere, capsule or plane");
    d.shape = sh;
  }

  void body(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object");
    keysOnly(v, w, {"static", "kinematic", "mass", "freeze", "ccd", "drag", "angularDrag"});
    bool isStatic = false;
    if (v.contains("static")) boolean(v["static"], w + "/static", isStatic);
    BodyDesc b;
    if (v.contains("kinematic")) boolean(v["kinematic"], w + "/kinematic", b.kinematic);
    if (v.contains("mass") && number(v["mass"], w + "/mass", b.mass) && !(b.mass > 0))
      error(w + "/mass", "mass must be above 0");
    if (v.contains("ccd")) boolean(v["ccd"], w + "/ccd", b.ccd);
    if (v.contains("drag")) number(v["drag"], w + "/drag", b.drag);
    if (v.contains("angularDrag")) number(v["angularDrag"], w + "/angularDrag", b.angularDrag);
    if (v.contains("freeze")) {
      const json& f = v["freeze"];
      if (!f.is_array()) {
        error(w + "/freeze", "expected an array such as [\"posZ\", \"rotation\"]");
      } else {
        for (std::size_t i = 0; i < f.size(); ++i) {
          std::string s;
          std::string fw = w + "/freeze/" + std::to_string(i);
          if (!text(f[i], fw, s)) continue;
          unsigned bit = freezeBit(s);
          if (!bit) error(fw, "unknown axis \"" + s + "\" (posX..rotZ, position, rotation, all)");
          b.freeze |= bit;
        }
      }
    }
    if (!isStatic) d.body = b;
  }

  void render(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object");
    keysOnly(v, w, {"color", "material", "visible"});
    d.hasRender = true;
    if (v.contains("color")) {
      Color c;
      if (color(v["color"], w + "/color", c)) d.color = c;
    }
    if (v.contains("material") && text(v["material"], w + "/material", d.material) &&
        !materials_->count(d.material))
      error(w + "/material", "no material \"" + d.material + "\" in this scene");
    if (v.contains("visible")) boolean(v["visible"], w + "/visible", d.renderVisible);
  }

  void line(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object");
    keysOnly(v, w, {"points", "visible", "width", "color"});
    Line l;
    if (v.contains("points")) {
      const json& p = v["points"];
      if (!p.is_array() || p.size() != 2)
        error(w + "/points", "expected two points");
      else
        for (int i = 0; i < 2; ++i) vec3(p[i], w + "/points/" + std::to_string(i), l.points[i]);
    }
    if (v.contains("visible")) boolean(v["visible"], w + "/visible", l.visible);
    if (v.contains("width")) number(v["width"], w + "/width", l.width);
    if (v.contains("color")) color(v["color"], w + "/color", l.color);
    d.line = l;
  }

  void trail(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object");
    keysOnly(v, w, {"visible", "time", "width", "color"});
    Trail t;
    if (v.contains("visible")) boolean(v["visible"], w + "/visible", t.visible);
    if (v.contains("time")) number(v["time"], w + "/time", t.time);
    if (v.contains("width")) number(v["width"], w + "/width", t.width);
    if (v.contains("color")) color(v["color"], w + "/color", t.color);
    d.trail = t;
  }

  void camera(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object");
    keysOnly(v, w, {"fov", "near", "far", "background"});
    Camera c;
    if (v.contains("fov")) number(v["fov"], w + "/fov", c.fov);
    if (v.contains("near")) number(v["near"], w + "/near", c.nearClip);
    if (v.contains("far")) number(v["far"], w + "/far", c.farClip);
    if (v.contains("background")) color(v["background"], w + "/background", c.background);
    if (!(c.fov > 1 && c.fov < 179)) error(w + "/fov", "field of view must lie between 1 and 179");
    if (!(c.nearClip > 0 && c.farClip > c.nearClip)) error(w, "need 0 < near < far");
    d.camera = c;
  }

  void sound(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object");
    keysOnly(v, w, {"clip", "playOnEnable", "volume"});
    SoundSource s;
    if (v.contains("clip")) text(v["clip"], w + "/clip", s.clip);
    if (v.contains("playOnEnable")) boolean(v["playOnEnable"], w + "/playOnEnable", s.playOnEnable);
    if (v.contains("volume")) number(v["volume"], w + "/volume", s.volume);
    d.sound = s;
  }

  void button(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object");
    keysOnly(v, w, {"text", "rect", "interactable", "onClick", "color"});
    Button b;
    if (v.contains("text")) text(v["text"], w + "/text", b.text);
    if (v.contains("rect")) rect(v["rect"], w + "/rect", b.rect);
    if (v.contains("interactable")) boolean(v["interactable"], w + "/interactable", b.interactable);
    if (v.contains("color")) color(v["color"], w + "/color", b.color);
    if (v.contains("onClick")) {
      const json& c = v["onClick"];
      if (!c.is_array())
        error(w + "/onClick", "expected an array of {\"object\", \"method\"}");
      else
        for (std::size_t i = 0; i < c.size(); ++i) {
          std::string cw = w + "/onClick/" + std::to_string(i);
          if (!c[i].is_object() || !c[i].contains("method")) {
            error(cw, "expected {\"object\": ..., \"method\": ...}");
            continue;
          }
          keysOnly(c[i], cw, {"object", "method", "class"});
          ButtonTarget t;
          t.object = ".";
          if (c[i].contains("object")) text(c[i]["object"], cw + "/object", t.object);
          text(c[i]["method"], cw + "/method", t.method);
          if (c[i].contains("class")) text(c[i]["class"], cw + "/class", t.className);
          b.onClick.push_back(t);
        }
    }
    d.button = b;
  }

  void label(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object");
    keysOnly(v, w, {"text", "rect", "size", "color"});
    Label l;
    if (v.contains("text")) text(v["text"], w + "/text", l.text);
    if (v.contains("rect")) rect(v["rect"], w + "/rect", l.rect);
    if (v.contains("size")) number(v["size"], w + "/size", l.size);
    if (v.contains("color")) color(v["color"], w + "/color", l.color);
    d.label = l;
  }

  void panel(const json& v, const std::string& w, ObjectDesc& d) {
    if (!v.is_object()) return error(w, "expected an object");
    keysOnly(v, w, {"rect", "color"});
    Panel p;
    if (v.contains("rect")) rect(v["rect"], w + "/rect", p.rect);
    if (v.contains("color")) color(v["color"], w + "/color", p.color);
    d.panel = p;
  }

  // Runs again once parents are final (objects may be reordered); start from empty each time.
  void buildNames(const SceneDesc& scene) {
    byName_.clear();
    children_.assign(scene.objects.size(), {});
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
      byName_[scene.objects[i].name].push_back(static_cast<int>(i));
      if (scene.objects[i].parent >= 0)
        children_[scene.objects[i].parent].push_back(static_cast<int>(i));
    }
    objects_ = &scene.objects;
  }

  // Resolves a reference: "." (self), "./a/b" or "../x" (relative), "a/b" (path whose first part
  // is a unique name), "name" (unique name).
  int resolve(const std::string& ref, int self, const std::string& w) {
    if (ref.empty()) {
      error(w, "empty reference");
      return -1;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
      auto p = ref.find('/', start);
      parts.push_back(ref.substr(start, p == std::string::npos ? std::string::npos : p - start));
      if (p == std::string::npos) break;
      start = p + 1;
    }
    int cur;
    std::size_t i = 0;
    if (parts[0] == "." || parts[0] == "..") {
      if (self < 0) {
        error(w, "relative reference \"" + ref + "\" has nothing to start from");
        return -1;
      }
      cur = self;
    } else {
      auto it = byName_.find(parts[0]);
      if (it == byName_.end()) {
        error(w, "no object named \"" + parts[0] + "\"");
        return -1;
      }
      if (it->second.size() > 1) {
        error(w, "\"" + parts[0] + "\" names " + std::to_string(it->second.size()) +
                     " objects; use a path such as \"parent/" + parts[0] + "\"");
        return -1;
      }
      cur = it->second[0];
      i = 1;
    }
    for (; i < parts.size(); ++i) {
      const std::string& p = parts[i];
      if (p == ".") continue;
      if (p == "..") {
        cur = (*objects_)[cur].parent;
        if (cur < 0) {
          error(w, "\"" + ref + "\" goes above the top of the scene");
          return -1;
        }
        continue;
      }
      int found = -1, count = 0;
      for (int c : children_[cur])
        if ((*objects_)[c].name == p) {
          found = c;
          ++count;
        }
      if (count == 0) {
        error(w, "\"" + (*objects_)[cur].name + "\" has no child \"" + p + "\"");
        return -1;
      }
      if (count > 1) {
        error(w, "\"" + (*objects_)[cur].name + "\" has " + std::to_string(count) +
                     " children named \"" + p + "\"");
        return -1;
      }
      cur = found;
    }
    return cur;
  }

  void resolveParents(SceneDesc& scene) {
    // Names for lookups before parents are final: children nested in a entry already know theirs.
    buildNames(scene);
    for (std::size_t i = 0; i < raw_.size(); ++i) {
      const json& s = raw_[i].entry;
      if (!s.contains("parent") || s["parent"].is_null()) continue;
      std::string ref;
      std::string w = raw_[i].where + "/parent";
      if (!text(s["parent"], w, ref)) continue;
      if (scene.objects[i].parent >= 0) {
        error(w, "a nested child already has its parent");
        continue;
      }
      int p = resolve(ref, -1, w);
      if (p >= 0) scene.objects[i].parent = p;
    }
    // Cycles.
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
      std::set<int> seen;
      int cur = static_cast<int>(i);
      while (cur >= 0) {
        if (!seen.insert(cur).second) {
          error(raw_[i].where + "/parent",
                "parent cycle through \"" + scene.objects[i].name + "\"");
          break;
        }
        cur = scene.objects[cur].parent;
      }
    }
    if (hasErrors()) return;
    // Parents before children keeps instantiation and physics order simple.
    std::vector<int> order, state(scene.objects.size(), 0);
    std::function<void(int)> visit = [&](int k) {
      if (state[k]) return;
      state[k] = 1;
      if (scene.objects[k].parent >= 0) visit(scene.objects[k].parent);
      order.push_back(k);
    };
    for (std::size_t i = 0; i < scene.objects.size(); ++i) visit(static_cast<int>(i));
    bool identity = true;
    for (std::size_t i = 0; i < order.size(); ++i) identity = identity && order[i] == int(i);
    if (!identity) {
      std::vector<int> newIndex(order.size());
      for (std::size_t i = 0; i < order.size(); ++i) newIndex[order[i]] = static_cast<int>(i);
      std::vector<ObjectDesc> objs(order.size());
      std::vector<RawObject> raws(order.size());
      for (std::size_t i = 0; i < order.size(); ++i) {
        objs[i] = std::move(scene.objects[order[i]]);
        if (objs[i].parent >= 0) objs[i].parent = newIndex[objs[i].parent];
        raws[i] = std::move(raw_[order[i]]);
      }
      scene.objects = std::move(objs);
      raw_ = std::move(raws);
    }
  }

  void resolveBehaviours(SceneDesc& scene) {
    // Classes and fields first, so that button targets can be checked against them.
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
      const json& s = raw_[i].entry;
      if (!s.contains("behaviours") || !s["behaviours"].is_array()) continue;
      const json& bs = s["behaviours"];
      for (std::size_t j = 0; j < bs.size(); ++j) {
        std::string w = raw_[i].where + "/behaviours/" + std::to_string(j);
        const json& b = bs[j];
        if (!b.is_object() || !b.contains("class")) {
          error(w, "a behaviour needs a \"class\"");
          continue;
        }
        keysOnly(b, w, {"class", "enabled", "fields", "comment"});
        std::string cls;
        if (!text(b["class"], w + "/class", cls)) continue;
        BehaviourDesc d;
        d.cls = reg_.find(cls);
        if (!d.cls) {
          error(w + "/class", "unknown behaviour class \"" + cls + "\"");
          continue;
        }
        if (b.contains("enabled")) boolean(b["enabled"], w + "/enabled", d.enabled);
        std::set<std::string> given;
        if (b.contains("fields")) {
          const json& fs = b["fields"];
          if (!fs.is_object()) {
            error(w + "/fields", "expected an object of field values");
          } else {
            for (auto& [name, v] : fs.items()) {
              std::string fw = w + "/fields/" + escapePointer(name);
              const FieldInfo* f = d.cls->field(name);
              if (!f) {
                error(fw, "class \"" + cls + "\" has no public field \"" + name + "\"");
                continue;
              }
              FieldValue fv;
              fv.field = f;
              if (fieldValue(*f, v, static_cast<int>(i), fw, fv)) {
                given.insert(name);
                d.fields.push_back(std::move(fv));
              }
            }
          }
        }
        std::string unset;
        for (auto& f : d.cls->fields)
          if ((f.kind == FieldKind::Ref || f.kind == FieldKind::RefList) && !f.setAtStart &&
              !given.count(f.name))
            unset += (unset.empty() ? "" : ", ") + f.name;
        for (auto& fv : d.fields)
          if (fv.field->kind == FieldKind::Ref && fv.refs.size() == 1 && fv.refs[0] < 0)
            unset += (unset.empty() ? "" : ", ") + fv.field->name;
        if (!unset.empty()) warn(w, cls + ": unset references: " + unset);
        scene.objects[i].behaviours.push_back(std::move(d));
      }
    }
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
      auto& o = scene.objects[i];
      if (!o.button) continue;
      for (std::size_t k = 0; k < o.button->onClick.size(); ++k) {
        auto& t = o.button->onClick[k];
        std::string w = raw_[i].where + "/button/onClick/" + std::to_string(k);
        ButtonTargetDesc td;
        td.object = resolve(t.object, static_cast<int>(i), w + "/object");
        td.className = t.className;
        td.method = t.method;
        if (td.object < 0) continue;
        bool found = false;
        for (auto& bd : scene.objects[td.object].behaviours)
          if ((t.className.empty() || bd.cls->name == t.className) && bd.cls->method(t.method))
            found = true;
        if (!found)
          error(w + "/method",
                "no behaviour on \"" + scene.objects[td.object].name + "\"" +
                    (t.className.empty() ? "" : " of class \"" + t.className + "\"") +
                    " has a method \"" + t.method + "\"");
        o.onClick.push_back(td);
      }
    }
  }

  bool fieldValue(const FieldInfo& f, const json& v, int self, const std::string& w,
                  FieldValue& out) {
    switch (f.kind) {
      case FieldKind::Int:
        if (!v.is_number_integer() || v.get<double>() > std::numeric_limits<int>::max() ||
            v.get<double>() < std::numeric_limits<int>::min()) {
          error(w, std::string("expected an integer for \"") + f.name + "\"");
          return false;
        }
        out.number = v.get<double>();
        return true;
      case FieldKind::Float: {
        float x;
        if (!number(v, w, x)) return false;
        out.number = x;
        return true;
      }
      case FieldKind::Bool:
        return boolean(v, w, out.boolean);
      case FieldKind::Ref:
        if (v.is_null()) {
          out.refs = {-1};
          return true;
        }
        if (!v.is_string()) {
          error(w, "expected an object reference (a name or path) or null");
          return false;
        }
        out.refs = {ref(f, v, self, w)};
        return out.refs[0] >= 0;
      case FieldKind::RefList:
        if (!v.is_array()) {
          error(w, "expected an array of object references");
          return false;
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
          std::string iw = w + "/" + std::to_string(i);
          if (v[i].is_null()) {
            out.refs.push_back(-1);
          } else if (!v[i].is_string()) {
            error(iw, "expected an object reference or null");
            return false;
          } else {
            int r = ref(f, v[i], self, iw);
            if (r < 0) return false;
            out.refs.push_back(r);
          }
        }
        return true;
    }
    return false;
  }

  int ref(const FieldInfo& f, const json& v, int self, const std::string& w) {
    std::string s;
    if (!text(v, w, s)) return -1;
    int r = resolve(s, self, w);
    if (r < 0) return -1;
    const ObjectDesc& o = (*objects_)[r];
    bool has = true;
    switch (f.needs) {
      case Needs::Object:
        break;
      case Needs::Body:
        has = o.body.has_value();
        break;
      case Needs::Line:
        has = o.line.has_value();
        break;
      case Needs::Camera:
        has = o.camera.has_value();
        break;
      case Needs::Sound:
        has = o.sound.has_value();
        break;
      case Needs::Trail:
        has = o.trail.has_value();
        break;
      case Needs::Animator:
        has = o.animator;
        break;
      case Needs::Button:
        has = o.button.has_value();
        break;
      case Needs::Label:
        has = o.label.has_value();
        break;
      case Needs::Render:
        has = o.hasRender;
        break;
    }
    if (!has) {
      error(w, "\"" + f.name + "\" needs an object with a " + toString(f.needs) + ", and \"" +
                   o.name + "\" has none");
      return -1;
    }
    return r;
  }

  const Registry& reg_;
  std::string file_;
  std::filesystem::path prefabDir_;
  std::vector<Diagnostic> diags_;
  std::vector<RawObject> raw_;
  std::map<std::string, json> prefabCache_;
  std::map<std::string, std::vector<int>> byName_;
  std::vector<std::vector<int>> children_;
  const std::vector<ObjectDesc>* objects_ = nullptr;
  const std::map<std::string, Material>* materials_ = nullptr;
};

}  // namespace

SceneLoad parseScene(const Registry& registry, std::string_view text, const std::string& fileLabel,
                     const std::filesystem::path& prefabDir) {
  Loader l(registry, fileLabel, prefabDir);
  try {
    return l.run(text);
  } catch (const std::exception& e) {
    SceneLoad out;
    out.diagnostics.push_back({fileLabel, "", std::string("cannot load: ") + e.what(), false});
    return out;
  }
}

SceneLoad loadSceneFile(const Registry& registry, const std::filesystem::path& file,
                        const std::filesystem::path& prefabDir) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    SceneLoad out;
    out.diagnostics.push_back({file.string(), "", "is a directory, not a scene file", false});
    return out;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    SceneLoad out;
    out.diagnostics.push_back({file.string(), "", "cannot open the file", false});
    return out;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return parseScene(registry, ss.str(), file.string(), prefabDir);
}

}  // namespace bc
