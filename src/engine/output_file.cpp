// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bc {

namespace {
// A threshold for flushing, not a cap: one large write may take the queue beyond it.
constexpr std::size_t kQueueBytes = 1 << 16;
}

OutputFile::~OutputFile() {
  close();
}

// Finishes any earlier file first and then clears its error, so call close() yourself if that
// result matters.
bool OutputFile::open(const std::string& path, unsigned mode) {
  close();
  path_ = path;
  error_.clear();
  if (path == "-") {
    std::fflush(stdout);  // what was printed before comes first
    fd_ = STDOUT_FILENO;
    return true;
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY,
               static_cast<mode_t>(mode));
  if (fd_ < 0) {
    fail("cannot open", errno);
    return false;
  }
  return true;
}

void OutputFile::write(std::string_view text) {
  // After the first failure further text is dropped; the caller learns of it from flush() or
  // close().
  if (fd_ < 0 || failed()) return;
  pending_.append(text);
  if (pending_.size() > kQueueBytes) flush();
}

bool OutputFile::flush() {
  if (fd_ < 0 || failed()) {
    pending_.clear();
    return !failed();
  }
  std::size_t done = 0;
  while (done < pending_.size()) {
    // A write may take only part of the queue, so the loop goes on from `done`.
    ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes counts as a full disk, which keeps the loop from spinning.
      fail("cannot write", n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
  return !failed();
}

bool OutputFile::close() {
  if (fd_ < 0) return !failed();
  flush();
  // Standard output is flushed but left open.
  if (fd_ != STDOUT_FILENO && ::close(fd_) != 0 && !failed()) fail("cannot close", errno);
  fd_ = -1;
  return !failed();
}

void OutputFile::fail(const char* what, int err) {
  // The first error is kept.
  if (failed()) return;
  error_ = path_ == "-" ? std::string("standard output") : path_;
  error_ += std::string(": ") + what + ": " + std::strerror(err);
}

}  // namespace bc
