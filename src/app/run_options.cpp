// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_options.h"

// The full parser's own conversions, without the rest of it: its validators are objects built at
// start-up, and one set of them (in main) is enough.
#include <CLI/TypeTools.hpp>
#include <cstring>
#include <string_view>
#include <utility>

namespace bc {

// Works in a local RunArgs and writes `args` and `sceneGiven` only once everything has passed, so
// after a false return the full parser still starts from untouched values.
bool readPlainRun(int argc, const char* const* argv, RunArgs& args, bool& sceneGiven) {
  if (argc < 2 || std::strcmp(argv[1], "run") != 0) return false;
  RunArgs r;
  // Bit k is set once option k has been seen, so RunOption may not outgrow the bits of an
  // unsigned.
  unsigned given = 0;
  for (int i = 2; i < argc; i += 2) {
    std::string_view name = argv[i];
    unsigned k = 0;
    while (k < kRunOptionCount && kRunOptions[k] != name) ++k;
    // An unknown name or a last name without a value ends here, before argv[i + 1] is read as a
    // string.
    if (k == kRunOptionCount || i + 1 == argc) return false;
    const std::string value = argv[i + 1];
    // A dash may start the next option; "-" alone is standard output.
    if (value.empty() || (value[0] == '-' && value != "-")) return false;
    // A repeated option is refused, except --set, whose values pile up in order.
    if (k != kRunSet && (given & (1u << k))) return false;
    given |= 1u << k;
    switch (k) {
      case kRunScene:
        if (!CLI::detail::lexical_cast(value, r.scene) || r.scene < 0 || r.scene > kMaxScene)
          return false;
        break;
      case kRunFrames: {
        unsigned long long frames = 0;
        // The range is checked on the full unsigned value before it is stored.
        if (!CLI::detail::lexical_cast(value, frames) || frames > kMaxFrames) return false;
        r.frames = frames;
        break;
      }
      case kRunFps:
        if (!CLI::detail::lexical_cast(value, r.fps)) return false;
        break;
      case kRunSceneFile:
        r.sceneFile = value;
        break;
      case kRunScript:
        r.script = value;
        break;
      case kRunReplay:
        r.replay = value;
        break;
      case kRunScreen:
        r.screen = value;
        break;
      case kRunTrace:
        r.trace = value;
        break;
      case kRunDump:
        r.dump = value;
        break;
      case kRunDataDir:
        r.dataDir = value;
        break;
      case kRunAssets:
        r.assets = value;
        break;
      case kRunAds:
        r.ads = value;
        break;
      case kRunSet:
        r.set.push_back(value);
        break;
      case kRunPack:
        r.pack = value;
        break;
    }
  }
  // Copies `given`, so it must come after the loop. With --scene (bit 0) and --scene-file (bit 1),
  // `given` is 3, both shifts leave a 1 and the line is refused.
  auto both = [given](RunOption a, RunOption b) { return (given >> a & 1u) && (given >> b & 1u); };
  if (both(kRunScene, kRunSceneFile) || both(kRunReplay, kRunScript) ||
      both(kRunPack, kRunSceneFile))
    return false;
  args = std::move(r);
  // Tells an explicit `--scene 0` from the default scene, which is also 0.
  sceneGiven = given >> kRunScene & 1u;
  return true;
}

}  // namespace bc
