// SPDX-License-Identifier: GPL-3.0-or-later
// ballchain: play | run | check | solve
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>
#ifndef BALLCHAIN_HAVE_FRONTEND
#include <unistd.h>

#include <cstring>
#endif

#include "adsdk/game_link.h"
#include "adsdk/settings.h"
#include "app/classes.h"
#include "app/difficulty.h"
#include "app/fairness.h"
#include "app/run_command.h"
#include "app/run_options.h"
#include "app/solve_all.h"
#include "app/solver.h"
#include "app/worker_pool.h"
#include "engine/file_read.h"
#include "engine/game.h"
#include "engine/limits.h"
#include "engine/output_file.h"
#include "engine/pack_loader.h"
#include "engine/registry.h"
#include "engine/replay.h"
#include "engine/runner.h"
#include "engine/scene_file.h"
#include "engine/scene_table.h"
#include "engine/store_sqlite.h"
#ifdef BALLCHAIN_HAVE_FRONTEND
#include "core/roster.h"
#include "engine/object.h"
#include "frontend/fonts.h"
#include "frontend/play.h"
#include "play/chain.h"
#include "play/launchers.h"
#endif

namespace {

namespace fs = std::filesystem;

// Where the assets lie beside the program: BIN/../share/ballchain (the build tree, `make install`)
// or, for Debian's games with the program in /usr/games, ../share/games/ballchain; the layout the
// program's own folder suggests comes first.
std::vector<fs::path> besideProgram() {
  // The /proc/self/exe link gives the real path of the running program, whatever the working
  // folder or PATH. If it cannot be read, the candidates are worked out from the current folder
  // instead.
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  fs::path bin = ec ? fs::path(".") : self.parent_path();
  // lexically_normal folds the ".." parts as text without touching the disk, so a folder that does
  // not exist still gives a readable path for haveAssets to print. The vector holds exactly two
  // entries, which the swap below and haveAssets both index directly.
  std::vector<fs::path> dirs{(bin / BALLCHAIN_ASSETS_FROM_BIN).lexically_normal(),
                             (bin / BALLCHAIN_GAMES_ASSETS_FROM_BIN).lexically_normal()};
  if (bin.filename() == "games") std::swap(dirs[0], dirs[1]);
  return dirs;
}

// The scene table's file stands for the whole folder: nothing else in it is looked at. The
// error_code form makes a missing or unreadable path count as false instead of throwing.
bool holdsAssets(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(bc::assets::sceneTable(dir), ec);
}

// --assets, then BALLCHAIN_ASSETS, then the folder installed beside the program.
fs::path assetsDir(const std::string& given) {
  // A folder named by option or environment is returned without a look inside, so a mistyped one
  // does not silently fall back to the installed assets. Callers follow up with haveAssets, which
  // reports it.
  if (!given.empty()) return given;
  // A variable set to the empty text counts as unset, here and for the other variables this
  // program reads.
  if (const char* env = std::getenv("BALLCHAIN_ASSETS"); env && *env) return env;
  auto dirs = besideProgram();
  for (auto& d : dirs)
    if (holdsAssets(d)) return d;
  // Neither folder holds the assets, but a path is still returned, so the caller's haveAssets
  // fails and names both candidates.
  return dirs.front();
}

#ifdef BALLCHAIN_HAVE_FRONTEND
// The translations of the window's screens: BIN/../share/locale, as installed and as built.
fs::path localeDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Without the program's own path the built-in relative path is used as it stands, which resolves
  // against the working folder.
  if (ec) return BALLCHAIN_LOCALE_FROM_BIN;
  return (self.parent_path() / BALLCHAIN_LOCALE_FROM_BIN).lexically_normal();
}
#endif

// True if `dir` holds the game's scenes; otherwise says where it looked and how to point elsewhere.
bool haveAssets(const fs::path& dir, const std::string& given) {
  // The tests below follow the same order as assetsDir (option, variable, beside the program), so
  // the message names the source that really supplied `dir`. A change of order in one needs the
  // same change in the other.
  if (holdsAssets(dir)) return true;
  const char* env = std::getenv("BALLCHAIN_ASSETS");
  std::cerr << "ballchain: no game assets in ";
  if (!given.empty()) {
    std::cerr << dir.string() << " (given by --assets)";
  } else if (env && *env) {
    std::cerr << dir.string() << " (given by BALLCHAIN_ASSETS)";
  } else {
    auto dirs = besideProgram();
    std::cerr << dirs[0].string() << " or " << dirs[1].string() << " (beside the program)";
  }
  std::cerr << "; pass --assets DIR or set BALLCHAIN_ASSETS to the folder holding scenes/\n";
  return false;
}

// The data folder named by --data-dir or BALLCHAIN_DATA_DIR; empty when neither names one.
fs::path namedDataDir(const std::string& given) {
  // An empty result has a meaning of its own for the callers: runCommand then keeps progress in
  // memory unless the player's store was asked for, and the play command splits progress,
  // preferences and pictures over the XDG folders.
  if (!given.empty()) return given;
  if (const char* env = std::getenv("BALLCHAIN_DATA_DIR"); env && *env) return env;
  return {};
}

// $VAR/ballchain when VAR holds an absolute path, else ~/FALLBACK/ballchain, as the XDG base
// directories have it.
fs::path xdgFolder(const char* var, const char* fallback) {
  // A relative value is passed over as if unset, because it would make the folder depend on where
  // the program was started.
  if (const char* xdg = std::getenv(var); xdg && *xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / "ballchain";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / fallback / "ballchain";
  // With neither variable usable the last resort is a folder under the working directory.
  return fs::path(".ballchain");
}

// The player's progress: the named folder, else $XDG_DATA_HOME/ballchain (~/.local/share).
fs::path dataDir(const std::string& given) {
  fs::path named = namedDataDir(given);
  return named.empty() ? xdgFolder("XDG_DATA_HOME", ".local/share") : named;
}

// The level data's loaders reach build index 63.
constexpr int kLastLevelIndex = 63;

// A frame longer than a second is no frame rate a player meets (and near 0 a frame's time is not
// even a finite number); above 10^5 frames a second a frame's time nears the clock's resolution.
constexpr double kMinFps = 1;
constexpr double kMaxFps = 1e5;

// "KEY=VALUE" with an integer value; the key is any non-empty UTF-8 text.
bool parseSetting(const std::string& s, std::string& key, int& value) {
  // The last '=' splits the text, so a key may itself contain one: "a=b=5" gives key "a=b" and
  // value 5. A position of 0 would mean an empty key and is refused.
  auto eq = s.rfind('=');
  if (eq == std::string::npos || eq == 0) return false;
  key = s.substr(0, eq);
  if (!bc::validUtf8(key)) return false;
  std::string v = s.substr(eq + 1);
  try {
    std::size_t used = 0;
    // stoi stops at the first character that is no digit, so `used` is compared with the length:
    // "5x" uses 1 of 2 characters and is refused. Empty text and numbers beyond int make stoi
    // throw, which the catch turns into false. `key` may already have been changed when false
    // comes back, so callers must not use it then.
    value = std::stoi(v, &used);
    return used == v.size() && !v.empty();
  } catch (...) {
    return false;
  }
}

// Options, script and trace file are dealt with before the game is built, so a bad command line
// costs no loading. Then come the sinks, the store and the settings, and last either a replay or a
// scene run frame by frame. Exit code 2 stands for bad options or files that cannot be read or
// written, 1 for a scene, pack or replay that does not load or play; otherwise the game's own exit
// code counts if it asked to quit, else 0.
int runCommand(const bc::RunArgs& a, const bc::Registry& registry, bool sceneGiven) {
  int w = 0, h = 0;
  if (!bc::parseSize(a.screen, w, h)) {
    std::cerr << "ballchain run: --screen wants WxH, e.g. 720x1280\n";
    return 2;
  }
  // The range is tested as a negated "inside" so that NaN is refused too: every comparison with
  // NaN is false, and a plain "fps < min or fps > max" would let it through.
  if (!(a.fps >= kMinFps && a.fps <= kMaxFps)) {
    std::cerr << "ballchain run: --fps must lie between " << kMinFps << " and " << kMaxFps
              << ", not " << a.fps << "\n";
    return 2;
  }
  std::vector<std::pair<std::string, int>> settings;
  for (auto& s : a.set) {
    std::string key;
    int value = 0;
    if (!parseSetting(s, key, value)) {
      std::cerr << "ballchain run: --set wants KEY=INTEGER with a UTF-8 key, e.g. gelinenLevel=5\n";
      return 2;
    }
    settings.emplace_back(key, value);
  }
  // Parsed this early so that a bad setting ends the run before the trace file is created; the
  // result is handed to the game once that exists.
  std::string adsError;
  auto ads = bc::adsdk::parseSettings(a.ads, adsError);
  if (!ads) {
    std::cerr << "ballchain run: " << adsError << "\n";
    return 2;
  }
  std::vector<bc::ScriptCommand> script;
  if (!a.script.empty()) {
    std::string text, err;
    if (!bc::readInputFile(a.script, bc::kMaxScriptBytes, text, err)) {
      std::cerr << "ballchain run: cannot read script " << a.script << ": " << err << "\n";
      return 2;
    }
    auto parsed = bc::parseScript(text, err);
    if (!parsed) {
      std::cerr << a.script << ": " << err << "\n";
      return 2;
    }
    script = std::move(*parsed);
  }

  bc::OutputFile trace;
  // Opened before the game is built, so that a path that cannot be written stops the run at once
  // instead of after all its frames.
  if (!a.trace.empty() && !trace.open(a.trace)) {
    std::cerr << "ballchain run: trace not written: " << trace.error() << "\n";
    return 2;
  }
  // What a crash would leave unwritten: the trace since the last frame boundary.
  static bc::OutputFile* crashTrace = nullptr;
  // The terminate handler captures nothing and can reach the trace only through the static
  // pointer. This guard clears the pointer on every way out of the function, and being declared
  // after `trace` it is destroyed first, so the handler never sees a trace that is gone.
  struct CrashTrace {
    explicit CrashTrace(bc::OutputFile& t) { crashTrace = &t; }
    ~CrashTrace() { crashTrace = nullptr; }
  } crashTraceWhileRunning(trace);
  // Runs on an uncaught exception. The log lines sit in standard error's buffer, and abort need
  // not write stdio buffers out, so both outputs are flushed first.
  std::set_terminate([] {
    if (crashTrace) crashTrace->flush();
    std::fflush(stderr);
    std::abort();
  });

  bc::GameOptions opts;
  opts.assetsDir = assetsDir(a.assets);
  if (!haveAssets(opts.assetsDir, a.assets)) return 2;
  opts.screenWidth = w;
  opts.screenHeight = h;
  bc::Game game(registry, opts);
  bc::adsdk::attach(game, *ads);
  if (trace.isOpen())
    game.setTraceSink([&trace](const std::string& line) {
      trace.write(line);
      trace.write("\n");
    });
  // Buffered with standard error, written out at the end of each frame.
  game.setLogSink([](const std::string& line) {
    // The line is written by its length and not as a C string, so a zero byte inside it does not
    // cut it short.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  });
  // Only a run that asks for the player's store falls back to the XDG folder. Any other run uses a
  // data folder only if one was named, so an ordinary scripted run leaves the player's own
  // progress alone.
  fs::path data = a.playersStore ? dataDir(a.dataDir) : namedDataDir(a.dataDir);
  std::unique_ptr<bc::Store> store;
  if (data.empty())
    store = std::make_unique<bc::MemoryStore>();
  else
    // Opened when the run first reads or writes progress: most runs of a level never do.
    store = bc::openStoreOnFirstUse(data, [&game](const std::string& m) { game.log(m); });
  // The game gets a plain pointer and this function stays the owner. `store` is declared after
  // `game` and therefore destroyed before it, so the store's logging callback, which refers to the
  // game, never outlives it.
  game.setStore(store.get());
  // Applied in command-line order, after the store is in place and before a scene or replay is
  // loaded.
  for (auto& [key, value] : settings) game.setInt(key, value);

  // A replay takes over the whole run: this branch returns by itself, so the script, the frame
  // count, the scene options and the dump further down play no part in it.
  if (!a.replay.empty()) {
    std::string text, err;
    std::optional<bc::Replay> replay;
    // A failed read leaves `replay` empty with the reason in `err`, so a file that cannot be read
    // and one that cannot be parsed share the message below.
    if (bc::readInputFile(a.replay, bc::kMaxReplayBytes + 4096, text, err))
      replay = bc::parseReplay(text, err);
    if (!replay) {
      std::cerr << "ballchain run: replay " << a.replay << " refused: " << err << "\n";
      return 2;
    }
    game.loadSceneTable();
    bc::ReplayPlayer player;
    if (!player.begin(game, std::move(*replay), err)) {
      std::cerr << "ballchain run: replay " << a.replay << " does not play: " << err << "\n";
      return 1;
    }
    // The trace and the log are written out after each step, so a crash loses at most the step it
    // happens in. The loop ends when the player has no more steps or the game asks to quit.
    while (player.step() && !game.quitRequested()) {
      trace.flush();
      std::fflush(stderr);
    }
    if (!trace.close()) {
      std::cerr << "ballchain run: trace not written: " << trace.error() << "\n";
      return 2;
    }
    return game.quitRequested() ? game.exitCode() : 0;
  }

  bool loaded;
  if (!a.pack.empty()) {
    auto pack = std::make_shared<bc::LevelPack>(
        bc::readPack(registry, a.pack, bc::assets::prefabs(opts.assetsDir)));
    // Every problem of the pack is printed before the run gives up, so that an author can mend
    // them in one go.
    if (!pack->ok()) {
      for (auto& d : pack->problems) std::cerr << d.str() << "\n";
      std::cerr << "ballchain run: the pack in " << a.pack << " does not check\n";
      return 1;
    }
    loaded = game.loadSceneTable();
    // The pack is handed over between loading the table and loading the scene, so that the number
    // passed to loadScene is meant as a level of the pack. Pack levels count from 1, hence 1 when
    // no --scene was given.
    game.playPack(pack);
    loaded = loaded && game.loadScene(sceneGiven ? a.scene : 1);
  } else if (!a.sceneFile.empty()) {
    auto load = bc::loadSceneFile(registry, a.sceneFile, bc::assets::prefabs(opts.assetsDir));
    // Warnings are left to the check command; here only what keeps the scene from loading is
    // shown.
    for (auto& d : load.diagnostics)
      if (!d.warning) std::cerr << d.str() << "\n";
    // The scene is dereferenced only when load.ok() holds, thanks to the short-circuit. A build
    // index of -1 marks a file played without a --scene number.
    loaded = load.ok() && game.loadSceneDesc(*load.scene, sceneGiven ? a.scene : -1);
    game.loadSceneTable();
  } else {
    loaded = game.loadSceneTable() && game.loadScene(a.scene);
  }
  if (!loaded) {
    std::fflush(stderr);
    std::cerr << "ballchain run: no scene to run\n";
    return 1;
  }
  // The callback runs at the end of each frame, so trace and log reach their files frame by frame
  // and stay in step with each other.
  bc::runFrames(game, script, a.frames, a.fps, [&trace] {
    trace.flush();
    std::fflush(stderr);
  });
  std::fflush(stderr);
  // Each output that could not be written is named once, with the system's reason.
  int code = game.quitRequested() ? game.exitCode() : 0;
  // The sink's writes are not checked one by one; the trace's state is asked for once, here. A
  // failure replaces the game's own exit code with 2 but does not return, so the dump is still
  // attempted.
  if (!trace.close()) {
    std::cerr << "ballchain run: trace not written: " << trace.error() << "\n";
    code = 2;
  }
  if (!a.dump.empty()) {
    bc::OutputFile d;
    // Stored keys written by another program need not be UTF-8; the trace replaces such bytes too.
    if (d.open(a.dump))
      d.write(bc::dumpGame(game).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
              '\n');
    // Neither the open nor the write above reports its failure; the result is judged here, at the
    // close.
    if (!d.close()) {
      std::cerr << "ballchain run: dump not written: " << d.error() << "\n";
      code = 2;
    }
  }
  // The store has already said why (once); what it could not keep makes the run fail.
  if (store->unsaved()) code = 2;
  return code;
}

// The scene table sits among the scenes, so `check scenes/*.json` meets it: it is checked as a
// table, every entry naming a file of its folder.
bool checkSceneTable(const fs::path& file) {
  // A table that cannot be read gives a single error. Otherwise the loop goes through every entry
  // and prints each fault, so one run shows them all.
  std::string why;
  auto table = bc::SceneTable::read(file, why);
  if (!table) {
    std::cout << file.string() << ": error: " << why << "\n";
    return false;
  }
  bool ok = true;
  for (std::size_t i = 0; i < table->files().size(); ++i) {
    // An entry can fail in two ways: the table cannot give a path, and `why` already holds the
    // reason, or the path names no regular file, and `why` is written below. An entry that passes
    // both goes on to the next with `continue`, so the error line is reached only by a faulty one.
    auto scene = table->file(static_cast<int>(i), file.parent_path(), why);
    if (scene && !fs::is_regular_file(*scene))
      why = "scene " + std::to_string(i) + ": no file " + scene->string();
    else if (scene)
      continue;
    std::cout << file.string() << ": error: " << why << "\n";
    ok = false;
  }
  if (ok)
    std::cout << file.string() << ": ok (scene table, " << table->files().size() << " scenes)\n";
  return ok;
}

// A pack is checked whole: its manifest and every level it lists, as the menu checks it.
bool checkPack(const fs::path& given, const fs::path& prefabs, const bc::Registry& registry) {
  // Both the pack's folder and the manifest inside it are accepted. A bare manifest name has an
  // empty parent path, which the next line turns into the current folder.
  fs::path dir = given.filename() == bc::kPackManifest ? given.parent_path() : given;
  if (dir.empty()) dir = ".";
  bc::LevelPack pack = bc::readPack(registry, dir, prefabs);
  // Problems are printed whether or not the pack passes, so remarks that do not fail it are seen
  // as well.
  for (auto& d : pack.problems) std::cout << d.str() << "\n";
  if (pack.ok())
    std::cout << dir.string() << ": ok (pack \"" << pack.title << "\", " << pack.levels.size()
              << " levels)\n";
  return pack.ok();
}

int checkCommand(const std::vector<std::string>& files, const std::string& assets,
                 const bc::Registry& registry) {
  // Counts the files that failed. Each file is checked even after an earlier one failed, and the
  // count ends as a plain 0 or 1, because an exit status holds only eight bits and 256 failures
  // would otherwise read as success.
  int bad = 0;
  fs::path dir = assetsDir(assets);
  if (!haveAssets(dir, assets)) return 2;
  fs::path prefabs = bc::assets::prefabs(dir);
  for (auto& f : files) {
    // The kind of check follows from the name alone: index.json is a scene table, a manifest or a
    // folder is a pack, and everything else is read as a scene.
    if (fs::path(f).filename() == "index.json") {
      bad += !checkSceneTable(f);
      continue;
    }
    std::error_code ec;
    if (fs::path(f).filename() == bc::kPackManifest || fs::is_directory(f, ec)) {
      bad += !checkPack(f, prefabs, registry);
      continue;
    }
    auto load = bc::loadSceneFile(registry, f, prefabs);
    int warnings = 0;
    for (auto& d : load.diagnostics) {
      std::cout << d.str() << "\n";
      // `warning` is a flag and adds 0 or 1, so errors are printed but not counted here; load.ok()
      // decides about those.
      warnings += d.warning;
    }
    if (load.ok())
      std::cout << f << ": ok (" << load.scene->objects.size() << " objects, " << warnings
                << " warnings)\n";
    else
      ++bad;
  }
  return bad ? 1 : 0;
}

// The scene of build index `scene`, from the scene table of the assets folder. On failure,
// `code` is the exit code: 2 without an assets folder, 1 otherwise.
// With `pack`, level `scene` of that pack.
std::optional<bc::SceneDesc> loadLevel(const char* command, int scene, const std::string& assets,
                                       const bc::Registry& registry, int& code,
                                       const std::string& pack = {}) {
  bc::GameOptions opts;
  opts.assetsDir = assetsDir(assets);
  // `code` is set ahead of the step whose failure it describes: 2 while the assets folder is
  // looked for, 1 from then on. It is still 1 after a success, so callers may read it only when no
  // scene came back.
  code = 2;
  if (!haveAssets(opts.assetsDir, assets)) return std::nullopt;
  code = 1;
  std::string why;
  std::optional<fs::path> file;
  if (!pack.empty()) {
    bc::LevelPack p = bc::readPack(registry, pack, bc::assets::prefabs(opts.assetsDir));
    if (!p.ok()) {
      for (auto& d : p.problems) std::cerr << d.str() << "\n";
      std::cerr << "ballchain " << command << ": the pack in " << pack << " does not check\n";
      return std::nullopt;
    }
    // An empty path from levelFile means the pack has no such level.
    if (!p.levelFile(scene).empty())
      file = p.levelFile(scene);
    else
      why = "the pack has no level " + std::to_string(scene);
  } else {
    auto table = bc::SceneTable::read(bc::assets::sceneTable(opts.assetsDir), why);
    // Whichever of the two steps fails leaves its reason in `why`, and the single message below
    // prints it.
    file = table ? table->file(scene, bc::assets::scenes(opts.assetsDir), why) : std::nullopt;
  }
  if (!file) {
    std::cerr << "ballchain " << command << ": " << why << "\n";
    return std::nullopt;
  }
  auto load = bc::loadSceneFile(registry, *file, bc::assets::prefabs(opts.assetsDir));
  if (!load.ok()) {
    std::cerr << load.errors() << "\n";
    return std::nullopt;
  }
  return std::move(load.scene);
}

// Writes `text` to `file`; what stops it is said once, with the system's reason.
bool writeWhole(const char* command, const std::string& file, const std::string& text) {
  bc::OutputFile f;
  if (f.open(file, 0666)) f.write(text);
  // Open and write errors are not reported on their own; close gives the verdict for the whole
  // file, so data that fails only at the end counts as well.
  if (f.close()) return true;
  std::cerr << "ballchain " << command << ": " << f.error() << "\n";
  return false;
}

int solveCommand(bc::SolveOptions so, const std::string& out, const std::string& assets,
                 const std::string& pack, const bc::Registry& registry) {
  const int scene = so.buildIndex;
  int code = 0;
  auto level = loadLevel("solve", scene, assets, registry, code, pack);
  if (!level) return code;
  // Each progress line is flushed with endl, so a long search can be followed even when the output
  // goes to a pipe.
  auto rep =
      bc::solve(registry, *level, so, [](const std::string& l) { std::cout << l << std::endl; });
  // The lower bound of 1e-9 keeps a run too short to measure from dividing by zero. Dividing by
  // the workers gives the figure per core: 600 game seconds in 10 wall seconds on 4 workers is 600
  // / 10 / 4 = 15.
  double perCore = rep.gameSeconds / std::max(rep.wallSeconds, 1e-9) / rep.threads;
  std::cout << rep.simulations << " simulations in " << rep.wallSeconds << " s on " << rep.threads
            << " workers: " << rep.simulations / std::max(rep.wallSeconds, 1e-9) / rep.threads
            << " simulations per second per core, " << perCore
            << " game-clock seconds per wall-clock second per core\n";
  // Finding no win is an answer, not a usage error: the best attempt is named, no script is
  // written and the exit code is 1.
  if (!rep.win) {
    std::cout << "no win found; best: " << rep.best.counted << " balls on the goal\n";
    return 1;
  }
  std::string text = bc::scriptText(*rep.win, scene);
  // Without --out the script follows the progress lines on standard output.
  if (out.empty()) {
    std::cout << text;
  } else {
    if (!writeWhole("solve", out, text)) return 2;
    std::cout << "won with " << rep.win->shotsTaken << " shots; script written to " << out << "\n";
  }
  return 0;
}

// Every level of the game (build indexes 1 to 63 of the scene table) or of a pack, with the
// shipped solutions (assets/solutions/NN.script, or the pack's solutions/NN.script).
int solveAllCommand(const bc::SolveOptions& so, int from, int to, const std::string& assets,
                    const std::string& pack, const bc::Registry& registry) {
  // Works in two phases: first every level's file, scene and shipped solution is gathered, then
  // one solveAll call gets the whole list. A scene or solution that does not load therefore stops
  // the command before any simulation has started.
  fs::path dir = assetsDir(assets);
  if (!haveAssets(dir, assets)) return 2;
  fs::path prefabs = bc::assets::prefabs(dir);
  std::vector<std::pair<int, fs::path>> files;
  // The shipped solutions lie as the game's do: BASE/solutions/NN.script.
  fs::path solutionsBase = dir;
  if (!pack.empty()) {
    bc::LevelPack p = bc::readPack(registry, pack, prefabs);
    if (!p.ok()) {
      for (auto& d : p.problems) std::cerr << d.str() << "\n";
      std::cerr << "ballchain solve: the pack in " << pack << " does not check\n";
      return 1;
    }
    // The upper end is cut to what the pack holds, since --to is 1000 by default: a pack of 12
    // levels gives 1 to 12. A --from beyond the end leaves the list empty.
    for (int n = from; n <= std::min(to, static_cast<int>(p.levels.size())); ++n)
      files.emplace_back(n, p.levelFile(n));
    solutionsBase = pack;
  } else {
    std::string why;
    auto table = bc::SceneTable::read(bc::assets::sceneTable(dir), why);
    if (!table) {
      std::cerr << "ballchain solve: " << why << "\n";
      return 1;
    }
    // The table counts from 0, so its last index is its size less one. With 40 entries and the
    // default --to of 1000 this is min(1000, 63, 39) = 39.
    int last = std::min({to, kLastLevelIndex, static_cast<int>(table->files().size()) - 1});
    for (int n = from; n <= last; ++n) {
      auto f = table->file(n, bc::assets::scenes(dir), why);
      if (!f) {
        std::cerr << "ballchain solve: " << why << "\n";
        return 1;
      }
      files.emplace_back(n, *f);
    }
  }
  std::vector<bc::LevelToSolve> levels;
  for (auto& [n, file] : files) {
    auto load = bc::loadSceneFile(registry, file, prefabs);
    if (!load.ok()) {
      std::cerr << load.errors() << "\n";
      return 1;
    }
    bc::LevelToSolve l;
    l.index = n;
    l.scene = std::move(*load.scene);
    fs::path shipped = bc::assets::solution(solutionsBase, n);
    std::string text, err;
    std::error_code ec;
    // A level without a shipped solution is still solved, with nothing to set beside it. A
    // solution that exists but cannot be read or parsed ends the command with 2.
    if (fs::exists(shipped, ec)) {
      if (!bc::readInputFile(shipped, bc::kMaxScriptBytes, text, err)) {
        std::cerr << "ballchain solve: cannot read " << shipped.string() << ": " << err << "\n";
        return 2;
      }
      l.shipped = bc::parseScript(text, err);
      if (!l.shipped) {
        std::cerr << shipped.string() << ": " << err << "\n";
        return 2;
      }
      // As long as its "# frames:" line says, or a settling while after its last command.
      auto at = text.find("# frames: ");
      // The label is 10 characters long, so the number starts at `at + 10`: "# frames: 1500" gives
      // 1500. strtoull stops at the first character that is no digit, so the rest of the script
      // does not matter.
      l.shippedFrames =
          at != std::string::npos ? std::strtoull(text.c_str() + at + 10, nullptr, 10) : 0;
      // Zero covers both a missing line and one without a number. The length is then the last
      // command's frame plus 600: a last command at frame 900 gives 1500, and an empty script
      // gives 600.
      if (l.shippedFrames == 0)
        l.shippedFrames = (l.shipped->empty() ? 0 : l.shipped->back().frame) + 600;
    }
    levels.push_back(std::move(l));
  }
  // Progress goes to standard error, so that standard output holds only the table and the summary
  // and can be saved by itself.
  auto rep =
      bc::solveAll(registry, dir, levels, so, [](const std::string& l) { std::cerr << l << "\n"; });
  std::cout << bc::solveAllTable(rep);
  std::cout << rep.levels.size() << (rep.levels.size() == 1 ? " level in " : " levels in ")
            << rep.wallSeconds << " s on " << rep.threads << " workers\n";
  // Joins the level numbers with commas: 3, 7 and 12 become "3, 7, 12".
  auto list = [](const std::vector<int>& v) {
    std::string s;
    for (int n : v) s += (s.empty() ? "" : ", ") + std::to_string(n);
    return s;
  };
  if (!rep.leftOut.empty()) std::cout << "left out (no goal floor): " << list(rep.leftOut) << "\n";
  // Only a report: the exit code depends on the unsolved levels below, not on shipped solutions
  // that lose.
  if (!rep.shippedLosses.empty())
    std::cout << "shipped solutions that no longer win: " << list(rep.shippedLosses) << "\n";
  if (!rep.unsolved.empty()) {
    std::cout << "could not solve: " << list(rep.unsolved) << "\n";
    return 1;
  }
  return 0;
}

// The last build index of the scene table (1 when there is none to read: loading then says why).
int lastLevel(const std::string& assets) {
  std::string why;
  auto table = bc::SceneTable::read(assetsDir(assets) / "scenes" / "index.json", why);
  // More than one entry is asked for because index 0 is not counted as a level: a table of 3 files
  // gives 2, and one with a single file gives 1.
  return table && table->files().size() > 1 ? int(table->files().size()) - 1 : 1;
}

#if !defined(BALLCHAIN_HAVE_FRONTEND) && defined(BALLCHAIN_WINDOW_FROM_BIN)
// Runs the same command line in the window program, which replaces this process; returns only
// when it cannot be started.
int runWindowProgram(const char* command, char** argv) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  fs::path window =
      ((ec ? fs::path(".") : self.parent_path()) / BALLCHAIN_WINDOW_FROM_BIN).lexically_normal();
  // exec replaces the process image together with any text still in the stdio buffers, so all
  // output streams are written out first.
  std::fflush(nullptr);
  ::execv(window.c_str(), argv);
  // A successful execv does not return, so reaching this line already means the start failed.
  std::cerr << "ballchain " << command << ": cannot start the window program " << window.string()
            << ": " << std::strerror(errno) << "\n";
  return 1;
}
#endif

// The fairness check measures titles with whatever this returns: the interface's own font in a
// build with the window, an estimate from average letter widths in one without.
bc::TextWidth textWidth() {
#ifdef BALLCHAIN_HAVE_FRONTEND
  return bc::frontend::uiTextWidth;
#else
  return bc::estimatedTextWidth;
#endif
}

// The shipped solution of level n, parsed; empty with a message when there is none.
std::optional<std::vector<bc::ScriptCommand>> shippedSolution(const char* command, int n,
                                                              const std::string& assets) {
  char name[32];
  // Numbers are padded to two digits and grow beyond that: 7 gives "07.script", 12 gives
  // "12.script" and 100 gives "100.script".
  std::snprintf(name, sizeof name, "%02d.script", n);
  fs::path file = assetsDir(assets) / "solutions" / name;
  std::string text, err;
  if (!bc::readInputFile(file, bc::kMaxScriptBytes, text, err)) {
    std::cerr << "ballchain " << command << ": level " << n << ": no shipped solution "
              << file.string() << ": " << err << "\n";
    return std::nullopt;
  }
  auto parsed = bc::parseScript(text, err);
  // A script that does not parse is reported here and returned as empty, so callers treat it like
  // a missing one.
  if (!parsed) std::cerr << file.string() << ": " << err << "\n";
  return parsed;
}

// The shortcuts level n's author wrote down: solutions/shortcuts/NN-WHAT.script, named by WHAT.
std::vector<bc::AuthoredShortcut> authoredShortcuts(int n, const std::string& assets) {
  char prefix[32];
  // The dash belongs to the prefix so that level 10, with "10-", does not pick up the files of
  // level 100, which start with "100-".
  std::snprintf(prefix, sizeof prefix, "%02d-", n);
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error_code form, a folder that does not exist gives an iterator already at its end: a
  // level set without shortcuts is no error and yields an empty list.
  for (auto& e : fs::directory_iterator(assetsDir(assets) / "solutions" / "shortcuts", ec)) {
    std::string name = e.path().filename().string();
    // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
    // test that does not search the rest of the name.
    if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".script") files.push_back(e.path());
  }
  // Directory iteration has no defined order; sorting makes the shortcuts come out in the same
  // order on every machine.
  std::sort(files.begin(), files.end());
  std::vector<bc::AuthoredShortcut> out;
  for (auto& f : files) {
    std::string text, err;
    std::optional<std::vector<bc::ScriptCommand>> parsed;
    if (bc::readInputFile(f, bc::kMaxScriptBytes, text, err)) parsed = bc::parseScript(text, err);
    // A faulty shortcut is reported and left out, while the others are still tried.
    if (!parsed) {
      std::cerr << f.string() << ": " << err << "\n";
      continue;
    }
    // The stem drops the extension and substr the prefix: "07-roll-past.script" becomes
    // "roll-past", and the next line makes it "roll past".
    std::string what = f.stem().string().substr(std::strlen(prefix));
    std::replace(what.begin(), what.end(), '-', ' ');
    out.push_back({what, std::move(*parsed)});
  }
  return out;
}

// Judges the levels one after another and keeps their figures, since the table and the aim share
// over all levels need the complete list. A level that does not load ends the command at once; a
// level without a usable solution is passed over but still makes the exit code 1.
int fairCommand(int from, int to, int threads, const std::string& assets,
                const bc::Registry& registry) {
  bc::FairOptions fo;
  std::vector<bc::FairFigures> levels;
  bool missing = false;
  for (int n = from; n <= to; ++n) {
    int code = 0;
    auto level = loadLevel("fair", n, assets, registry, code);
    if (!level) return code;
    if (!bc::describeLevel(*level, n).hasGoal) {
      if (from != to) continue;  // placeholders have nothing to judge
      std::cerr << "ballchain fair: level " << n << " has no goal floor\n";
      return 1;
    }
    auto solution = shippedSolution("fair", n, assets);
    if (!solution) {
      missing = true;
      continue;
    }
    bc::SolveOptions so;
    so.buildIndex = n;
    // Here 0 threads is turned into the number of usable cores before the options are handed on.
    so.threads = threads > 0 ? threads : bc::usableCores();
    levels.push_back(bc::checkFairness(registry, *level, *solution, so, fo, textWidth(),
                                       authoredShortcuts(n, assets)));
    auto& f = levels.back();
    // A line per level goes to standard error as soon as it is judged, because the table on
    // standard output comes only after the last one.
    std::cerr << "level " << n << ": aim " << f.aimWins << "/" << f.aimVariants << ", timing "
              << f.timingWins << "/" << f.timingVariants << ", calls " << f.callReached << "/"
              << f.callAims << std::endl;
    for (auto& won : f.shortcutsWon)
      std::cerr << "level " << n << ": shortcut won: " << won << "\n";
  }
  std::cout << bc::fairTable(levels, fo);
  int aims = 0, wins = 0;
  bool bad = missing;
  for (auto& f : levels) {
    aims += f.aimVariants;
    wins += f.aimWins;
    auto failed = f.failures(fo);
    if (failed.empty()) continue;
    bad = true;
    std::string rules;
    for (auto& r : failed) rules += (rules.empty() ? "" : ", ") + r;
    std::cerr << "level " << f.level << " is not fair: " << rules << "\n";
  }
  // The variants of all levels are pooled, so a level with more variants weighs more than one with
  // few. At the default share of 0.75, 200 variants need 150 wins: 149 is below and fails, 150
  // passes. With no variants at all there is nothing to judge and the rule is skipped.
  if (aims > 0 && wins < fo.aimShareAll * aims) {
    bad = true;
    std::cerr << "fair aim over all levels: " << wins << " of " << aims << " variants win, below "
              << fo.aimShareAll * 100 << "%\n";
  }
  return bad ? 1 : 0;
}

int difficultyCommand(int from, int to, const std::string& svg, bool listStranded, int threads,
                      const std::string& assets, const bc::Registry& registry) {
  // Each level is surveyed, then searched for a win, then measured against its shipped solution,
  // and all three parts fill one row. The rows are kept until the end because the table and the
  // plot are made from the whole list.
  std::vector<bc::DifficultyRow> rows;
  // One pool for every survey and search, so that what it learns of the machine carries over.
  bc::WorkerPool pool(threads);
  for (int n = from; n <= to; ++n) {
    int code = 0;
    auto level = loadLevel("difficulty", n, assets, registry, code);
    if (!level) return code;
    bc::DifficultyRow row = bc::describeLevel(*level, n);
    // Levels without a goal floor get no row and do not affect the exit code.
    if (!row.hasGoal) {
      std::cerr << "level " << n << ": no goal floor, left out\n";
      continue;
    }
    bc::SolveOptions so;
    so.buildIndex = n;
    so.threads = threads;
    bc::FirstShotSurvey survey = bc::surveyFirstShot(registry, *level, so, pool, 24, 40);
    row.aims = survey.aims;
    row.succeeded = survey.succeeded;
    row.stranded = int(survey.strandedAims.size());
    if (listStranded)
      for (auto& a : survey.strandedAims)
        std::cerr << "level " << n << ": the first shot at " << a.x << " " << a.y
                  << " strands the player\n";
    // A level the default search cannot win gets a wider one, twice.
    for (int widen = 0; widen < 3 && !row.solved; ++widen) {
      // The first try uses the default beam and candidates, the next ones twice and four times as
      // many, and the loop stops at the first win. `simulations` adds up all tries, so a level
      // that needed a wider search shows its full cost.
      auto rep = bc::solve(registry, *level, so, pool, [](const std::string&) {});
      row.simulations += rep.simulations;
      row.solved = rep.win.has_value();
      so.beam *= 2;
      so.candidates *= 2;
    }
    // Without a usable solution the aim and timing figures keep the row's defaults;
    // shippedSolution has said why, and the level still gets its row.
    if (auto solution = shippedSolution("difficulty", n, assets)) {
      // No shortcuts are passed here, since the row takes over only the aim and timing figures.
      bc::FairFigures f =
          bc::checkFairness(registry, *level, *solution, so, bc::FairOptions{}, textWidth());
      row.aimVariants = f.aimVariants;
      row.aimWins = f.aimWins;
      row.timingVariants = f.timingVariants;
      row.timingWins = f.timingWins;
    }
    std::cerr << "level " << n << ": " << row.succeeded << " of " << row.aims
              << " first-shot aims succeed, " << row.simulations << " simulations to solve\n";
    rows.push_back(row);
  }
  std::cout << bc::difficultyTable(rows);
  // The table is already printed at this point, so a plot that cannot be written costs only the
  // plot and the exit code.
  if (!svg.empty()) {
    if (!writeWhole("difficulty", svg, bc::difficultySvg(rows))) return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Built once and kept to the end: taking its hundreds of classes apart at exit is time spent
  // on nothing.
  static bc::Registry& registry = *new bc::Registry;
  // Must come before any command runs: each of them is given this registry to read scenes or build
  // games with.
  bc::registerAllClasses(registry);

  // A plain `run` starts without building every command's options; what it does not take is
  // read, and its faults said, by the full parser below.
  {
    // Filled only by the quick reader and dropped with this block when that reader declines; the
    // full parser then starts afresh with its own RunArgs.
    bc::RunArgs plain;
    bool sceneGiven = false;
    if (bc::readPlainRun(argc, argv, plain, sceneGiven)) {
      // Full buffering lets runCommand write the log once per frame. It has to be set before
      // anything is written to the stream.
      std::setvbuf(stderr, nullptr, _IOFBF, 1 << 16);
      return runCommand(plain, registry, sceneGiven);
    }
  }

  CLI::App app{"ballchain: a 3D physics puzzle game of balls, chain boards and goal floors"};
  app.set_version_flag("--version", std::string("ballchain ") + BALLCHAIN_VERSION);
  // No subcommand at all is allowed: none of the branches below then applies, and control falls
  // through to the play code at the end.
  app.require_subcommand(0, 1);

  int playScene = 0;
  bool windowed = false, fullscreen = false, mute = false;
  std::string size, playData, playAssets, screenshot, playTrace;
  std::uint64_t playFrames = 0;
  auto* play = app.add_subcommand("play", "play in a window, from the menu (the default)");
  // The option itself is kept because its count tells a given "--scene 0" from no --scene, which
  // the value alone cannot, 0 being the default.
  auto* playSceneOpt =
      play->add_option("--scene", playScene, "build index to start in")->check(CLI::Range(0, 1000));
  auto* wopt = play->add_flag("--windowed", windowed, "play in a window");
  play->add_flag("--fullscreen", fullscreen, "play full screen")->excludes(wopt);
  play->add_option("--size", size, "window size WxH (default 540x960), windowed for this run");
  play->add_flag("--mute", mute, "no sound");
  play->add_option("--data-dir", playData, "folder of the stored progress");
  play->add_option("--assets", playAssets, "assets folder");
  play->add_option("--frames", playFrames, "quit after this many frames (0: play until closed)");
  play->add_option("--screenshot", screenshot, "write a PNG of the last frame");
  play->add_option("--trace", playTrace, "trace file (JSON Lines) of what the game does");
  bool playStats = false, playWatch = false, playNoIntro = false;
  std::string playSceneFile, playPack;
  play->add_flag("--stats", playStats,
                 "frame statistics on standard error (fps, frame time p50/p99, physics steps)");
  std::string playAds, playQuality = "auto", playAimGuide;
  play->add_option("--ads", playAds, "advertising settings, e.g. fill=0.9,load=1.5,seed=7");
  play->add_option("--quality", playQuality,
                   "drawing tier: low, high, or auto (low on a software renderer)");
  play->add_option("--aim-guide", playAimGuide,
                   "the dotted arc of a shot's first flight: off, short or long (this run only)");
  play->add_flag("--no-intro", playNoIntro,
                 "levels open straight into play, without their card and fly-over");
  play->add_option("--scene-file", playSceneFile, "scene file to play (a level being made)");
  play->add_flag("--watch", playWatch,
                 "reload the scene when its file or a prefab it uses changes, keeping the camera");
  play->add_option("--pack", playPack,
                   "level pack folder, listed in the menu; with --scene N, start at its level N");

  bc::RunArgs ra;
  CLI::Option* sceneOpt = nullptr;
  // Binds the run options to `ra` and sets `sceneOpt`, whose count later tells whether --scene was
  // given.
  auto* run = bc::addRunCommand(app, ra, sceneOpt);

  std::vector<std::string> checkFiles;
  std::string checkAssets;
  auto* check = app.add_subcommand("check", "validate scene files");
  check->add_option("files", checkFiles, "scene files")->required();
  check->add_option("--assets", checkAssets, "assets folder (for prefabs)");

  bc::SolveOptions solveOpts;
  std::string solveOut, solveAssets, solvePack;
  auto* solve = app.add_subcommand("solve", "search for a pointer script that wins a level");
  auto* solveScene = solve->add_option("--scene", solveOpts.buildIndex, "build index");
  bool solveEvery = false;
  solve
      ->add_flag("--all", solveEvery,
                 "solve every level (or every level of --pack): the difficulty table, each win "
                 "beside the shipped solution, non-zero naming the levels not solved")
      ->excludes(solveScene);
  // 1000 stands for "to the end": solveAllCommand cuts it down to the last level there is.
  int solveFrom = 1, solveTo = 1000;
  solve->add_option("--from", solveFrom, "with --all: the first level (1)")
      ->check(CLI::Range(1, 1000))
      ->needs("--all");
  solve->add_option("--to", solveTo, "with --all: the last level (the last there is)")
      ->check(CLI::Range(1, 1000))
      ->needs("--all");
  solve->add_option("--out", solveOut, "script file to write")->excludes("--all");
  solve->add_option("--threads", solveOpts.threads, "simulations run at once (0: every core)");
  solve->add_option("--beam", solveOpts.beam, "prefixes kept after each shot")
      ->check(CLI::Range(1, 1000));
  solve->add_option("--candidates", solveOpts.candidates, "shots tried from each prefix")
      ->check(CLI::Range(8, 100000));
  solve->add_option("--seed", solveOpts.seed, "seed of the random shots");
  solve->add_flag("--same-aim", solveOpts.sameAim,
                  "every later ball at the first one's aim, as soon as it is ready");
  solve->add_option("--assets", solveAssets, "assets folder");
  solve->add_option("--pack", solvePack, "level pack folder: --scene N is its level N");

  int diffFrom = 1, diffTo = 1, diffThreads = 0;
  std::string diffSvg, diffAssets;
  // A fairTo of 0 means that --to was not given. The range check on the option starts at 1, so a
  // user cannot enter 0 and the two cases stay apart.
  int fairScene = 0, fairFrom = 1, fairTo = 0, fairThreads = 0;
  std::string fairAssets;
  auto* fair = app.add_subcommand(
      "fair", "check levels against the fairness rules (docs/levels.md) and print the figures");
  auto* fairSceneOpt =
      fair->add_option("--scene", fairScene, "build index")->check(CLI::Range(1, 1000));
  fair->add_option("--from", fairFrom, "first build index")
      ->check(CLI::Range(1, 1000))
      ->excludes(fairSceneOpt);
  fair->add_option("--to", fairTo, "last build index (default: the last level)")
      ->check(CLI::Range(1, 1000))
      ->excludes(fairSceneOpt);
  fair->add_option("--threads", fairThreads,
                   "simulations run at once (0: every core this process may use)");
  fair->add_option("--assets", fairAssets, "assets folder");

  auto* difficulty = app.add_subcommand(
      "difficulty", "per level: share of first-shot aims that succeed, simulations to solve");
  difficulty->add_option("--from", diffFrom, "first build index")->check(CLI::Range(1, 1000));
  auto* diffToOpt = difficulty->add_option("--to", diffTo, "last build index (default: --from)")
                        ->check(CLI::Range(1, 1000));
  difficulty->add_option("--svg", diffSvg, "write the curve as an SVG plot");
  bool diffStranded = false;
  difficulty->add_flag("--stranded", diffStranded,
                       "list the first-shot aims after which only Restart is left");
  difficulty->add_option("--threads", diffThreads, "simulations run at once (0: every core)");
  difficulty->add_option("--assets", diffAssets, "assets folder");

  // The macro returns from main by itself on a parse error and also for --help and --version, so
  // everything below can rely on checked options.
  CLI11_PARSE(app, argc, argv);

  // A won level logs a line every frame: `run` collects a frame's lines in the buffer and writes
  // them at the frame's end (so a crash loses at most that frame); elsewhere each line goes whole.
  std::setvbuf(stderr, nullptr, *run ? _IOFBF : _IOLBF, 1 << 16);
  // Whether --scene was given is passed separately, since a pack or a scene file needs a different
  // default from a plain scene number.
  if (*run) return runCommand(ra, registry, sceneOpt->count() > 0);
  if (*check) return checkCommand(checkFiles, checkAssets, registry);
  // The commands inside run simulations in worker processes, whose failures arrive as
  // runtime_error; they become one message and exit code 1 instead of ending in terminate.
  try {
    if (*solve && solveEvery) {
      // Compared before solveAllCommand runs, because its loops would take a reversed range for an
      // empty one and finish without a word.
      if (solveTo < solveFrom) {
        std::cerr << "ballchain solve: --to " << solveTo << " lies before --from " << solveFrom
                  << "\n";
        return 2;
      }
      return solveAllCommand(solveOpts, solveFrom, solveTo, solveAssets, solvePack, registry);
    }
    if (*solve && !solveScene->count()) {
      std::cerr << "ballchain solve: give --scene N, or --all for every level\n";
      return 2;
    }
    if (*solve) return solveCommand(solveOpts, solveOut, solveAssets, solvePack, registry);
    // In a build that hands over to the window program this comes before the ranges are looked at:
    // the other program gets the unchanged arguments and parses them itself.
    if (*fair || *difficulty) {
#if !defined(BALLCHAIN_HAVE_FRONTEND) && defined(BALLCHAIN_WINDOW_FROM_BIN)
      // A title is judged as drawn, in the window's font, which only the window program carries.
      return runWindowProgram(*fair ? "fair" : "difficulty", argv);
#endif
    }
    if (*fair) {
      // A single --scene is a range of one, which fairCommand recognises by its equal ends: a
      // level without a goal floor is then an error instead of being skipped.
      if (fairSceneOpt->count()) fairFrom = fairTo = fairScene;
      // The last level is raised to at least --from. With --from 70 and a last level of 63 the
      // range becomes 70 to 70, so the user hears why level 70 does not load and not that a --to
      // they never gave is too small.
      if (fairTo == 0) fairTo = std::max(fairFrom, lastLevel(fairAssets));
      if (fairTo < fairFrom) {
        std::cerr << "ballchain fair: --to " << fairTo << " lies before --from " << fairFrom
                  << "; give the first build index first\n";
        return 2;
      }
      return fairCommand(fairFrom, fairTo, fairThreads, fairAssets, registry);
    }
    if (*difficulty) {
      // Without --to only the first level is measured: --from 5 gives 5 to 5. A --to that was
      // typed is left as it is, so 3 after --from 5 is refused below.
      if (!diffToOpt->count()) diffTo = std::max(diffFrom, diffTo);
      if (diffTo < diffFrom) {
        std::cerr << "ballchain difficulty: --to " << diffTo << " lies before --from " << diffFrom
                  << "; give the first build index first\n";
        return 2;
      }
      return difficultyCommand(diffFrom, diffTo, diffSvg, diffStranded, diffThreads, diffAssets,
                               registry);
    }
  } catch (const std::runtime_error& e) {  // the solver's simulation processes
    std::cerr << "ballchain "
              << (*solve  ? "solve"
                  : *fair ? "fair"
                          : "difficulty")
              << ": " << e.what() << "\n";
    return 1;
  }
  // Reached by the play command and by a bare call without a subcommand. The advertising settings
  // are checked in every build, so a mistake is reported before a window or another program
  // starts.
  std::string adsError;
  auto playAdSettings = bc::adsdk::parseSettings(playAds, adsError);
  if (!playAdSettings) {
    std::cerr << "ballchain play: " << adsError << "\n";
    return 2;
  }
#ifdef BALLCHAIN_HAVE_FRONTEND
  bc::frontend::PlayOptions po;
  po.ads = *playAdSettings;
  po.scene = playScene;
  // Assigned only when an option speaks about the window; otherwise the default in PlayOptions
  // stands. --windowed or --size alone gives false, while --fullscreen together with --size gives
  // true.
  if (fullscreen || windowed || !size.empty()) po.fullscreen = fullscreen;
  po.size = size;
  po.mute = mute;
  po.dataDir = dataDir(playData);
  // A named data folder holds the preferences too, so that a test or a second profile is whole
  // in one place; otherwise they are configuration, moved there once from beside the progress.
  // The level select's pictures are a cache: remade when lost, kept apart from the progress.
  if (namedDataDir(playData).empty()) {
    // The old preferences folder is set only in this branch. With a named data folder the
    // preferences already lie beside the progress and there is nothing to move.
    po.prefsDir = xdgFolder("XDG_CONFIG_HOME", ".config");
    po.oldPrefsDir = po.dataDir;
    po.picturesDir = xdgFolder("XDG_CACHE_HOME", ".cache") / "level-pictures";
  } else {
    po.prefsDir = po.dataDir;
    po.picturesDir = po.dataDir / "level-pictures";
  }
  po.assetsDir = assetsDir(playAssets);
  if (!haveAssets(po.assetsDir, playAssets)) return 2;
  po.localeDir = localeDir();
  po.frames = playFrames;
  po.screenshot = screenshot;
  po.trace = playTrace;
  po.stats = playStats;
  // The frontend receives what it must know about balls, launches and targets as values and
  // callbacks filled in here, so the game's own headers are needed only in this place.
  po.probe.ballOrdinal = [](const bc::Object& o) { return bc::core::ballOrdinal(o.name()); };
  po.probe.launchImpulse = bc::play::kLaunchImpulse;
  po.intro = !playNoIntro;
  // An object is a target when at least one of its behaviours is a ChainActivator. The
  // dynamic_cast accepts derived classes as well, and an object without behaviours is no target.
  po.target = [](const bc::Object& o) {
    for (auto& b : o.behaviours())
      if (dynamic_cast<const bc::play::ChainActivator*>(b.get())) return true;
    return false;
  };
  po.sceneFile = playSceneFile;
  po.watch = playWatch;
  po.packsDir = po.dataDir / "levels";
  po.pack = playPack;
  po.sceneGiven = playSceneOpt->count() > 0;
  // With --pack the scene number changes its meaning from build index to level of the pack.
  // "--pack P --scene 3" starts at the pack's level 3, while "--pack P" alone only lists the pack
  // in the menu.
  po.startInPack = !playPack.empty() && po.sceneGiven;
  // Only the three options together clash; a scene file beside a pack that is merely listed is
  // accepted.
  if (!playSceneFile.empty() && po.startInPack) {
    std::cerr << "ballchain play: --scene-file and --pack --scene name two scenes; give one\n";
    return 2;
  }
  auto quality = bc::frontend::parseQuality(playQuality);
  if (!quality) {
    std::cerr << "ballchain play: --quality wants low, high or auto\n";
    return 2;
  }
  po.quality = *quality;
  if (!playAimGuide.empty()) {
    // Parsed only when the option was given, so an absent --aim-guide leaves the field as
    // PlayOptions has it.
    po.aimGuide = bc::frontend::parseAimGuide(playAimGuide);
    if (!po.aimGuide) {
      std::cerr << "ballchain play: --aim-guide wants off, short or long\n";
      return 2;
    }
  }
  return bc::frontend::play(registry, po);
#elif defined(BALLCHAIN_WINDOW_FROM_BIN)
  // The window lives in a program of its own, so that headless commands never load it; it takes
  // the same arguments and, being exec'd, keeps this process.
  (void)playAdSettings;
  (void)playSceneOpt;
  // On success this never returns, so the value handed back is the exit code of a failed start.
  return runWindowProgram("play", argv);
#else
  (void)windowed;
  (void)fullscreen;
  (void)mute;
  (void)screenshot;
  (void)playStats;
  (void)playSceneOpt;
  (void)playWatch;
  std::cout << "ballchain: this build has no window yet; running the menu headless for "
            << (playFrames ? playFrames : 600) << " frames\n";
  // The play options are carried over to an ordinary run: the player's own progress is used, as it
  // would be in a window, and the trace goes to "-".
  bc::RunArgs headless;
  headless.scene = playScene;
  // For the window 0 frames means "until closed", but here there is nothing to close, so 600 takes
  // its place and the run comes to an end.
  headless.frames = playFrames ? playFrames : 600;
  headless.dataDir = playData;
  headless.playersStore = true;
  headless.assets = playAssets;
  headless.trace = "-";
  headless.ads = playAds;
  return runCommand(headless, registry, true);
#endif
}
