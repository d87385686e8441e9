// SPDX-License-Identifier: GPL-3.0-or-later
#include "play/play_support.h"

#include "engine/game.h"
#include "engine/object.h"
#include "engine/registry.h"

namespace bc::test {

namespace {
// Stands in for the launcher so the chain can be seen removing it.
class LauncherStandIn : public Behaviour {};
}  // namespace

// Measures the move since `last_`, which the update hooks also refresh. Contacts can arrive inside
// a fixed step, where the time recorded is the fixed clock's.
void ContactProbe::onContact(Object& other) {
  Vec3 now = object().position();
  const Time& t = game().time();
  touches.push_back(
      {other.name(), t.inFixedStep ? t.fixedTime : t.time, t.frameCount, now - last_});
  // Without this, a second contact before the next update would count the first one's move again.
  last_ = now;
  game().trace("contact", {{"object", Game::jsonString(object().name())},
                           {"other", Game::jsonString(other.name())}});
}

// Returns copies in order of arrival, so a result stays valid while further contacts are added to
// `touches`.
std::vector<ContactProbe::Touch> ContactProbe::of(std::string_view name) const {
  std::vector<Touch> out;
  for (auto& t : touches)
    if (t.other == name) out.push_back(t);
  return out;
}

void registerTestClasses(Registry& r) {
  r.add<ContactProbe>("contactprobe");
  // The lookup sees only classes registered so far, so the game's own must already be in the
  // registry.
  if (!r.find("topkodu")) r.add<LauncherStandIn>("topkodu");
}

void expectFields(const ClassInfo& c, std::initializer_list<ExpectedField> fields) {
  // A fatal check, because the loop indexes c.fields by the expected count. It leaves only this
  // function; the calling test goes on.
  ASSERT_EQ(c.fields.size(), fields.size()) << c.name;
  std::size_t i = 0;
  for (const ExpectedField& f : fields) {
    EXPECT_EQ(c.fields[i].name, f.name);
    EXPECT_EQ(c.fields[i].kind, f.kind) << f.name;
    EXPECT_EQ(c.fields[i].needs, f.needs) << f.name;
    ++i;
  }
}

// The position is the centre: with surfaceTop 0.25 and drop 0.05 it lies at 0.25 + 0.4 + 0.05 =
// 0.70.
nlohmann::json ball(std::string_view name, float x, float z, float surfaceTop, float drop,
                    bool active, float bounce, std::string_view tag) {
  return {{"name", name},
          {"tag", tag},
          {"active", active},
          {"position", {x, surfaceTop + kBallRadius + drop, z}},
          {"shape", {{"sphere", {{"radius", kBallRadius}}}, {"bounce", bounce}}},
          {"body", {{"mass", 1}}}};
}

// No "body" entry, so the box stays put. The empty object is spelled out because plain braces
// would give JSON null.
nlohmann::json staticBox(std::string_view name, Vec3 pos, Vec3 scale, Vec3 rotation, float bounce) {
  return {{"name", name},
          {"position", {pos.x, pos.y, pos.z}},
          {"rotation", {rotation.x, rotation.y, rotation.z}},
          {"scale", {scale.x, scale.y, scale.z}},
          {"shape", {{"box", nlohmann::json::object()}, {"bounce", bounce}}}};
}

// Has neither shape nor body, so it can't fall or be touched; it serves as a target for
// references.
nlohmann::json marker(std::string_view name, bool active) {
  return {{"name", name}, {"active", active}};
}

nlohmann::json soundObject(std::string_view name, bool active, bool playOnEnable) {
  return {{"name", name},
          {"active", active},
          {"sound", {{"clip", std::string(name) + ".wav"}, {"playOnEnable", playOnEnable}}}};
}

// The stored index is the position in the whole trace, not in the result, so events of different
// kinds can be put in order.
std::vector<Event> events(const World& w, std::string_view event) {
  std::vector<Event> out;
  for (std::size_t i = 0; i < w.trace.size(); ++i) {
    auto j = nlohmann::json::parse(w.trace[i]);
    if (j["event"] != event) continue;
    out.push_back({i, j["frame"].get<std::uint64_t>(), j["time"].get<double>(), j});
  }
  return out;
}

// `!value` asks whether a filter was given, not whether it is false: passing false keeps only the
// events that switch the object off.
std::vector<Event> activeEvents(const World& w, std::string_view object,
                                std::optional<bool> value) {
  std::vector<Event> out;
  for (auto& e : events(w, "active"))
    if (e.line["object"] == object && (!value || e.line["value"] == *value)) out.push_back(e);
  return out;
}

// n counts down only on matching contacts, because the name is tested first. With n = 1 the first
// match lowers it to 0 and the second is returned.
std::optional<Event> contactEvent(const World& w, std::string_view other, int n) {
  for (auto& e : events(w, "contact"))
    if (e.line["other"] == other && n-- == 0) return e;
  return std::nullopt;
}

int soundCount(const World& w, std::string_view object) {
  int n = 0;
  for (auto& e : events(w, "sound")) n += e.line["object"] == object;
  return n;
}

// Frames without the line have no entry, so the map's size is the number of frames that logged it.
std::map<std::uint64_t, int> logsPerFrame(const World& w, std::string_view text) {
  std::map<std::uint64_t, int> n;
  for (auto& e : events(w, "log"))
    if (e.line["text"] == text) n[e.frame]++;
  return n;
}

// The object named by `probeOn` must carry a ContactProbe. If the ball doesn't land within 200
// frames the test is marked failed, but the run goes on and the result is empty.
std::optional<Event> landAndRun(World& w, std::string_view ball, double after,
                                std::string_view probeOn) {
  auto& probe = *w.obj(probeOn).find<ContactProbe>();
  runUntil(
      w, [&] { return !probe.of(ball).empty(); }, 200);
  runFor(w, after);
  return contactEvent(w, ball);
}

// A non-fatal failure: the caller continues after the limit.
void runUntil(World& w, const std::function<bool()>& done, int limit, double fps) {
  EXPECT_TRUE(w.until(done, limit, fps)) << "gave up after " << limit << " frames";
}

// Needs a running game clock, as it counts game time, not frames. The margin of 1e-9 absorbs
// rounding: sixty steps of 1/60 may add up to just under 1, which would otherwise cost an extra
// frame.
void runFor(World& w, double seconds, double fps) {
  double end = w.game->time().time + seconds;
  while (w.game->time().time < end - 1e-9) w.game->frame(1.0 / fps);
}

}  // namespace bc::test
