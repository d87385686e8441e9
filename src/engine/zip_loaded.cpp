// SPDX-License-Identifier: GPL-3.0-or-later
// libzip loaded on first use; see zip_calls.h.
#include <dlfcn.h>

#include "engine/zip_calls.h"

namespace bc {

namespace {

struct Loaded {
  ZipCalls calls;
  bool ok = false;
  std::string why;
};

Loaded load() {
  Loaded l;
  // Never closed: the calls stay valid to the end of the process.
  void* lib = ::dlopen(BALLCHAIN_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* e = ::dlerror();
    l.why = std::string("libzip cannot be loaded: ") + (e ? e : BALLCHAIN_LIBZIP_SONAME);
    return l;
  }
#define BC_ZIP_BIND(name)                                                  \
  l.calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  if (!l.calls.name) {                                                     \
    l.why = "libzip (" BALLCHAIN_LIBZIP_SONAME ") lacks " #name;           \
    return l;                                                              \
  }
  BC_ZIP_CALLS(BC_ZIP_BIND)
#undef BC_ZIP_BIND
  l.ok = true;
  return l;
}

}  // namespace

const ZipCalls* zipCalls(std::string& why) {
  static const Loaded loaded = load();
  if (!loaded.ok) why = loaded.why;
  return loaded.ok ? &loaded.calls : nullptr;
}

}  // namespace bc
