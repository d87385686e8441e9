// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress/navigation.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::progress {

namespace {

// clang-format off
constexpr LoaderSpec kSceneLoaders[] = {
    // class         method                   loads
    {"loadscene1",  "loadsceneone",             1},
    {"loadscene2",  "loadscenetwo",             2},
    {"loadscene3",  "loadscenethree",           3},
    {"loadscene4",  "loadscenfour",             4},
    {"loadscene5",  "loadscenfive",             5},
    {"loadscene6",  "loadscensix",              6},
    {"loadscene7",  "loadscenseven",            7},
    {"loadscene8",  "loadsceeight",             8},
    {"loadscene9",  "loadscenenine",            9},
    {"loadscene10", "loadsceneten",            10},
    {"loadscene11", "loadsceneeleven",         11},
    {"loadscene12", "loadscenetwelve",         12},
    {"loadscene13", "loadscenethirteen",       13},
    {"loadscene14", "loadscenefourteen",       14},
    {"loadscene15", "loadscenefifteen",        15},
    {"loadscene16", "loadscenesixteen",        16},
    {"loadscene17", "loadsceneseventeen",      17},
    {"loadscene18", "loadsceneeighteen",       18},
    {"loadscene19", "loadscenenineteen",       19},
    {"loadscene20", "loadscenetwenty",         20},
    {"loadscene21", "loadscenetwentyone",      21},
    {"loadscene22", "loadscenetwentytwo",      22},
    {"loadscene23", "loadscenetwentythree",    23},
    {"loadscene24", "loadscenetwentyfour",     24},
    {"loadscene25", "loadscenetwentyfive",     25},
    {"loadscene26", "loadscenetwentysix",      26},
    {"loadscene27", "loadscenetwentyseven",    27},
    {"loadscene28", "loadscenetwentyeight",    28},
    {"loadscene29", "loadscenetwentnine",      29},
    {"loadscene30", "loadscenetwentnine",      30},
    {"loadscene31", "loadsceneotuzbir",        31},
    {"loadscene32", "loadsceneotuziki",        32},
    {"loadscene33", "loadsceneotuzuc",         33},
    {"loadscene34", "loadsceneotuzdort",       34},
    {"loadscene35", "loadsceneotuzbes",        35},
    {"loadscene36", "loadsceneotuzalti",       36},
    {"loadscene37", "loadsceneotuzyedi",       37},
    {"loadscene38", "loadsceneotuzsekiz",      38},
    {"loadscene39", "loadsceneotuzdokuz",      39},
    {"loadscene40", "loadscenekırk",           40},
    {"loadscene41", "loadscenekırkbir",        41},
    {"loadscene42", "loadscenekırkiki",        42},
    {"loadscene43", "loadscenekırhuc",         43},
    {"loadscene44", "loadscenekırkdort",       44},
    {"loadscene45", "loadscenekırkbes",        45},
    {"loadscene46", "loadscenekırkalti",       46},
    {"loadscene47", "loadscenekırkyedi",       47},
    {"loadscene48", "loadscenekırksekiz",      48},
    {"loadscene49", "loadscenekırkdokuz",      49},
    {"loadscene50", "loadsceneelli",           50},
    {"loadscene51", "loadsceneellibir",        51},
    {"loadscene52", "loadsceneelliiki",        52},
    {"loadscene53", "loadsceneelliuc",         53},
    {"loadscene54", "loadsceneellidort",       54},
    {"loadscene55", "loadsceneellibes",        55},
    {"loadscene56", "loadsceneellialti",       56},
    {"loadscene57", "loadsceneelliyedi",       57},
    {"loadscene58", "loadsceneellisekiz",      58},
    {"loadscene59", "loadsceneellidokuz",      59},
    {"loadscene60", "loadsceneatmis",          60},
    {"loadscene61", "loadsceneatmisone",       61},
    {"loadscene62", "loadsceneatmisone",       62},
    {"loadscene63", "loadsceneatmisone",       63},
};

// Kept apart from kSceneLoaders because these class names carry no number and namesItsIndex()
// would refuse them. Every row loads the same index, so rows differ only in the names that buttons
// bind to. The last two share a method name, which works because a method is registered under its
// own class.
constexpr LoaderSpec kMenuReturns[] = {
    // class           method           loads
    {"mainmenuone",   "backmenuone",   kMenuIndex},
    {"mainmenutwo",   "backmenutwo",   kMenuIndex},
    {"mainmenuthree", "backmenuthree", kMenuIndex},
    {"mainmenufour",  "backmenufour",  kMenuIndex},
    {"mainmenufive",  "backmenufive",  kMenuIndex},
    {"mainmenusix",   "backmenusix",   kMenuIndex},
    {"menuyedon",     "kaydetvedon",   kMenuIndex},  // stores nothing, despite its name
    {"savetwo",       "kaydetvedon",   kMenuIndex},  // likewise
};
// clang-format on

// "loadsceneN" loads N: the table cannot drift from the class names.
constexpr bool namesItsIndex(const LoaderSpec& s) {
  constexpr std::string_view prefix = "loadscene";
  // A bare prefix is refused as well: with no digits to read, n would stay 0 and a row with build
  // index 0 would pass.
  if (s.name.substr(0, prefix.size()) != prefix || s.name.size() == prefix.size()) return false;
  int n = 0;
  for (char c : s.name.substr(prefix.size())) {
    if (c < '0' || c > '9') return false;
    // Builds the number digit by digit: for "loadscene48" n goes 0, 4, 48 and must then equal the
    // row's 48. A suffix too large for int stops the build, since signed overflow is not allowed
    // in a constant expression.
    n = n * 10 + (c - '0');
  }
  return n == s.buildIndex;
}
// Catches a dropped or added row, which the name check below would let through because it looks at
// each row by itself.
static_assert(std::size(kSceneLoaders) == 63);
// Only class names are held to the index. Method names cannot be: loadscene29 and loadscene30
// share one, and so do loadscene61, loadscene62 and loadscene63.
static_assert(std::all_of(std::begin(kSceneLoaders), std::end(kSceneLoaders), namesItsIndex));

// N is deduced from the array argument, so tables of different lengths go through this one
// function without passing a size.
template <std::size_t N>
void registerLoaders(Registry& registry, const LoaderSpec (&rows)[N]) {
  registerRows<SceneLoader>(
      registry, rows,
      [](ClassBuilder<SceneLoader>& c, const LoaderSpec& row, std::size_t) {
        // Every row's method name is bound to the same load(). What gets loaded depends on the
        // index the instance was built with, so "loadscenetwentnine" loads 29 on loadscene29 and
        // 30 on loadscene30.
        c.method(std::string(row.method), &SceneLoader::load);
      },
      [](const LoaderSpec& row, std::size_t) {
        // SceneLoader is constructed from an index, not from a row, so it needs this factory. The
        // index is copied, and the instance keeps no link to the table.
        return std::make_unique<SceneLoader>(row.buildIndex);
      });
}

}  // namespace

void SceneLoader::load() {
  // This only files a request. The scene changes at the end of the frame, so whatever runs after
  // this call in the same frame still works on the current scene.
  game().requestScene(buildIndex_);
}

void Quit::kapat() {
  game().quit(0);
}

void Kirkyukle::loadscenekırksekiz() {
  // The order matters: isSet() stops an unset reference before anim is dereferenced. An object
  // that is set but has no animator is then passed over quietly, and no trigger is fired.
  if (!isSet(anim, "anim") || !anim->animator) return;
  game().fireTrigger(*anim, "end");
}

// Both tables end up as SceneLoader instances under different class names, while the last two
// classes stand alone. Kirkyukle can register a method name that loadscene48 also uses because the
// class is part of the binding; a button bound to the wrong one of the two would load a scene
// instead of firing the trigger, or the reverse.
void registerNavigation(Registry& registry) {
  registerLoaders(registry, kSceneLoaders);
  registerLoaders(registry, kMenuReturns);
  registry.add<Quit>("quit").method("kapat", &Quit::kapat);
  registry.add<Kirkyukle>("kirkyukle")
      .field("anim", &Kirkyukle::anim, Needs::Animator)
      .method("loadscenekırksekiz", &Kirkyukle::loadscenekırksekiz);
}

}  // namespace bc::progress
