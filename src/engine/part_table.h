// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of object parts: for each part its scene-file key, what a reference field may
// require of it, how it is read from a scene file, built onto a live object and written to the
// dump. The loader, the game, the registry's reference checks and the dump all go through it.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/parts.h"

namespace bc {

class Entry;
class JsonReader;
class Place;
class Object;
struct ObjectDesc;

// Scene-file keys of every part, in reading order.
const std::vector<const char*>& partKeys();

// Reads every part present in a scene-file object entry (prefabs merged in) at JSON pointer
// `where`. `materials` are the scene's named materials, which a renderer may name.
void readParts(JsonReader& reader, const Entry& entry, const Place& where, ObjectDesc& desc,
               const std::map<std::string, Material>& materials);

// Gives `object` the parts of `desc`. Button targets are indices into `objects`; named materials
// are shared through `materials`.
void buildParts(const ObjectDesc& desc, Object& object,
                const std::vector<std::unique_ptr<Object>>& objects,
                std::map<std::string, std::shared_ptr<Material>>& materials);

// Adds the state of each part of `object` to its dump entry.
void dumpParts(const Object& object, nlohmann::json& entry);
// [x, y, z], as the dump writes positions.
nlohmann::json jsonOf(Vec3 v);

// Whether the description or the live object carries the part `needs` names.
bool descHas(const ObjectDesc& desc, Needs needs);
bool objectHas(const Object& object, Needs needs);
const char* toString(Needs needs);

}  // namespace bc
