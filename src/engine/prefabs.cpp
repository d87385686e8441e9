// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>

#include "engine/file_read.h"
#include "engine/scene_stages.h"
#include "engine/shared.h"

namespace bc {

namespace {

// The key whose value names the entries of a list that merges entry by entry; null for others.
const char* mergedBy(std::string_view key) {
  if (key == "behaviours") return "class";
  if (key == "children") return "name";
  return nullptr;
}

// Whether `theirs` (from the list merged into) is the entry that one named `name` merges over.
bool sameEntry(const JsonValue* theirs, const JsonValue& name) {
  return theirs ? *theirs == name : name.isNull();
}

// An instance merged over its prefab, whole, in `arena`: objects merge key by key, behaviours by
// class, children by name; anything else replaces.
JsonValue mergeOver(const JsonValue& base, const JsonValue& over, JsonArena& arena) {
  std::vector<JsonMember> out(base.members().begin(), base.members().end());
  for (const JsonMember& m : over.members()) {
    if (m.key == "use") continue;
    auto it = std::lower_bound(out.begin(), out.end(), m.key,
                               [](const JsonMember& a, std::string_view k) { return a.key < k; });
    if (it == out.end() || it->key != m.key) {
      out.insert(it, m);
      continue;
    }
    JsonValue& b = it->value;
    const JsonValue& v = m.value;
    if (const char* by = mergedBy(m.key); by && v.isArray() && b.isArray()) {
      std::vector<JsonValue> list(b.items().begin(), b.items().end());
      for (const JsonValue& entry : v.items()) {
        const JsonValue* name = entry.find(by);
        bool merged = false;
        if (name)
          for (JsonValue& pe : list)
            if (pe.isObject() && sameEntry(pe.find(by), *name)) {
              pe = mergeOver(pe, entry, arena);
              merged = true;
              break;
            }
        if (!merged) list.push_back(entry);
      }
      b = JsonValue::ofArray(arena.copy(list.data(), list.size()), list.size());
    } else if (v.isObject() && b.isObject()) {
      b = mergeOver(b, v, arena);
    } else {
      b = v;
    }
  }
  return JsonValue::ofObject(arena.copy(out.data(), out.size()), out.size());
}

}  // namespace

// Each lookup mirrors mergeOver, which builds the same value whole.
const Entry* Entry::child(std::string_view key) const {
  if (kind_ != Kind::Over) {
    const JsonValue* v = find(key);
    return v ? store_->make(v) : nullptr;
  }
  // What lies over keeps the prefab's "use", so that it is followed in turn.
  if (key == "use") return base_->child(key);
  const Entry* a = over_->child(key);
  const Entry* b = base_->child(key);
  if (!a) return b;
  if (!b) return a;
  if (const char* by = mergedBy(key); by && a->isArray() && b->isArray()) {
    std::vector<const Entry*> items;
    for (std::size_t i = 0; i < b->size(); ++i) items.push_back(b->item(i));
    for (std::size_t i = 0; i < a->size(); ++i) {
      const Entry* e = a->item(i);
      const JsonValue* name = e->isObject() ? e->find(by) : nullptr;
      bool merged = false;
      if (name)
        for (const Entry*& pe : items) {
          if (!pe->isObject()) continue;
          if (sameEntry(pe->find(by), *name)) {
            pe = store_->make(e, pe);
            merged = true;
            break;
          }
        }
      if (!merged) items.push_back(e);
    }
    return store_->make(std::move(items));
  }
  if (a->isObject() && b->isObject()) return store_->make(a, b);
  return a;
}

const JsonValue* Entry::find(std::string_view key) const {
  switch (kind_) {
    case Kind::Json:
      return json_->find(key);
    case Kind::List:
      return nullptr;
    case Kind::Over:
      break;
  }
  // As child() decides, without making entries for a value that one side alone gives.
  if (key == "use") return base_->find(key);
  const JsonValue* a = over_->find(key);
  const JsonValue* b = base_->find(key);
  if (!a) return b;
  if (!b) return a;
  bool merges = (a->isObject() && b->isObject()) || (mergedBy(key) && a->isArray() && b->isArray());
  if (!merges) return a;
  for (auto& [k, v] : found_)
    if (k == key) return v;
  const JsonValue* v = &child(key)->value();
  found_.emplace_back(key, v);
  return v;
}

const std::vector<std::string_view>& Entry::keys() const {
  if (keysListed_) return keys_;
  keysListed_ = true;
  if (kind_ == Kind::Json) {
    for (const JsonMember& m : json_->members()) keys_.push_back(m.key);
  } else if (kind_ == Kind::Over) {
    std::vector<std::string_view> a = over_->keys();
    a.erase(std::remove(a.begin(), a.end(), std::string_view("use")), a.end());
    const std::vector<std::string_view>& b = base_->keys();
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(keys_));
  }
  return keys_;
}

std::uint64_t Entry::keyMask() const {
  if (masked_) return mask_;
  masked_ = true;
  if (kind_ == Kind::Json)
    for (const JsonMember& m : json_->members()) mask_ |= keyBit(objectKeyBit(m.key));
  else if (kind_ == Kind::Over)
    mask_ = (over_->keyMask() & ~keyBit(kKeyUse)) | base_->keyMask();
  return mask_;
}

bool Entry::has(std::string_view key) const {
  const std::vector<std::string_view>& k = keys();
  return std::binary_search(k.begin(), k.end(), key);
}

std::size_t Entry::size() const {
  if (kind_ == Kind::List) return items_.size();
  return kind_ == Kind::Json && json_->isArray() ? json_->size() : 0;
}

const Entry* Entry::item(std::size_t i) const {
  return kind_ == Kind::List ? items_[i] : store_->make(&(*json_)[i]);
}

const JsonValue& Entry::value() const {
  if (kind_ == Kind::Json) return *json_;
  if (!built_) {
    JsonArena& arena = store_->arena();
    if (kind_ == Kind::Over) {
      built_ = store_->keep(mergeOver(base_->value(), over_->value(), arena));
    } else {
      std::vector<JsonValue> list;
      list.reserve(items_.size());
      for (const Entry* e : items_) list.push_back(e->value());
      built_ = store_->keep(JsonValue::ofArray(arena.copy(list.data(), list.size()), list.size()));
    }
  }
  return *built_;
}

namespace {

FileStamp stampOf(const struct ::stat& st) {
  return {std::uint64_t(st.st_dev),         std::uint64_t(st.st_ino),
          std::uint64_t(st.st_size),        std::int64_t(st.st_mtim.tv_sec),
          std::int64_t(st.st_mtim.tv_nsec), std::int64_t(st.st_ctim.tv_sec),
          std::int64_t(st.st_ctim.tv_nsec)};
}

class Prefabs {
 public:
  Prefabs(JsonReader& reader, std::filesystem::path dir, EntryStore& store)
      : r(reader), dir_(std::move(dir)), store_(store) {}

  std::vector<RawObject> expandAll(const JsonValue& objects) {
    for (std::size_t i = 0; i < objects.size(); ++i)
      expand(store_.make(&objects[i]), "/objects/" + std::to_string(i), -1, 0);
    return std::move(out_);
  }
  std::vector<std::filesystem::path> filesRead() const {
    std::vector<std::filesystem::path> files;
    for (auto& [name, json] : cache_) files.push_back(dir_ / (name + ".json"));
    return files;
  }

 private:
  const JsonValue* load(const std::string& name, const Place& w) {
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name.find("..") != std::string::npos ||
        !validUtf8(name)) {
      r.error(w, "prefab name \"" + name + "\" is not a plain name");
      return nullptr;
    }
    auto it = cache_.find(name);
    if (it != cache_.end()) return it->second;
    std::filesystem::path p = dir_ / (name + ".json");
    std::string text, why;
    // A plain name that is no link lies inside the folder whatever the folder's own path goes
    // through: only a link (or a file not there) needs following to its end.
    std::string file = name + ".json";
    struct ::stat st {};
    const bool linkOrNone = ::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode);
    const bool plain = !linkOrNone && S_ISREG(st.st_mode);
    if (linkOrNone) {
      if (!realDir_) realDir_ = resolvedFolder(dir_);
      if (!resolvesInsideResolved(p, *realDir_)) {
        r.error(w, "prefab \"" + name + "\" is a link leading out of " + dir_.string());
        return nullptr;
      }
      if (::stat(p.c_str(), &st) != 0) {
        r.error(w, "prefab \"" + name + "\" not found (" + p.string() + ")");
        return nullptr;
      }
    }
    // Anything but a plain file is never kept: reading it says why.
    std::optional<FileStamp> stamp;
    if (S_ISREG(st.st_mode)) stamp = stampOf(st);
    if (stamp)
      if (auto tree = prefabCache().find(p.string(), *stamp))
        return cache_[name] = store_.share(std::move(tree));
    // Changed since the stamp was taken, it is read afresh at the next load too. A plain file is
    // opened inside the folder, links not followed: one that became a link meanwhile is refused.
    bool read = false;
    if (!plain) {
      read = readInputFile(p, kMaxSceneBytes, text, why);
    } else if (int fd = openInFolder(folderFd(), file); fd >= 0) {
      read = readOpenedFile(fd, kMaxSceneBytes, text, why);
    } else {
      why = std::string("cannot open the file: ") + std::strerror(errno);
    }
    if (!read) {
      r.error(w, "prefab \"" + name + "\" (" + p.string() + "): " + why);
      return nullptr;
    }
    // Its own reader, so that a problem inside it is placed in the prefab's file.
    JsonReader own(p.string());
    auto doc = std::make_shared<JsonDocument>();
    doc->text = std::move(text);
    if (!own.parse(doc->text, *doc)) {
      Diagnostic d = own.takeDiagnostics()[0];
      r.error(w, "prefab \"" + name + "\" (" + d.file + (d.where.empty() ? "" : ":" + d.where) +
                     "): " + d.message);
      return nullptr;
    }
    if (!doc->root.isObject()) {
      r.error(w, "prefab \"" + name + "\" is not a JSON object");
      return nullptr;
    }
    if (stamp) prefabCache().keep(p.string(), *stamp, doc);
    return cache_[name] = store_.share(std::move(doc));
  }

  // `usedPrefabs_` holds the prefabs the entries around this one use, and is left as it was.
  void expand(const Entry* entry, std::string w, int parent, int depth) {
    if (tooMany_) return;
    if (out_.size() >= kMaxSceneObjects) {
      // Said once, where the count went over; the rest of the file is not expanded.
      r.error(w, "more than " + std::to_string(kMaxSceneObjects) +
                     " objects, counting those prefabs and children add");
      tooMany_ = true;
      return;
    }
    if (depth > kMaxObjectDepth) {
      r.error(w, "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
      return;
    }
    if (!entry->isObject()) {
      r.error(w, "an object must be a JSON object");
      return;
    }
    Place place = w, use = place.key("use");
    std::size_t outerUses = usedPrefabs_.size();
    struct Restore {
      std::vector<std::string>& used;
      std::size_t size;
      ~Restore() { used.resize(size); }
    } restore{usedPrefabs_, outerUses};
    while (const JsonValue* u = entry->find("use")) {
      std::string name;
      if (!r.text(*u, use, name)) return;
      for (auto& used : usedPrefabs_)
        if (used == name) {
          r.error(use, "prefab \"" + name + "\" uses itself");
          return;
        }
      usedPrefabs_.push_back(name);
      const JsonValue* base = load(name, use);
      if (!base) return;
      entry = store_.make(entry, store_.make(base));
    }
    const Entry* ch = entry->child("children");
    if (ch && !ch->isArray()) r.error(place.key("children"), "expected an array of objects");
    std::size_t index = out_.size();
    out_.push_back({entry, std::move(w), parent, depth});
    if (!ch || !ch->isArray()) return;
    for (std::size_t i = 0; i < ch->size(); ++i) {
      std::string at = out_[index].where;
      at += "/children/";
      at += std::to_string(i);
      expand(ch->item(i), std::move(at), static_cast<int>(index), depth + 1);
    }
  }

  JsonReader& r;
  std::filesystem::path dir_;
  EntryStore& store_;
  struct Folder {
    int fd;
    explicit Folder(int f) : fd(f) {}
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
      if (fd >= 0) ::close(fd);
    }
  };
  std::optional<Folder> folder_;  // opened on the first prefab read
  int folderFd() {
    if (!folder_) folder_.emplace(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder_->fd;
  }
  std::optional<std::optional<std::filesystem::path>> realDir_;  // resolved on the first link
  std::map<std::string, const JsonValue*> cache_;
  std::vector<RawObject> out_;
  std::vector<std::string> usedPrefabs_;
  bool tooMany_ = false;
};

}  // namespace

std::vector<RawObject> expandObjects(JsonReader& reader, const JsonValue& objects,
                                     const std::filesystem::path& prefabDir, EntryStore& store,
                                     std::vector<std::filesystem::path>* usedFiles) {
  Prefabs prefabs(reader, prefabDir, store);
  std::vector<RawObject> out = prefabs.expandAll(objects);
  if (usedFiles) *usedFiles = prefabs.filesRead();
  return out;
}

}  // namespace bc
