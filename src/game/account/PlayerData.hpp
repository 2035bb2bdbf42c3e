#pragma once
// The backend's login reply: a JSON object read by exact, case-sensitive member name.
// Members it does not name are ignored; absent ones leave their field at its default.
#include <string>
#include <string_view>

namespace orv {

struct PlayerData {
    std::string dob;
    std::string regtime;
    std::string regdate;
    float choosechar = 0;
    float SLVL = 0;
    float money = 0;
    int allowtoplay = 0;
    std::string position;
    std::string playername;
    float LASERLVL = 0;
    float MAXHPLVL = 0;
    float SPEEDLVL = 0;
    float DAMAGELVL = 0;
    float ENERGYLVL = 0;
    float LASERSPEEDLVL = 0;
    float RELODINGLVL = 0;
    std::string AllShipBuyChecker;
};

enum class PlayerDataRead {
    Ok,
    Empty,      ///< the body was empty
    Malformed,  ///< not JSON, not an object, or a member of the wrong type
};

/// Fills `out` from `body`. On Malformed, `error` holds the reader's message.
[[nodiscard]] PlayerDataRead ReadPlayerData(std::string_view body, PlayerData& out,
                                            std::string& error);

}  // namespace orv
