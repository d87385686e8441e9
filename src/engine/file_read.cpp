// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bc {

namespace {
// Reads a whole file through a descriptor that is checked after opening, and tells whether a path
// leads out of a folder. readInputFile opens by path and openInFolder by name in an open folder;
// readOpenedFile takes over such a descriptor, and its Fd closes it on every return. The folder
// tests compare resolved paths, and resolvesInsideBelow avoids resolving as long as it meets no
// link.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

bool readInputFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& out,
                   std::string& why) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = std::string("cannot open the file: ") + std::strerror(errno);
    return false;
  }
  return readOpenedFile(fd, maxBytes, out, why);
}

int openInFolder(int folder, const std::string& name) {
  return ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
}

bool readOpenedFile(int fd, std::size_t maxBytes, std::string& out, std::string& why) {
  Fd f{fd};
  struct stat st {};
  if (::fstat(f.fd, &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    why = "is a directory, not a file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file (a FIFO, device or socket)";
    return false;
  }
  auto tooLarge = [&] {
    why = "is larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  };
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge();
  out.clear();
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  // The file may grow or shrink while it is read; read to its end, but never past the limit.
  for (;;) {
    if (have == out.size()) {
      if (out.size() > maxBytes) return tooLarge();
      // One byte past the limit is enough to notice a file that outgrew it. With maxBytes 100 and
      // a 40-byte file, the first read fills 40, the buffer grows to 101, and the next read
      // returns 0, so out ends at 40.
      out.resize(std::min(maxBytes + 1, std::max<std::size_t>(4096, out.size() * 2)));
    }
    ssize_t n = ::read(f.fd, out.data() + have, out.size() - have);
    if (n < 0) {
      // A signal cut the read short before any data came; nothing is lost by asking again.
      if (errno == EINTR) continue;
      why = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > maxBytes) return tooLarge();
  out.resize(have);
  return true;
}

std::optional<std::filesystem::path> resolvedFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  auto root = std::filesystem::canonical(folder, ec);
  if (ec) return std::nullopt;
  return root;
}

bool resolvesInsideResolved(const std::filesystem::path& file,
                            const std::optional<std::filesystem::path>& root) {
  std::error_code ec;
  auto real = std::filesystem::canonical(file, ec);
  if (ec) return true;  // missing: reading it says so
  if (!root) return false;
  // Compared part by part, so /a/bc does not count as inside /a/b, while the folder itself does.
  auto [r, f] = std::mismatch(root->begin(), root->end(), real.begin(), real.end());
  return r == root->end();
}

bool resolvesInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  return resolvesInsideResolved(file, resolvedFolder(folder));
}

bool resolvesInsideBelow(const std::filesystem::path& folder, const std::filesystem::path& rel) {
  std::filesystem::path at = folder;
  for (const auto& part : rel) {
    at /= part;
    struct stat st {};
    // A link or a missing part settles nothing by itself, so the full resolution decides.
    if (::lstat(at.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
      return resolvesInside(folder / rel, folder);
  }
  return true;
}

}  // namespace bc
