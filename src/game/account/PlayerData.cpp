/*
 * Turns a login reply into a PlayerData in two steps: the body is parsed and must be an object,
 * then typed readers each copy one member into a local record. The readers share one contract:
 * true means go on, false means `error` has been set. Chained with &&, they stop at the first
 * member of a wrong type, and the caller's record is assigned only after all of them pass.
 */
#include "game/account/PlayerData.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace orv {
namespace {

using Json = nlohmann::json;

// Each reader leaves the field alone when the member is absent or null, and names the
// member when its type is wrong.
bool ReadText(const Json& j, const char* name, std::string& field, std::string& error) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_string()) {
        error = std::string("member \"") + name + "\" is not a string";
        return false;
    }
    field = it->get<std::string>();
    return true;
}

bool ReadFloat(const Json& j, const char* name, float& field, std::string& error) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_number()) {
        error = std::string("member \"") + name + "\" is not a number";
        return false;
    }
    field = static_cast<float>(it->get<double>());
    return true;
}

bool ReadInt(const Json& j, const char* name, int& field, std::string& error) {
    auto it = j.find(name);
    if (it == j.end() || it->is_null()) return true;
    // A value that is no number becomes NaN, which fails v == floor(v), so one condition covers
    // type, fraction and range: 3 and 3.0 pass, 3.5 and 3000000000 do not. The range has to be
    // checked before the cast below, which is undefined for a double that does not fit an int.
    const double v = it->is_number() ? it->get<double>() : std::nan("");
    if (!(v == std::floor(v) && v >= std::numeric_limits<int>::min() &&
          v <= std::numeric_limits<int>::max())) {
        error = std::string("member \"") + name + "\" is not a 32-bit integer";
        return false;
    }
    field = static_cast<int>(v);
    return true;
}

}  // namespace

PlayerDataRead ReadPlayerData(std::string_view body, PlayerData& out, std::string& error) {
    // Answered before parsing, since the parser would throw on an empty body and make it
    // Malformed. `out` and `error` stay as they were.
    if (body.empty()) return PlayerDataRead::Empty;
    Json j;
    try {
        j = Json::parse(body);
    } catch (const Json::exception& e) {
        error = e.what();
        return PlayerDataRead::Malformed;
    }
    // find returns end() on anything but an object, so without this test a reply such as [] would
    // pass as a record of defaults.
    if (!j.is_object()) {
        error = "the reply is not a JSON object";
        return PlayerDataRead::Malformed;
    }
    PlayerData d;
    const bool ok = ReadText(j, "dob", d.dob, error) && ReadText(j, "regtime", d.regtime, error) &&
                    ReadText(j, "regdate", d.regdate, error) &&
                    ReadFloat(j, "choosechar", d.choosechar, error) &&
                    ReadFloat(j, "SLVL", d.SLVL, error) && ReadFloat(j, "money", d.money, error) &&
                    ReadInt(j, "allowtoplay", d.allowtoplay, error) &&
                    ReadText(j, "position", d.position, error) &&
                    ReadText(j, "playername", d.playername, error) &&
                    ReadFloat(j, "LASERLVL", d.LASERLVL, error) &&
                    ReadFloat(j, "MAXHPLVL", d.MAXHPLVL, error) &&
                    ReadFloat(j, "SPEEDLVL", d.SPEEDLVL, error) &&
                    ReadFloat(j, "DAMAGELVL", d.DAMAGELVL, error) &&
                    ReadFloat(j, "ENERGYLVL", d.ENERGYLVL, error) &&
                    ReadFloat(j, "LASERSPEEDLVL", d.LASERSPEEDLVL, error) &&
                    ReadFloat(j, "RELODINGLVL", d.RELODINGLVL, error) &&
                    ReadText(j, "AllShipBuyChecker", d.AllShipBuyChecker, error);
    if (!ok) return PlayerDataRead::Malformed;
    out = std::move(d);
    return PlayerDataRead::Ok;
}

}  // namespace orv
