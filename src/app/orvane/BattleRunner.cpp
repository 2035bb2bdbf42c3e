/*
 * Runs the data side of a battle without a player at the controls: it writes pilot and ship values
 * into the profile, turns a JSON script into timed input events, and gathers what happened into a
 * JSON report. The set-up functions return false and fill `error` at the first bad value. During
 * the run, BattleRecorder keeps the latest battle frame as JSON text and adds up damage from two
 * sources: the pilot's own log, read frame by frame in Capture, and the runtime's console lines,
 * received by a sink that Listen installs. ReportJson then joins that kept frame with the totals
 * and the state at the time of writing, and Write puts the result on disk.
 */
#include "BattleRunner.hpp"

#include <cstdlib>

#include <charconv>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/Settings.hpp"
#include "engine/input/ScriptedInput.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Text.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/monsters/Coin.hpp"
#include "game/monsters/Monster.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/Session.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

namespace {
// Compared with the text already read, so a script of exactly 4194304 bytes still passes.
constexpr std::size_t kMaxInputFileBytes = 4 * 1024 * 1024;

nlohmann::json Vec(Vec3 v) {
    return nlohmann::json::array({v.x, v.y, v.z});
}
nlohmann::json Vec(Vec2 v) {
    return nlohmann::json::array({v.x, v.y});
}

// Accepts exactly two numbers. `out` is already overwritten when the finite check fails, so
// callers must not use it after false.
bool ReadVec2(const nlohmann::json& j, Vec2& out) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
    out = Vec2(j[0].get<float>(), j[1].get<float>());
    // A JSON number is a double; one with no finite float value, such as 1e300, is refused here.
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// Matching is case-sensitive: "Began" gives nullopt, which the caller reports as an unknown phase.
std::optional<TouchPhase> PhaseFromName(const std::string& s) {
    if (s == "began") return TouchPhase::Began;
    if (s == "moved") return TouchPhase::Moved;
    if (s == "stationary") return TouchPhase::Stationary;
    if (s == "ended") return TouchPhase::Ended;
    if (s == "cancelled" || s == "canceled") return TouchPhase::Canceled;
    return std::nullopt;
}
}  // namespace

// `seed` is assigned only after the whole text has parsed, so it keeps its value on failure as
// well as when the setting is absent.
bool ReadRandomSeed(const Settings& settings, std::uint64_t& seed, std::string& error) {
    if (!settings.Has(kRandomSeedSetting)) return true;
    const std::string text = settings.Get(kRandomSeedSetting);
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "12x". A sign or a leading space fails at once, and a value above 2^64 - 1 comes back as an
    // error code.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        error = std::string(kRandomSeedSetting) +
                " must be a whole number from 0 to 18446744073709551615, not \"" + text + "\"";
        return false;
    }
    seed = value;
    return true;
}

// Later steps win: --profile entries are written after --name and --ship and can replace what
// those stored. A bad entry stops the loop, but the values written before it stay in the profile.
bool ApplyBattleProfile(Runtime& runtime, const AppOptions& options, std::string& error) {
    ProfileStore& profile = runtime.profile();
    if (!options.pilotName.empty()) profile.SetString(ProfileKeys::kPlayerName, options.pilotName);
    if (profile.GetString(ProfileKeys::kPlayerName, "").empty()) {
        // A battle needs a pilot name of its own; the battle's own random draws stay untouched.
        std::random_device device;
        // The remainder lies in 0 to 899999, so the sum always has six digits, from 100000 to
        // 999999.
        const std::string digits = std::to_string(100000 + device() % 900000);
        profile.SetString(ProfileKeys::kPlayerName, "Pilot " + digits);
    }
    if (options.ship) {
        profile.SetFloat(ProfileKeys::kShipType, options.ship->first);
        profile.SetFloat(ProfileKeys::kShipLevel, options.ship->second);
    }
    for (const auto& [key, value] : options.profile) {
        // Quotes decide the stored type. The value "Ace" with its quotes is five characters long,
        // and substr(1, 3) stores the text Ace; without quotes it would have to be a number. The
        // size test keeps a lone quote mark from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            profile.SetString(key, value.substr(1, value.size() - 2));
            continue;
        }
        float number = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // The whole value must be used up: "3.5" is stored, while "3.5x" and an empty value are
        // refused.
        if (ec != std::errc() || p != value.data() + value.size()) {
            error = "--profile " + key + ": \"" + value + "\" is not a number (quote text: " + key +
                    "=\"...\")";
            return false;
        }
        profile.SetFloat(key, number);
    }
    return true;
}

namespace {
// One event of an input script; false with the problem in `error`. Every member is checked
// for its type before it is read, so a wrongly typed value is refused, never thrown.
bool ReadEvent(const nlohmann::json& e, ScriptedInput& input, std::string& error) {
    // The order of the tests matters: the member must exist before a const lookup, and be a number
    // before get reads it. Negative times are refused, zero is allowed.
    if (!e.is_object() || !e.contains("t") || !e["t"].is_number() ||
        !std::isfinite(e["t"].get<double>()) || e["t"].get<double>() < 0) {
        error = "needs a time \"t\" in seconds";
        return false;
    }
    const double t = e["t"].get<double>();
    // An event without "down" is a press, so {"t": 1, "key": "F"} pushes the key and a second
    // event with "down": false must release it.
    bool down = true;
    if (e.contains("down")) {
        if (!e["down"].is_boolean()) {
            error = "\"down\" must be true or false";
            return false;
        }
        down = e["down"].get<bool>();
    }
    Vec2 v;
    // The first member found in this chain decides the kind of event; one holding both "key" and
    // "text" is handled as a key and its text is ignored.
    if (e.contains("key")) {
        // A key that is not a string is mapped to Key::None, so it ends in the same error as an
        // unknown name.
        const Key k = e["key"].is_string() ? KeyFromName(e["key"].get<std::string>()) : Key::None;
        if (k == Key::None) {
            error = "unknown key " + e["key"].dump();
            return false;
        }
        down ? input.KeyDown(t, k) : input.KeyUp(t, k);
    } else if (e.contains("text")) {
        if (!e["text"].is_string()) {
            error = "\"text\" must be a string";
            return false;
        }
        input.Text(t, e["text"].get<std::string>());
    } else if (e.contains("button")) {
        const auto& b = e["button"];
        // The range is tested on the wide integer before it is narrowed to int, so a huge number
        // cannot wrap round into a valid button.
        if (!b.is_number_integer() || b.get<long long>() < 0 ||
            b.get<long long>() >= Input::kMouseButtons) {
            error = "\"button\" must be 0 to " + std::to_string(Input::kMouseButtons - 1);
            return false;
        }
        input.Button(t, b.get<int>(), down);
    } else if (e.contains("pointer")) {
        if (!ReadVec2(e["pointer"], v)) {
            error = "\"pointer\" must be [x, y]";
            return false;
        }
        input.Pointer(t, v);
    } else if (e.contains("mouse")) {
        if (!ReadVec2(e["mouse"], v)) {
            error = "\"mouse\" must be [dx, dy]";
            return false;
        }
        input.MouseAxes(t, v);
    } else if (e.contains("touch")) {
        const auto& f = e["touch"];
        if (!f.is_number_integer() || f.get<long long>() < 0 || f.get<long long>() > 9) {
            error = "\"touch\" must be a finger number from 0 to 9";
            return false;
        }
        if (!e.contains("at") || !ReadVec2(e["at"], v)) {
            error = "a touch needs \"at\": [x, y]";
            return false;
        }
        // A touch without "phase" counts as a move; nullopt arises only from a phase that is
        // present but not recognised.
        std::optional<TouchPhase> phase = TouchPhase::Moved;
        if (e.contains("phase"))
            phase = e["phase"].is_string() ? PhaseFromName(e["phase"].get<std::string>())
                                           : std::nullopt;
        if (!phase) {
            error = "unknown touch phase " + e["phase"].dump() +
                    " (began, moved, stationary, ended or cancelled)";
            return false;
        }
        input.TouchAt(t, f.get<int>(), v, *phase);
    } else {
        error = "needs one of key, text, button, pointer, mouse or touch";
        return false;
    }
    return true;
}
}  // namespace

// Events go into `input` as they are read, so after a false return it still holds those before the
// bad one.
bool LoadInputScript(const std::string& path, ScriptedInput& input, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read input file " + path;
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    if (text.size() > kMaxInputFileBytes) {
        error = path + " is larger than 4 MiB";
        return false;
    }
    // The last argument turns exceptions off: bad syntax, or an empty file, yields a discarded
    // value that the next test reports.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        error = path + " is not a JSON list of events";
        return false;
    }
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const std::string where = path + " event " + std::to_string(i) + ": ";
        if (!ReadEvent(doc[i], input, error)) {
            // ReadEvent knows only the problem, so the place is put in front of it here. Events
            // are numbered from 0, as in "run.json event 2: unknown key".
            error = where + error;
            return false;
        }
    }
    return true;
}

namespace {
// Builds one frame of the report by reading the live scene, profile and session. Everything is
// copied into JSON values, so the result does not depend on the objects after the call.
nlohmann::json BattleFrameJson(Runtime& runtime) {
    using nlohmann::json;
    json report;
    report["time"] = runtime.time().time;
    json ships = json::array();
    for (SpaceshipController* s : runtime.scene().FindObjectsOfType<SpaceshipController>(true)) {
        GameObject& o = s->gameObject();
        json j;
        j["object"] = o.name();
        j["template"] = o.templateName();
        // A ship without a network object gets neither of these two members, so a reader of the
        // report must allow for their absence.
        if (NetworkObject* no = s->Object()) {
            j["inputAuthority"] = no->InputAuthority().value;
            j["pilotedHere"] = no->HasInputAuthority();
        }
        j["NetworkPlayerName"] = s->NetworkPlayerName.get().str();
        j["laserDamage"] = s->laserDamage.get();
        j["health"] = s->health.get();
        j["LASERSIZE"] = s->LASERSIZE.get();
        j["MaxHealth"] = s->MaxHealth;
        j["MaxEnergy"] = s->MaxEnergy;
        j["energy"] = s->energy;
        j["reloadTime"] = s->reloadTime;
        j["reloadTimeS"] = s->reloadTimeS;
        j["cooldown"] = s->cooldown;
        j["cooldownSkill"] = s->cooldownSkill;
        j["laserSpeed"] = s->laserSpeed;
        j["forceMagnitude"] = s->forceMagnitude;
        j["boostMultiplier"] = s->boostMultiplier;
        j["lookSensitivity"] = s->lookSensitivity;
        j["smoothTime"] = s->smoothTime;
        j["Coins"] = s->Coins;
        j["timer"] = s->timer;
        j["saveInterval"] = s->saveInterval;
        j["isPlaying"] = s->isPlaying;
        j["AllowPStoPlay"] = s->AllowPStoPlay;
        j["HPLow"] = s->HPLow;
        j["EnergyLow"] = s->EnergyLow;
        j["isAlarmPlaying"] = s->isAlarmPlaying;
        j["canFire"] = s->canFire;
        j["nextFireTime"] = s->nextFireTime;
        j["speedActionMove"] = s->speedActionMove;
        j["selectedMusic"] = s->settingsMenu ? s->settingsMenu->selectedMusic : 0;
        j["currentRotation"] = Vec(s->currentRotation);
        j["rotationVelocity"] = Vec(s->rotationVelocity);
        j["CheckVersionURL"] = s->CheckVersionURL;
        j["position"] = Vec(o.transform().position());
        // A copy flown from another peer moves by its pose samples, which carry its velocity.
        Vec3 velocity = s->rb ? s->rb->velocity() : Vec3(0.0f);
        if (!s->HasInputAuthority()) {
            if (auto* motion = o.GetComponent<NetworkTransform>())
                velocity = motion->motion().velocity;
        }
        j["velocity"] = Vec(velocity);
        j["log"] = s->logs ? s->logs->text : std::string();
        ships.push_back(std::move(j));
    }
    report["ships"] = std::move(ships);
    json monsters = json::array();
    for (Monster* m : runtime.scene().FindObjectsOfType<Monster>()) {
        // Monsters already being destroyed can still be found in the scene; leaving them out keeps
        // dead ones from being listed as present.
        if (m->gameObject().IsDestroying()) continue;
        json j;
        j["object"] = m->gameObject().name();
        j["monsterName"] = m->monsterName;
        j["LVL"] = m->LVL;
        j["health"] = m->health.get();
        j["MaxHealth"] = m->MaxHealth;
        j["position"] = Vec(m->transform().position());
        j["isFollowing"] = m->isFollowing;
        monsters.push_back(std::move(j));
    }
    report["monsters"] = std::move(monsters);
    json coins = json::array();
    for (Coin* c : runtime.scene().FindObjectsOfType<Coin>())
        if (!c->gameObject().IsDestroying()) coins.push_back(Vec(c->transform().position()));
    report["coins"] = std::move(coins);
    // The local pilot's purse: the ship's balance and the profile's, which it writes.
    json pilot;
    // Only a ship with input authority here fills in the name and coins. Without one, "pilot"
    // holds just "Money".
    for (SpaceshipController* s : runtime.scene().FindObjectsOfType<SpaceshipController>(true)) {
        if (!s->HasInputAuthority()) continue;
        pilot["name"] = s->NetworkPlayerName.get().str();
        pilot["Coins"] = s->Coins;
    }
    pilot["Money"] = runtime.profile().GetFloat("Money", 0.0f);
    report["pilot"] = std::move(pilot);
    json session;
    // Without a session service, "session" stays a JSON null rather than an object.
    if (Session* s = runtime.Service<Session>()) {
        const SessionStats st = s->stats();
        session["connected"] = s->IsConnected();
        session["localPlayer"] = s->LocalPlayer().value;
        session["server"] = s->IsServer();
        json players = json::array();
        for (PlayerId p : s->Players()) players.push_back(p.value);
        session["players"] = std::move(players);
        session["bytesSent"] = st.bytesSent;
        session["bytesReceived"] = st.bytesReceived;
        session["rtt"] = st.rtt;
        session["closeReason"] = s->closeReason();
    }
    report["session"] = std::move(session);
    return report;
}
}  // namespace

// Does nothing outside the scene with build index 2, so the text kept from the last battle frame
// survives the change to another scene.
void BattleRecorder::Capture(Runtime& runtime) {
    if (runtime.scene().buildIndex() != 2) return;
    lastBattle_ = BattleFrameJson(runtime).dump();
    // The log has to be read each frame, since lines that are emptied from it between two calls
    // would never be counted.
    for (SpaceshipController* s : runtime.scene().FindObjectsOfType<SpaceshipController>(true)) {
        if (s->HasInputAuthority() && s->logs) TallyOwnLog(s->logs->text);
    }
}

namespace {
// Counts the damage lines that the beam and the blast write for every receiver they hurt.
class SpecialWeaponSink final : public LogSink {
public:
    // The tally is shared with the recorder, so a sink still held by the log never writes to a
    // tally that has gone.
    explicit SpecialWeaponSink(std::shared_ptr<BattleRecorder::SpecialWeapons> tally)
        : tally_(std::move(tally)) {}
    void Write(LogLevel, std::string_view line) override {
        static constexpr std::string_view kAmount = ", Amount: ";
        // The last match is taken, so the same words earlier in the line, for instance inside a
        // name, do not hide the real amount.
        const auto amount = line.rfind(kAmount);
        if (amount == std::string_view::npos) return;
        // strtod needs a terminated string, which a string_view does not promise, hence the copy.
        // It stops at the first character that is not part of the number.
        const double value =
            std::strtod(std::string(line.substr(amount + kAmount.size())).c_str(), nullptr);
        // A line starting this way and ending in ", Amount: 12.5" adds 12.5 to beamDamage and 1 to
        // beamHits. Lines with an amount but neither prefix are ignored.
        if (line.starts_with("[Laser] Damage applied to ")) {
            tally_->beamDamage += value;
            ++tally_->beamHits;
        } else if (line.starts_with("[Damage] ")) {
            tally_->blastDamage += value;
            ++tally_->blastHits;
        }
    }

private:
    std::shared_ptr<BattleRecorder::SpecialWeapons> tally_;
};
}  // namespace

// Call it once per runtime: each call adds another sink on the same tally, so a second would count
// every line twice.
void BattleRecorder::Listen(Runtime& runtime) {
    runtime.log().AddSink(std::make_shared<SpecialWeaponSink>(special_));
}

// Takes the full log text, not just the new lines, and finds the new part by comparing with the
// text from the previous call.
void BattleRecorder::TallyOwnLog(const std::string& log) {
    // Only what was added since the last frame; an emptied log starts over.
    const bool grew =
        log.size() >= lastOwnLog_.size() && log.compare(0, lastOwnLog_.size(), lastOwnLog_) == 0;
    // If the last text was "a\n" and the log is now "a\nb\n", only "b\n" is searched, so no line
    // is counted twice.
    const std::string added = grew ? log.substr(lastOwnLog_.size()) : log;
    lastOwnLog_ = log;
    static constexpr std::string_view kFrom = "Damage Taken from ";
    static constexpr std::string_view kDealt = " Dealt ";
    for (auto at = added.find(kFrom); at != std::string::npos; at = added.find(kFrom, at + 1)) {
        const auto nameStart = at + kFrom.size();
        const auto dealt = added.find(kDealt, nameStart);
        const auto lineEnd = added.find('\n', nameStart);
        // " Dealt " must stand on the same line; otherwise the name would run on into a later
        // entry.
        if (dealt == std::string::npos || (lineEnd != std::string::npos && dealt > lineEnd))
            continue;
        // "Damage Taken from Ann Dealt 15" adds 15 under "Ann". A shooter seen for the first time
        // starts from zero.
        damageTaken_[added.substr(nameStart, dealt - nameStart)] +=
            std::strtod(added.c_str() + dealt + kDealt.size(), nullptr);
    }
    // Only a missile writes " took N damage" and the lower-case "destroyed" forms to its
    // shooter's log (a bolt writes "Take" and "Destroy").
    static constexpr std::string_view kTook = " took ";
    for (auto at = added.find(kTook); at != std::string::npos; at = added.find(kTook, at + 1)) {
        char* end = nullptr;
        // For " took 40 damage" this reads 40 and leaves `end` at " damage". Checking what follows
        // the number keeps other uses of " took " out of the totals.
        const double amount = std::strtod(added.c_str() + at + kTook.size(), &end);
        if (end && std::string_view(end).starts_with(" damage")) {
            special_->missileDamage += amount;
            ++special_->missileHits;
        }
    }
    // These lines carry no amount, so a kill raises missileHits but leaves missileDamage
    // unchanged.
    for (std::string_view kill : {" monster destroyed", " Spaceship destroyed"}) {
        for (auto at = added.find(kill); at != std::string::npos; at = added.find(kill, at + 1))
            ++special_->missileHits;
    }
}

// Mixes two moments: ships, monsters, coins, pilot, session and "time" come from the last battle
// frame, while "scene", "exitTime" and the rest are read now.
std::string BattleRecorder::ReportJson(Runtime& runtime) const {
    using nlohmann::json;
    json report = lastBattle_.empty() ? json::object() : json::parse(lastBattle_, nullptr, false);
    if (report.is_discarded()) report = json::object();
    // Keeps "ships" a list even if no battle frame was ever captured, so readers can loop over it
    // without a test.
    if (!report.contains("ships")) report["ships"] = json::array();
    report["scene"] = runtime.scene().buildIndex();
    report["exitTime"] = runtime.time().time;
    report["sessionMessage"] = runtime.settings().Get("SessionMessage");
    report["damageTaken"] = damageTaken_;
    // How fast this peer drew (or, headless, stepped) its frames over the whole run.
    const FrameFigures frames = runtime.frameMeter().Whole();
    // A list made up of pairs that each begin with a string becomes a JSON object, not an array;
    // every entry must keep that form.
    report["frames"] = {{"count", frames.frames},
                        {"fps", frames.fps},
                        {"frameMsMedian", frames.frameMsMedian},
                        {"workMsMedian", frames.workMsMedian},
                        {"workMsP95", frames.workMsP95}};
    report["specialWeapons"] = {
        {"beamDamage", special_->beamDamage},       {"beamHits", special_->beamHits},
        {"blastDamage", special_->blastDamage},     {"blastHits", special_->blastHits},
        {"missileDamage", special_->missileDamage}, {"missileHits", special_->missileHits}};
    return report.dump(2);
}

// Writes to a neighbouring temporary file first and renames it when complete, so a failed write
// leaves an earlier report at `path` untouched.
bool BattleRecorder::Write(Runtime& runtime, const std::string& path, std::string& error) const {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + tmp;
            return false;
        }
        out << ReportJson(runtime) << '\n';
        // Output is buffered, so a full disk may show only at the flush; testing it here stops a
        // cut-off file from being moved into place.
        if (!out.flush()) {
            error = "cannot write " + tmp;
            return false;
        }
    }
    // The stream's block has ended by now, so the file is closed before it is renamed.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        error = "cannot move the report into " + path;
        return false;
    }
    return true;
}

}  // namespace orv
