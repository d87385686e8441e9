// SPDX-License-Identifier: GPL-3.0-or-later
// Files for the fuzz targets that feed their input through the file system.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

// A folder of its own for this process, in memory where there is a tmpfs: every input is written
// to a file, and the store syncs each write. It goes when the process exits normally; a run that
// crashes or is interrupted leaves it to whoever made BALLCHAIN_FUZZ_SCRATCH, the folder it is made
// in when that is set (scripts/fuzz removes that folder however the run ends).
inline const std::filesystem::path& scratchDir() {
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    const char* given = std::getenv("BALLCHAIN_FUZZ_SCRATCH");
    std::filesystem::path base = given && *given ? std::filesystem::path(given)
                                 : std::filesystem::is_directory("/dev/shm", ec)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string tmpl = (base / "ballchain-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) __builtin_trap();
    return std::filesystem::path(tmpl);
  }();
  static const bool removedAtExit = [] {
    return std::atexit([] {
             std::error_code ec;
             std::filesystem::remove_all(scratchDir(), ec);
           }) == 0;
  }();
  (void)removedAtExit;
  return dir;
}

inline void writeInput(const std::filesystem::path& file, const std::uint8_t* data,
                       std::size_t size) {
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz
