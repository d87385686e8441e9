// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engine/part_table.h"
#include "engine/scene_stages.h"

namespace bc {

namespace {

// Turns the reference text into an index into `objects`, or -1 when it cannot be used. A target
// without the part the field needs is refused with an error, while an unexpected name or a missing
// button only gives a notice and the index still stands.
int ref(JsonReader& r, const ObjectIndex& index, const std::vector<ObjectDesc>& objects,
        const FieldInfo& f, const JsonValue& v, int self, const Place& w) {
  std::string s;
  if (!r.text(v, w, s)) return -1;
  int found = index.resolve(r, s, self, w);
  if (found < 0) return -1;
  const ObjectDesc& o = objects[found];
  bool has = descHas(o, f.needs);
  if (!has) {
    r.error(w, "\"" + f.name + "\" needs an object with a " + toString(f.needs) + ", and \"" +
                   o.name + "\" has none");
    return -1;
  }
  // At most one notice per reference: a name outside the expected list hides the button check.
  if (!f.oneOf.empty() && std::find(f.oneOf.begin(), f.oneOf.end(), o.name) == f.oneOf.end())
    r.notice(w,
             "\"" + f.name + "\" should name " + f.oneOfWhat + ", and \"" + o.name + "\" is none");
  else if (f.wantsButton && !o.button)
    r.notice(w, "\"" + f.name + "\" should name an object with a button, and \"" + o.name +
                    "\" has none");
  return found;
}

// Fills `out` according to the field's kind. On false the caller throws `out` away, so a
// half-filled list does no harm.
bool fieldValue(JsonReader& r, const ObjectIndex& index, const std::vector<ObjectDesc>& objects,
                const FieldInfo& f, const JsonValue& v, int self, const Place& w, FieldValue& out) {
  switch (f.kind) {
    case FieldKind::Int:
      // The limits of int are tested before the field's own range: 3000000000 is an error and
      // drops the field, while a value that fits an int but not the field is kept after clamping.
      if (!v.isInteger() || v.number() > std::numeric_limits<int>::max() ||
          v.number() < std::numeric_limits<int>::min()) {
        r.error(w, std::string("expected an integer for \"") + f.name + "\"");
        return false;
      }
      out.number = v.number();
      if (out.number < f.least || out.number > f.most) {
        // With a range of 1 to 20, a 25 is stored as 20. The notice reads v again because
        // out.number no longer holds the 25.
        out.number = std::clamp(out.number, double(f.least), double(f.most));
        r.notice(w, "\"" + f.name + "\" is " + std::to_string(static_cast<long long>(v.number())) +
                        ", outside " + std::to_string(f.least) + " to " + std::to_string(f.most) +
                        "; taken as " + std::to_string(static_cast<long long>(out.number)));
      }
      return true;
    case FieldKind::Float: {
      float x;
      if (!r.number(v, w, x)) return false;
      out.number = x;
      return true;
    }
    case FieldKind::Bool:
      return r.boolean(v, w, out.boolean);
    case FieldKind::Ref:
      if (v.isNull()) {
        // An explicit null is a valid value, kept as a single -1, so the field counts as given and
        // is listed among the unset references later.
        out.refs = {-1};
        return true;
      }
      if (!v.isString()) {
        r.error(w, "expected an object reference (a name or path) or null");
        return false;
      }
      out.refs = {ref(r, index, objects, f, v, self, w)};
      // Here -1 means the reference failed, since null was handled above; returning false keeps it
      // from passing for a null.
      return out.refs[0] >= 0;
    case FieldKind::RefList:
      if (!v.isArray()) {
        r.error(w, "expected an array of object references");
        return false;
      }
      for (std::size_t i = 0; i < v.size(); ++i) {
        Place iw = w.index(i);
        if (v[i].isNull()) {
          // A null element keeps its place as -1, so the elements after it stay at their positions
          // in the list.
          out.refs.push_back(-1);
        } else if (!v[i].isString()) {
          r.error(iw, "expected an object reference or null");
          return false;
        } else {
          int found = ref(r, index, objects, f, v[i], self, iw);
          // One bad element drops the whole field, not just that element.
          if (found < 0) return false;
          out.refs.push_back(found);
        }
      }
      return true;
  }
  return false;
}

}  // namespace

// Works in two passes: the first fills each object's behaviours, the second checks button targets
// against them. raws[i] and objects[i] must describe the same object. No object is added or moved
// meanwhile, so the indices stored in references stay valid.
void readBehaviours(JsonReader& r, const Registry& registry, const std::vector<RawObject>& raws,
                    std::vector<ObjectDesc>& objects) {
  ObjectIndex index(objects);
  std::size_t behaviours = 0;
  // Classes and fields first, so that button targets can be checked against them.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const JsonValue* list = raws[i].entry->find("behaviours");
    if (!list || !list->isArray()) continue;
    const JsonValue& bs = *list;
    for (std::size_t j = 0; j < bs.size(); ++j) {
      Place object = raws[i].where;
      Place w = object.key("behaviours", j);
      // The count runs over the whole scene and includes entries that are rejected further down.
      // Going over the limit ends the function, so the button targets are not resolved either.
      if (++behaviours > kMaxSceneBehaviours) {
        r.error(w, "more than " + std::to_string(kMaxSceneBehaviours) + " behaviours in one scene");
        return;
      }
      const JsonValue& b = bs[j];
      const JsonValue* clsName = b.find("class");
      if (!clsName) {
        r.error(w, "a behaviour needs a \"class\"");
        continue;
      }
      r.keysOnly(b, w, {"class", "enabled", "fields", "comment"});
      std::string cls;
      if (!r.text(*clsName, w.key("class"), cls)) continue;
      BehaviourDesc d;
      d.cls = registry.find(cls);
      if (!d.cls) {
        r.error(w.key("class"), "unknown behaviour class \"" + cls + "\"");
        // A bad entry is skipped rather than ending the load step, so the remaining behaviours
        // still get their errors reported.
        continue;
      }
      if (const JsonValue* e = b.find("enabled")) r.boolean(*e, w.key("enabled"), d.enabled);
      std::vector<std::string_view> given;  // a behaviour has a few fields
      if (const JsonValue* fields = b.find("fields")) {
        const JsonValue& fs = *fields;
        if (!fs.isObject()) {
          r.error(w.key("fields"), "expected an object of field values");
        } else {
          Place at = w.key("fields");
          for (auto& [name, v] : fs.members()) {
            Place fw = at.key(name);
            const FieldInfo* f = d.cls->field(name);
            if (!f) {
              r.error(fw,
                      "class \"" + cls + "\" has no public field \"" + std::string(name) + "\"");
              continue;
            }
            FieldValue fv;
            fv.field = f;
            if (fieldValue(r, index, objects, *f, v, static_cast<int>(i), fw, fv)) {
              // Only accepted values are noted as given, so a reference field whose value was
              // refused also turns up in the unset warning below.
              given.push_back(name);
              d.fields.push_back(std::move(fv));
            }
          }
        }
      }
      std::string unset;
      // Reference fields that were left out, except those the class marks as set at start.
      for (auto& f : d.cls->fields)
        if ((f.kind == FieldKind::Ref || f.kind == FieldKind::RefList) && !f.setAtStart &&
            std::find(given.begin(), given.end(), f.name) == given.end())
          unset += (unset.empty() ? "" : ", ") + f.name;
      // Single references given as null, which the loop above passed over because they count as
      // given. With one field left out and another null, both are named, each once. Null elements
      // inside a list are not reported, and setAtStart does not matter here.
      for (auto& fv : d.fields)
        if (fv.field->kind == FieldKind::Ref && fv.refs.size() == 1 && fv.refs[0] < 0)
          unset += (unset.empty() ? "" : ", ") + fv.field->name;
      if (!unset.empty()) r.warn(w, cls + ": unset references: " + unset);
      objects[i].behaviours.push_back(std::move(d));
    }
  }
  // The methods each named object offers, as (class, method) and ("", method), gathered once per
  // object however many buttons name it.
  using Offer = std::pair<std::string_view, std::string_view>;
  std::unordered_map<int, std::set<Offer>> offers;
  // This has to follow the first pass for all objects, as a button may name an object that comes
  // later. A behaviour rejected there offers no methods, so a target relying on it is reported
  // here too.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    auto& o = objects[i];
    if (!o.button) continue;
    for (std::size_t k = 0; k < o.button->onClick.size(); ++k) {
      auto& t = o.button->onClick[k];
      Place object = raws[i].where, button = object.key("button");
      Place w = button.key("onClick", k);
      t.objectIndex = index.resolve(r, t.object, static_cast<int>(i), w.key("object"));
      if (t.objectIndex < 0) continue;
      // `fresh` is true only for the first target naming this object. An object without methods
      // keeps its empty set, so it is not gathered again.
      auto [at, fresh] = offers.try_emplace(t.objectIndex);
      if (fresh)
        for (auto& bd : objects[t.objectIndex].behaviours)
          for (auto& m : bd.cls->methods) {
            // The entry with the class name serves targets that state a class, and the one with
            // the empty name serves targets that do not, so a single lookup covers both. Two
            // classes offering the same method share the second entry.
            at->second.emplace(bd.cls->name, m.name);
            at->second.emplace(std::string_view(), m.name);
          }
      bool found = at->second.count(Offer(t.className, t.method)) > 0;
      if (!found)
        r.error(w.key("method"),
                "no behaviour on \"" + objects[t.objectIndex].name + "\"" +
                    (t.className.empty() ? "" : " of class \"" + t.className + "\"") +
                    " has a method \"" + t.method + "\"");
    }
  }
}

}  // namespace bc
