// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/runner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/events.h"
#include "engine/game.h"
#include "engine/overloaded.h"
#include "engine/part_table.h"
#include "engine/text.h"

namespace bc {

namespace {
// Splits on spaces, tabs and carriage returns, so a script with CRLF line ends leaves no '\r' on
// its last word. The words are views into the caller's text and must not outlive it.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    // After trailing blanks the scan ends with j == i; without this test an empty word would be
    // added and upset the exact word counts parseScript checks.
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// strtof needs a terminated string, hence the copy. The whole word must be a finite number:
// "1.5x", "nan" and "1e99" (infinite as a float) are refused. `out` is written even on failure.
bool toFloat(std::string_view s, float& out) {
  std::string t(s);
  char* end = nullptr;
  out = std::strtof(t.c_str(), &end);
  return end && *end == '\0' && !t.empty() && std::isfinite(out);
}
}  // namespace

// Stops at the first bad line and returns nothing, with `error` naming that line; on success
// `error` is left as it was. A script with no commands gives an empty list, not a failure.
std::optional<std::vector<ScriptCommand>> parseScript(std::string_view text, std::string& error) {
  std::vector<ScriptCommand> out;
  int lineNo = 0;
  for (std::string_view line : splitOn(text, '\n')) {
    ++lineNo;
    // Cut before splitting, so a comment may follow a command. It also means an object name
    // containing '#' cannot be written in a script.
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    auto w = words(line);
    if (w.empty()) continue;
    // Returns nullopt so that `return fail(...)` both sets the message and leaves parseScript.
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    ScriptCommand c;
    c.line = lineNo;
    // The frame is unsigned, so "-1" fails to parse, and a number too big for 64 bits sets `ec`.
    // Comparing `p` with the word's end refuses "12a", which would otherwise pass as 12.
    auto [p, ec] = std::from_chars(w[0].data(), w[0].data() + w[0].size(), c.frame);
    if (ec != std::errc() || p != w[0].data() + w[0].size())
      return fail("expected a frame number, got \"" + std::string(w[0]) + "\"");
    if (w.size() < 2) return fail("expected a command after the frame number");
    std::string_view cmd = w[1];
    if (cmd == "press" || cmd == "move") {
      c.kind = cmd == "press" ? ScriptCommand::Kind::Press : ScriptCommand::Kind::Move;
      // The word count is tested first because w[2] and w[3] exist only when it holds.
      if (w.size() != 4 || !toFloat(w[2], c.x) || !toFloat(w[3], c.y))
        return fail(std::string(cmd) + " takes two numbers: X Y");
    } else if (cmd == "release") {
      c.kind = ScriptCommand::Kind::Release;
      if (w.size() != 2) return fail("release takes nothing more");
    } else if (cmd == "click") {
      c.kind = ScriptCommand::Kind::Click;
      // words() splits at blanks, so a name with a space in it counts as two words and is refused
      // here.
      if (w.size() != 3) return fail("click takes one object name or path");
      c.object = std::string(w[2]);
    } else if (cmd == "ad") {
      c.kind = ScriptCommand::Kind::Ad;
      if (w.size() != 3 || (w[2] != "close" && w[2] != "watch"))
        return fail("ad takes close or watch");
      c.object = std::string(w[2]);
    } else {
      return fail("unknown command \"" + std::string(cmd) + "\" (press, move, release, click, ad)");
    }
    out.push_back(std::move(c));
  }
  // runFrames walks the list with one index and stops at the first command not yet due, so a later
  // frame placed before an earlier one would hold it back.
  std::stable_sort(out.begin(), out.end(), [](const ScriptCommand& a, const ScriptCommand& b) {
    return a.frame < b.frame;
  });
  return out;
}

// Each number must fill its side of the first 'x': "640x480" gives 640 and 480, while "640x",
// "x480" and "640x480x2" fail. `width` and `height` are written only on success.
bool parseSize(std::string_view text, int& width, int& height) {
  auto x = text.find('x');
  if (x == std::string_view::npos) return false;
  int w = 0, h = 0;
  auto [pw, ew] = std::from_chars(text.data(), text.data() + x, w);
  auto [ph, eh] = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
  if (ew != std::errc() || eh != std::errc() || pw != text.data() + x ||
      ph != text.data() + text.size() || w < 1 || h < 1 || w > 16384 || h > 16384)
    return false;
  width = w;
  height = h;
  return true;
}

// The pointer starts released at 0,0 and the script starts from its first command on each call. A
// second call on the same game with the same script therefore replays at once every command whose
// frame has passed.
std::uint64_t runFrames(Game& game, const std::vector<ScriptCommand>& script, std::uint64_t frames,
                        double fps, const std::function<void()>& afterFrame) {
  std::size_t next = 0;
  bool held = false;
  float x = 0, y = 0;
  // A rate of zero or less falls back to 60 frames a second, which also avoids dividing by zero.
  double dt = fps > 0 ? 1.0 / fps : 1.0 / 60;
  std::uint64_t f = 0;
  // Quitting is tested before a frame, so the frame in which the game quits is still finished,
  // passed to `afterFrame` and counted.
  for (; f < frames && !game.quitRequested(); ++f) {
    std::uint64_t frameNo = game.time().frameCount;
    // Commands are matched with the game's own frame count, not with `f`, which differs when the
    // game has already run. With <= an overdue command is carried out late instead of blocking
    // those behind it.
    while (next < script.size() && script[next].frame <= frameNo) {
      const ScriptCommand& c = script[next++];
      switch (c.kind) {
        case ScriptCommand::Kind::Press:
          held = true;
          x = c.x;
          y = c.y;
          break;
        // `held` stays as it is, so a move between press and release is a drag.
        case ScriptCommand::Kind::Move:
          x = c.x;
          y = c.y;
          break;
        case ScriptCommand::Kind::Release:
          held = false;
          break;
        case ScriptCommand::Kind::Click:
          // A click goes straight to the object, whatever the pointer's position. A missing scene
          // or object is logged with its script line and play goes on.
          if (Object* o = game.scene() ? game.scene()->findPath(c.object) : nullptr)
            game.click(*o);
          else
            game.log("script line " + std::to_string(c.line) + ": no object \"" + c.object +
                     "\" to click");
          break;
        case ScriptCommand::Kind::Ad: {
          bool taken = false;
          // Services are offered the action in turn until one takes it; the assignment inside the
          // condition is intended.
          for (auto& s : game.services())
            if ((taken = s->scriptAction("ad", c.object))) break;
          if (!taken)
            game.log("script line " + std::to_string(c.line) + ": no advert on screen to " +
                     c.object);
          break;
        }
      }
      // Sent once a frame, after all due commands, so the game gets just their final state: a
      // press and a release on the same frame arrive as not held.
      game.setPointerInput(held, x, y);
    }
    game.frame(dt);
    if (afterFrame) afterFrame();
  }
  return f;
}

nlohmann::json dumpGame(Game& game) {
  using nlohmann::json;
  // Objects and arrays are created explicitly, because a default json value is null: a game with
  // no scene still dumps "objects" as [].
  json out = json::object();
  out["frame"] = game.time().frameCount;
  out["time"] = game.time().time;
  out["scene"] = game.sceneIndex();
  out["timeScale"] = game.settings().timeScale;
  out["targetFrameRate"] = game.settings().targetFrameRate;
  out["vSyncCount"] = game.settings().vSyncCount;
  json objects = json::array();
  if (Scene* s = game.scene()) {
    for (auto& op : s->objects()) {
      const Object& o = *op;
      json jo = json::object();
      jo["name"] = o.name();
      jo["path"] = o.path();
      jo["tag"] = o.tag();
      jo["parent"] = o.parent() ? json(o.parent()->path()) : json();
      jo["active"] = o.activeSelf();
      jo["activeInHierarchy"] = o.activeInHierarchy();
      jo["position"] = jsonOf(o.position());
      jo["rotation"] = jsonOf(o.rotation().eulerDegrees());
      dumpParts(o, jo);
      json bs = json::array();
      for (auto& bp : o.behaviours()) {
        Behaviour& b = *bp;
        // A removed behaviour can still be in its object's list, so it is skipped here.
        if (b.removed()) continue;
        json jb = {{"class", b.className()}, {"enabled", b.enabled()}};
        json fields = json::object();
        // The visitor is instantiated for each field type, and its fixed json return type lets the
        // branches differ. Object references become paths, null when unset; other types convert as
        // json does by itself.
        for (auto& f : b.classInfo().fields)
          fields[f.name] = f.visit(b, [](auto& slot) -> json {
            using V = std::remove_reference_t<decltype(slot)>;
            auto path = [](Object* r) { return r ? json(r->path()) : json(); };
            if constexpr (std::is_same_v<V, Object*>) {
              return path(slot);
            } else if constexpr (std::is_same_v<V, std::vector<Object*>>) {
              json arr = json::array();
              for (Object* r : slot) arr.push_back(path(r));
              return arr;
            } else {
              return slot;
            }
          });
        jb["fields"] = fields;
        bs.push_back(jb);
      }
      jo["behaviours"] = bs;
      objects.push_back(jo);
    }
  }
  out["objects"] = objects;
  json counters = json::object();
  for (auto& [k, v] : game.classCounters()) counters[k] = v;
  out["counters"] = counters;
  json stored = json::object();
  for (auto& [k, v] : game.store().all()) stored[k] = v;
  out["stored"] = stored;
  return out;
}

// --- Trace lines ---------------------------------------------------------------------------------

std::string Game::jsonString(std::string_view s) {
  // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
  // would throw. The result includes its surrounding quotes.
  return nlohmann::json(std::string(s))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

std::string flag(bool b) {
  return b ? "true" : "false";
}

// The event's name and its own keys, encoded.
std::pair<const char*, Keys> encode(const GameEvent& e) {
  using namespace event;
  auto object = [](const ObjectRef& o) { return Game::jsonString(o.label); };
  // Each value must leave here as finished JSON text, since traceLine appends it unchanged:
  // strings go through jsonString, and numbers and flags are written bare.
  return std::visit(
      Overloaded{
          [](const Log& x) -> std::pair<const char*, Keys> {
            return {"log", {{"text", Game::jsonString(x.text)}}};
          },
          [&](const Active& x) -> std::pair<const char*, Keys> {
            return {"active", {{"object", object(x.object)}, {"value", flag(x.value)}}};
          },
          [](const SceneLoaded& x) -> std::pair<const char*, Keys> {
            return {"scene", {{"index", std::to_string(x.index)}}};
          },
          [](const event::Store& x) -> std::pair<const char*, Keys> {
            return {"store",
                    {{"key", Game::jsonString(x.key)}, {"value", std::to_string(x.value)}}};
          },
          [&](const Sound& x) -> std::pair<const char*, Keys> {
            return {"sound", {{"object", object(x.object)}}};
          },
          [](const TimeScale& x) -> std::pair<const char*, Keys> {
            return {"timescale", {{"value", nlohmann::json(x.value).dump()}}};
          },
          [&](const Interactable& x) -> std::pair<const char*, Keys> {
            return {"interactable", {{"object", object(x.object)}, {"value", flag(x.value)}}};
          },
          [&](const Shot& x) -> std::pair<const char*, Keys> {
            return {"shot", {{"object", object(x.object)}}};
          },
          [](const Ad& x) -> std::pair<const char*, Keys> {
            return {"ad", {{"kind", Game::jsonString(x.kind)}, {"what", Game::jsonString(x.what)}}};
          },
          [](const Quit& x) -> std::pair<const char*, Keys> {
            return {"quit", {{"code", std::to_string(x.code)}}};
          },
          [](const Other& x) -> std::pair<const char*, Keys> {
            // The name points into the event itself, unlike the literals above, and the fields are
            // passed on as they are, so they must already hold JSON text.
            return {x.name.c_str(), x.fields};
          },
      },
      e.body);
}

}  // namespace

// Encodes the whole event to get its name. For an Other event the pointer is valid only while `e`
// lives and keeps its name.
const char* eventName(const GameEvent& e) {
  return encode(e).first;
}

// Puts the shared keys first, then the event's own, with no line end: a quit with code 0 in frame
// 12 of scene 1 ends in "scene":1,"event":"quit","code":0}.
std::string traceLine(const GameEvent& e) {
  auto [name, keys] = encode(e);
  std::string line = "{\"frame\":" + std::to_string(e.frame) +
                     ",\"time\":" + nlohmann::json(e.time).dump() +
                     ",\"scene\":" + std::to_string(e.scene) + ",\"event\":\"" + name + "\"";
  for (auto& [k, v] : keys) line += ",\"" + k + "\":" + v;
  return line + "}";
}

}  // namespace bc
