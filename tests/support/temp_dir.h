// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace bc::test {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::path(::testing::TempDir()) / "ballchain-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) ADD_FAILURE() << "cannot make a temporary folder";
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& s) const { return path_ / s; }

 private:
  std::filesystem::path path_;
};

inline std::string readBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Ran {
  int code = -1;
  std::string out;  // standard output and error together
};

// Runs the game binary through the shell; `env` goes in front (e.g. "HOME=/x"). Settings from the
// caller's environment that would redirect the stored progress are dropped.
inline Ran runBallchain(const std::string& args, const std::string& env = "") {
  std::string cmd = "env -u BALLCHAIN_DATA_DIR -u XDG_DATA_HOME " + env + " " + BALLCHAIN_BINARY +
                    " " + args + " 2>&1";
  Ran r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A path as one word of a shell command line.
inline std::string q(const std::filesystem::path& p) {
  return "'" + p.string() + "'";
}

// The level pack shipped as an example for level authors.
inline std::filesystem::path examplePack() {
  return std::filesystem::path(BALLCHAIN_SOURCE_DIR) / "docs" / "example-pack";
}

}  // namespace bc::test
