// SPDX-License-Identifier: GPL-3.0-or-later
// Child process of the store crash test: opens the store in DIR and raises "gelinenLevel" by one,
// over and over, printing each value on its own line once setInt has returned (the
// acknowledgement). It runs until it is killed. Any log line from the store goes to stderr.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/store_sqlite.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: store_writer DIR\n");
    return 2;
  }
  auto store =
      bc::openStore(argv[1], [](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
  for (int v = store->getInt("gelinenLevel", 0) + 1;; ++v) {
    store->setInt("gelinenLevel", v);
    std::string ack = std::to_string(v) + "\n";
    if (::write(1, ack.data(), ack.size()) != static_cast<ssize_t>(ack.size())) return 1;
  }
}
