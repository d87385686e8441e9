// Opening the stored settings of a data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/store.h"

namespace bc {

// The store in `dir` (created if missing). Problems are reported through `log` and never stop play:
// the result is always a usable store.
std::unique_ptr<Store> openStore(const std::filesystem::path& dir,
                                 std::function<void(const std::string&)> log);

}  // namespace bc
