// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/replay.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/text.h"

namespace bc {

namespace {

// Turns an attempt at a level into text and back, records one from a running game, and plays one
// in another game. AttemptRecorder hangs on the game's input tap: a scene load closes the attempt
// in progress and snapshots the game for the next, and each frame then adds the changes of input
// to a script. replayText() writes the snapshot as header lines, then the script, then a check
// line; parse() reads them back. ReplayPlayer restores the snapshot, loads the scene and feeds the
// script in frame by frame. Writer and reader share one layout, so they must change together.
constexpr std::string_view kMagic = "# ballchain replay 1";
constexpr std::string_view kEnd = "# end ";

// Any change to the constants or to the order of the two steps makes files written earlier fail
// their check line.
std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  // Read as unsigned char, so that bytes above 127 give the same sum whether or not plain char is
  // signed.
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// Doubles and floats as hexadecimal, so they come back bit for bit.
std::string hex(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%a", v);
  return b;
}

// Nine significant digits are enough for any finite float to read back as the same float, and
// plain decimals keep the script readable.
std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  return b;
}

std::string commandLine(const ScriptCommand& c) {
  std::string f = std::to_string(c.frame) + " ";
  switch (c.kind) {
    case ScriptCommand::Kind::Press:
      return f + "press " + num(c.x) + " " + num(c.y);
    case ScriptCommand::Kind::Move:
      return f + "move " + num(c.x) + " " + num(c.y);
    case ScriptCommand::Kind::Release:
      return f + "release";
    case ScriptCommand::Kind::Click:
      return f + "click " + c.object;
    case ScriptCommand::Kind::Ad:
      return f + "ad " + c.object;
    case ScriptCommand::Kind::Step: {
      char b[40];
      // A double needs 17 significant digits to come back exactly; a frame length that is off in
      // its last bit could make the playback drift.
      std::snprintf(b, sizeof b, "%.17g", c.seconds);
      return f + "step " + b;
    }
  }
  return f;
}

// Reads the words of a header value in order; any failure sticks.
struct Words {
  explicit Words(std::string_view text) : rest(text) {}
  std::string_view next() {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // With "won 12" the first call gives "won" and leaves " 12"; the second finds no further
    // space, gives "12" and leaves nothing. A third gives an empty word and clears ok.
    auto end = rest.find(' ');
    std::string_view w = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (w.empty()) ok = false;
    return w;
  }
  double real() {
    // strtod needs a terminated string, which a view into the line is not, hence the copy. It
    // reads the hexadecimal form that hex() writes.
    std::string w(next());
    char* end = nullptr;
    double v = std::strtod(w.c_str(), &end);
    // The whole word must be used up, so "1.5x" fails, and so do infinities and NaN, which strtod
    // itself accepts.
    if (w.empty() || !end || *end || !std::isfinite(v)) ok = false;
    return v;
  }
  template <class T>
  T whole() {
    std::string_view w = next();
    T v{};
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    // Trailing characters and numbers too large for T both count as failures; v then holds no
    // useful value, and the caller finds out through ok.
    if (ec != std::errc() || p != w.data() + w.size()) ok = false;
    return v;
  }
  bool flag() { return whole<int>() != 0; }
  // Takes the rest of the line with its inner spaces, for texts that stand last. Unlike next() it
  // accepts an empty rest, since a text may be empty.
  std::string_view tail() {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return rest;
  }
  std::string_view rest;
  bool ok = true;
};

// Reads the header and, if withScript is set, checks the sum and reads the script too. Without it
// the text may be just the start of a file: the check line is not looked for, and the script in
// the result stays empty.
std::optional<Replay> parse(std::string_view text, bool withScript, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = why;
    return std::nullopt;
  };
  // The character after the magic must be a line end, or a first line such as "# ballchain replay
  // 12" would pass as well.
  if (text.substr(0, kMagic.size()) != kMagic ||
      (text.size() > kMagic.size() && text[kMagic.size()] != '\n'))
    return fail("not a replay of this game");
  std::size_t endAt = text.size();
  if (withScript) {
    // The check line closes the file and covers all that comes before it.
    endAt = text.rfind(kEnd);
    // The mark counts only at the start of a line. The search runs from the back, so the last such
    // mark in the text is the one used.
    if (endAt == std::string_view::npos || (endAt > 0 && text[endAt - 1] != '\n'))
      return fail("cut short (no check line)");
    std::string_view tail = text.substr(endAt + kEnd.size());
    if (!tail.empty() && tail.back() == '\n') tail.remove_suffix(1);
    std::uint64_t sum = 0;
    auto [p, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), sum, 16);
    if (ec != std::errc() || p != tail.data() + tail.size()) return fail("bad check line");
    // The sum covers everything up to the mark, including the line end before it, just as
    // replayText() takes it.
    if (sum != fnv1a(text.substr(0, endAt))) return fail("damaged (the check line does not match)");
  }
  Replay r;
  bool haveScene = false, haveTime = false, haveFrames = false;
  std::size_t scriptAt = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < endAt) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    std::size_t at = pos;
    pos = eol + 1;
    // Script lines begin with a frame number, so the first line without "# " ends the header. Its
    // start is kept, because pos has already moved past it.
    if (line.substr(0, 2) != "# ") {
      scriptAt = at;  // the header ends where the script begins
      break;
    }
    auto colon = line.find(": ");
    // Lines without a key are passed over, the magic line among them. A key that is not known
    // below is ignored too.
    if (colon == std::string_view::npos) continue;
    // The line starts with "# ", so a colon cannot come before index 2 and the length cannot wrap
    // below zero.
    std::string_view key = line.substr(2, colon - 2);
    Words w(line.substr(colon + 2));
    if (key == "scene") {
      r.start.scene = w.whole<int>();
      haveScene = true;
    } else if (key == "screen") {
      r.start.screenWidth = w.whole<int>();
      r.start.screenHeight = w.whole<int>();
      // A size outside 1 to 16384 clears the same flag as an unreadable word, so it is reported
      // through the one check after the chain.
      if (r.start.screenWidth < 1 || r.start.screenHeight < 1 || r.start.screenWidth > 16384 ||
          r.start.screenHeight > 16384)
        w.ok = false;
    } else if (key == "frames") {
      r.frames = w.whole<std::uint64_t>();
      haveFrames = true;
    } else if (key == "outcome") {
      r.won = w.next() == "won";
      r.balls = w.whole<int>();
    } else if (key == "load") {
      r.start.loadedInFrame = w.next() == "in-frame";
    } else if (key == "clock") {
      Time& t = r.start.time;
      // These reads follow the word order that replayText() writes. Swapping two of them would
      // still parse, but would restore the wrong clock.
      t.time = w.real();
      t.frameTime = w.real();
      t.fixedTime = w.real();
      t.realTime = w.real();
      t.deltaTime = static_cast<float>(w.real());
      t.unscaledDeltaTime = static_cast<float>(w.real());
      t.smoothDeltaTime = static_cast<float>(w.real());
      t.fixedDeltaTime = static_cast<float>(w.real());
      t.maximumDeltaTime = static_cast<float>(w.real());
      t.maxStepsPerFrame = w.whole<int>();
      t.frameCount = w.whole<std::uint64_t>();
      t.physicsSteps = w.whole<std::uint64_t>();
      haveTime = true;
    } else if (key == "settings") {
      r.start.settings.timeScale = static_cast<float>(w.real());
      r.start.settings.targetFrameRate = w.whole<int>();
      r.start.settings.vSyncCount = w.whole<int>();
    } else if (key == "pointer") {
      Pointer& p = r.start.pointer;
      p.held = w.flag();
      p.released = w.flag();
      p.releaseForStep = w.flag();
      p.x = static_cast<float>(w.real());
      p.y = static_cast<float>(w.real());
      r.start.inputHeld = w.flag();
      r.start.inputX = static_cast<float>(w.real());
      r.start.inputY = static_cast<float>(w.real());
    } else if (key == "counter") {
      int v = w.whole<int>();
      // The number comes first because tail() takes all that is left: "5 big ball" gives 5 for the
      // key "big ball".
      r.start.counters[std::string(w.tail())] = v;
    } else if (key == "store") {
      int v = w.whole<int>();
      r.start.store.emplace_back(std::string(w.tail()), v);
    } else if (key == "service") {
      auto i = w.whole<std::size_t>();
      // States are given back to the services by position, so the numbers must run 0, 1, 2 without
      // a gap. After service 0 alone the size is 1, and a line numbered 2 is refused rather than
      // moved up.
      if (i != r.start.services.size()) w.ok = false;
      r.start.services.emplace_back(w.tail());
    }
    if (!w.ok) return fail("bad header line \"" + std::string(line) + "\"");
  }
  // Without these lines the defaults would stand in, such as scene -1 or no frames at all. The
  // other header lines may be missing and keep their defaults.
  if (!haveScene || !haveTime || !haveFrames) return fail("the header is not whole");
  if (!withScript) return r;
  // An attempt without a single command has no script line, so an empty script is parsed and not
  // treated as an error.
  std::string_view script = scriptAt == std::string_view::npos || scriptAt > endAt
                                ? std::string_view()
                                : text.substr(scriptAt, endAt - scriptAt);
  auto parsed = parseScript(script, error);
  if (!parsed) return std::nullopt;
  r.script = std::move(*parsed);
  return r;
}

}  // namespace

// Clock, settings, pointer and the rest of the start keep their default values, and balls stays 0.
Replay solutionReplay(int scene, std::vector<ScriptCommand> script, std::uint64_t frames) {
  Replay r;
  r.start.scene = scene;
  r.script = std::move(script);
  r.frames = frames;
  r.won = true;
  return r;
}

std::string replayText(const Replay& r) {
  const ReplayStart& s = r.start;
  const Time& t = s.time;
  std::string out(kMagic);
  // Each header piece starts with the line end of the one before it; the last header line is
  // closed just before the script is added.
  out += "\n# scene: " + std::to_string(s.scene);
  out += "\n# screen: " + std::to_string(s.screenWidth) + " " + std::to_string(s.screenHeight);
  out += "\n# frames: " + std::to_string(r.frames);
  out += "\n# outcome: " + std::string(r.won ? "won " : "lost ") + std::to_string(r.balls);
  out += "\n# load: " + std::string(s.loadedInFrame ? "in-frame" : "between-frames");
  out += "\n# clock: " + hex(t.time) + " " + hex(t.frameTime) + " " + hex(t.fixedTime) + " " +
         hex(t.realTime) + " " + hex(t.deltaTime) + " " + hex(t.unscaledDeltaTime) + " " +
         hex(t.smoothDeltaTime) + " " + hex(t.fixedDeltaTime) + " " + hex(t.maximumDeltaTime) +
         " " + std::to_string(t.maxStepsPerFrame) + " " + std::to_string(t.frameCount) + " " +
         std::to_string(t.physicsSteps);
  out += "\n# settings: " + hex(s.settings.timeScale) + " " +
         std::to_string(s.settings.targetFrameRate) + " " + std::to_string(s.settings.vSyncCount);
  const Pointer& p = s.pointer;
  out += "\n# pointer: " + std::to_string(p.held) + " " + std::to_string(p.released) + " " +
         std::to_string(p.releaseForStep) + " " + hex(p.x) + " " + hex(p.y) + " " +
         std::to_string(s.inputHeld) + " " + hex(s.inputX) + " " + hex(s.inputY);
  // Keys are the level data's texts: one a line, last on it, so spaces in them survive.
  for (auto& [k, v] : s.counters)
    if (k.find('\n') == std::string::npos) out += "\n# counter: " + std::to_string(v) + " " + k;
  for (auto& [k, v] : s.store)
    if (k.find('\n') == std::string::npos) out += "\n# store: " + std::to_string(v) + " " + k;
  for (std::size_t i = 0; i < s.services.size(); ++i)
    if (s.services[i].find('\n') == std::string::npos)
      out += "\n# service: " + std::to_string(i) + " " + s.services[i];
  out += "\n";
  for (const ScriptCommand& c : r.script) out += commandLine(c) + "\n";
  char end[40];
  // The sum is taken before the mark is added to out, so it covers exactly what parse() will hash.
  // It has sixteen digits, padded with zeros.
  std::snprintf(end, sizeof end, "%016" PRIx64 "\n", fnv1a(out));
  out += kEnd;
  out += end;
  return out;
}

std::optional<Replay> parseReplay(std::string_view text, std::string& error) {
  return parse(text, true, error);
}

std::optional<Replay> parseReplayHeader(std::string_view text, std::string& error) {
  return parse(text, false, error);
}

// --- Recording -----------------------------------------------------------------------------

AttemptRecorder::AttemptRecorder(Game& game, std::function<void(Replay&)> finished)
    : game_(game), finished_(std::move(finished)) {
  Game::InputTap tap;
  // The order matters: finish() hands over the old attempt while its scene still stands, then
  // begin() overwrites replay_ with the new start.
  tap.sceneLoading = [this] {
    finish();
    begin();
  };
  tap.frame = [this](double dt) { frame(dt); };
  tap.click = [this](const Object& o) { click(o); };
  game_.setInputTap(std::move(tap));
}

AttemptRecorder::~AttemptRecorder() {
  // The tap's functions hold this recorder's address, so they must go before it does. An attempt
  // still in progress is not handed over here; finish() has to be called first for that.
  game_.setInputTap({});
}

void AttemptRecorder::begin() {
  replay_ = Replay{};
  ReplayStart& s = replay_.start;
  s.scene = -2;  // set once the load has happened; see frame()
  s.screenWidth = game_.screenWidth();
  s.screenHeight = game_.screenHeight();
  s.loadedInFrame = game_.inFrame();
  s.time = game_.time();
  s.settings = game_.settings();
  s.pointer = game_.pointer();
  s.inputHeld = game_.inputHeld();
  s.inputX = game_.inputX();
  s.inputY = game_.inputY();
  s.counters = game_.classCounters();
  s.store = game_.store().all();
  for (auto& service : game_.services()) s.services.push_back(service->replayState());
  // A load inside a frame happens before that frame is counted. Loaded during frame 100, the
  // attempt's frame 0 is 101; loaded between frames with the count at 100, it is 100.
  firstFrame_ = s.time.frameCount + (s.loadedInFrame ? 1 : 0);
  // Starting from the pointer as it stands keeps a button already held at the load from being
  // recorded as a new press; the player restores that state from the start.
  held_ = s.inputHeld;
  x_ = s.inputX;
  y_ = s.inputY;
  // No real frame has this length, so the first frame always records a step.
  lastStep_ = -1;
  bytes_ = 0;
  overflow_ = false;
  active_ = true;
}

void AttemptRecorder::finish() {
  if (!active_) return;
  // Cleared first, so a second call does nothing. Until the next load calls begin(), frames,
  // clicks and advert actions are ignored as well.
  active_ = false;
  if (overflow_) {
    game_.log("the attempt at scene " + std::to_string(replay_.start.scene) +
              " was too long to keep as a replay");
    return;
  }
  // Still -2 if no frame ran after the load: there is nothing to play, so nothing is handed over.
  if (replay_.start.scene < 0) return;
  if (finished_) finished_(replay_);
}

std::uint64_t AttemptRecorder::relativeFrame(bool next) const {
  std::uint64_t f = game_.time().frameCount + (next ? 1 : 0);
  // Something that comes in during the loading frame itself would lie before frame 0. It is moved
  // to frame 0, as the unsigned difference would otherwise wrap to a huge number.
  return f >= firstFrame_ ? f - firstFrame_ : 0;
}

void AttemptRecorder::add(ScriptCommand c) {
  if (overflow_) return;
  // An estimate of the memory and text a command takes, not an exact size. At 32 bytes each,
  // 262144 commands without an object name fit into the 8 MiB, and the next one drops the
  // recording.
  bytes_ += 32 + c.object.size();
  if (bytes_ > kMaxReplayBytes) {
    overflow_ = true;
    replay_.script.clear();
    return;
  }
  replay_.script.push_back(std::move(c));
}

void AttemptRecorder::frame(double dt) {
  if (!active_) return;
  // The scene's index is known once its load is done, which is before any frame of it.
  if (replay_.start.scene == -2) replay_.start.scene = game_.sceneIndex();
  ScriptCommand c;
  c.frame = relativeFrame(false);
  // Only a change of length is written, so an attempt at a steady rate needs a single step
  // command. It goes ahead of this frame's pointer commands.
  if (dt != lastStep_) {
    c.kind = ScriptCommand::Kind::Step;
    c.seconds = dt;
    add(c);
    lastStep_ = dt;
  }
  bool held = game_.inputHeld();
  float x = game_.inputX(), y = game_.inputY();
  // A press carries its position, so no move is written beside it. A pointer that moves and lets
  // go in the same frame gives a move and then a release, which keeps the place of the release
  // right.
  if (held && !held_) {
    c.kind = ScriptCommand::Kind::Press;
    c.x = x, c.y = y;
    add(c);
  } else if (x != x_ || y != y_) {
    c.kind = ScriptCommand::Kind::Move;
    c.x = x, c.y = y;
    add(c);
  }
  if (!held && held_) {
    c.kind = ScriptCommand::Kind::Release;
    add(c);
  }
  held_ = held, x_ = x, y_ = y;
  // A count, not an index: after relative frame 41 it is 42. ReplayPlayer::done() compares against
  // it.
  replay_.frames = c.frame + 1;
}

void AttemptRecorder::click(const Object& o) {
  if (!active_) return;
  ScriptCommand c;
  c.frame = relativeFrame(false);
  c.kind = ScriptCommand::Kind::Click;
  c.object = o.path();
  // A button that its path does not name alone cannot be pressed again by a script.
  if (game_.scene() && game_.scene()->findPath(c.object) != &o) {
    game_.log("a replay cannot name the button " + c.object + "; the attempt is not kept");
    // Shares the flag of a recording that grew too long: add() takes nothing more, and finish()
    // does not hand the attempt over.
    overflow_ = true;
    return;
  }
  add(std::move(c));
}

void AttemptRecorder::adAction(std::string_view what) {
  if (!active_) return;
  ScriptCommand c;
  // Inside a frame the action belongs to the one after it; between frames the count already stands
  // for the frame to come.
  c.frame = relativeFrame(game_.inFrame());
  c.kind = ScriptCommand::Kind::Ad;
  c.object = std::string(what);
  add(std::move(c));
}

// --- Playing -------------------------------------------------------------------------------

bool ReplayPlayer::begin(Game& game, Replay replay, std::string& error) {
  game_ = &game;
  replay_ = std::move(replay);
  next_ = 0;
  played_ = 0;
  dt_ = 1.0 / 60;
  const ReplayStart& s = replay_.start;
  for (auto& [k, v] : s.store) game.store().setInt(k, v);
  game.restoreCounters(s.counters);
  game.settings() = s.settings;
  game.setScreenSize(s.screenWidth, s.screenHeight);
  game.time() = s.time;
  game.restorePointer(s.pointer);
  game.setPointerInput(s.inputHeld, s.inputX, s.inputY);
  for (std::size_t i = 0; i < s.services.size() && i < game.services().size(); ++i)
    game.services()[i]->restoreReplayState(s.services[i]);
  if (game.sceneTable().empty() && !game.loadSceneTable()) {
    error = "no scene table";
    return false;
  }
  if (!game.loadScene(s.scene)) {
    error = "scene " + std::to_string(s.scene) + " does not load";
    return false;
  }
  // A load that ended a frame: that frame's count is taken, as Game::frame does.
  if (s.loadedInFrame) game.time().frameCount++;
  return true;
}

bool ReplayPlayer::step() {
  if (!game_ || done()) return false;
  // Commands due by this frame go in before it runs, in script order. The loop stops at the first
  // later one, so the script must be sorted by frame.
  while (next_ < replay_.script.size() && replay_.script[next_].frame <= played_)
    applyScriptCommand(*game_, replay_.script[next_++], dt_);
  game_->frame(dt_);
  ++played_;
  return true;
}

}  // namespace bc
