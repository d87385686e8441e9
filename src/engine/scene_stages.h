// The scene loader's stages, each a function from data to data that shares only the diagnostics
// of one JsonReader: prefabs and nesting expanded into raw object entries, the entries read into
// object descriptions (parts through the part table), parents resolved, then behaviours and button
// targets read against the finished object list. parseScene (scene_file.cpp) runs them in order.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/json_reader.h"
#include "engine/scene_file.h"

namespace bc {

// One object entry with its prefab merged in, before it is read.
struct RawObject {
  nlohmann::json entry;
  std::string where;  // JSON pointer of the entry in the file
  int parent = -1;    // index in the flat list, from nesting
  int depth = 0;
};

// Expands "use" (NAME.json in `prefabDir`, merged under the instance) and nested children into a
// flat list, parents before their nested children.
std::vector<RawObject> expandObjects(JsonReader& reader, const nlohmann::json& objects,
                                     const std::filesystem::path& prefabDir);

// Reads each entry's own keys and parts.
std::vector<ObjectDesc> readObjects(JsonReader& reader, const std::vector<RawObject>& raws,
                                    const std::map<std::string, Material>& materials);

// Finds objects by reference within a finished object list.
class ObjectIndex {
 public:
  explicit ObjectIndex(const std::vector<ObjectDesc>& objects);
  // "." (self), "./a/b" or "../x" (relative to `self`), "a/b" (a path whose first part is a
  // unique name), "name" (a unique name). -1 with an error at `where` when it names nothing.
  int resolve(JsonReader& reader, const std::string& ref, int self, const Place& where) const;

 private:
  const std::vector<ObjectDesc>* objects_;
  std::map<std::string, std::vector<int>> byName_;
  std::vector<std::vector<int>> children_;
};

// Resolves "parent" references and refuses cycles; then puts parents before children, reordering
// `raws` and `objects` alike.
void resolveParents(JsonReader& reader, std::vector<RawObject>& raws,
                    std::vector<ObjectDesc>& objects);

// Reads every behaviour (class, enabled, fields) and resolves the button targets.
void readBehaviours(JsonReader& reader, const Registry& registry,
                    const std::vector<RawObject>& raws, std::vector<ObjectDesc>& objects);

}  // namespace bc
