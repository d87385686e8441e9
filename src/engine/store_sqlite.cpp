#include "engine/store_sqlite.h"

namespace bc {

std::unique_ptr<Store> openStore(const std::filesystem::path& dir,
                                 std::function<void(const std::string&)> log) {
  (void)dir;
  (void)log;
  return std::make_unique<MemoryStore>();
}

}  // namespace bc
