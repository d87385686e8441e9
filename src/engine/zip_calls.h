// SPDX-License-Identifier: GPL-3.0-or-later
// The libzip calls the asset bundles make, bound one of two ways. The window program links libzip
// (its menu opens the bundle at every start); every other program loads it with dlopen the first
// time a bundle is opened or written, since libzip brings libcrypto, bzip2 and zlib with it and
// most headless runs (a level, a check, a search) never open one.
#pragma once

#include <zip.h>

#include <string>

namespace bc {

#define BC_ZIP_CALLS(X)               \
  X(zip_close)                        \
  X(zip_compression_method_supported) \
  X(zip_discard)                      \
  X(zip_error_fini)                   \
  X(zip_error_init_with_code)         \
  X(zip_error_strerror)               \
  X(zip_fclose)                       \
  X(zip_fdopen)                       \
  X(zip_file_add)                     \
  X(zip_file_set_dostime)             \
  X(zip_fopen_index)                  \
  X(zip_fread)                        \
  X(zip_get_num_entries)              \
  X(zip_open)                         \
  X(zip_set_file_compression)         \
  X(zip_source_buffer)                \
  X(zip_source_free)                  \
  X(zip_stat_index)                   \
  X(zip_stat_init)                    \
  X(zip_strerror)

struct ZipCalls {
#define BC_ZIP_FIELD(name) decltype(&::name) name = nullptr;
  BC_ZIP_CALLS(BC_ZIP_FIELD)
#undef BC_ZIP_FIELD
};

// The calls, or null with `why` saying why libzip cannot be used (it is not installed, or lacks
// a call). Safe to call from any thread; the answer never changes within a process.
const ZipCalls* zipCalls(std::string& why);

}  // namespace bc
