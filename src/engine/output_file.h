// SPDX-License-Identifier: GPL-3.0-or-later
// A file the game writes as it goes (the trace, the dump, a solved script): buffered in memory and
// written out when asked (at each frame boundary), so a run that dies loses at most its last
// frame. Every failure of writing, flushing or closing is kept with the file's name and the
// system's reason, so that the command can report it once and exit with status 2.
#pragma once

#include <string>
#include <string_view>

namespace bc {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` from scratch; one it creates is the player's alone (mode 0600): traces and dumps
  // hold stored progress; `mode` widens that for outputs that hold none. "-" is standard output.
  // False (and error() says why) if it cannot.
  bool open(const std::string& path, unsigned mode = 0600);
  bool isOpen() const { return fd_ >= 0; }

  // Queued; written by flush(), or as soon as the queue holds more than a buffer's worth.
  void write(std::string_view text);
  // Writes everything queued. After the first failure nothing more is written.
  bool flush();
  // Flushes and closes (standard output is flushed, not closed). True if every byte got out.
  bool close();

  bool failed() const { return !error_.empty(); }
  // "PATH: REASON" of the first failure, empty while none.
  const std::string& error() const { return error_; }

 private:
  void fail(const char* what, int err);

  std::string path_;
  std::string pending_;
  std::string error_;
  int fd_ = -1;
};

}  // namespace bc
