#include "game/hud/PlayerName.hpp"

#include "core/PilotName.hpp"
#include "engine/Runtime.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/ScreenMarker.hpp"
#include "engine/ui/TextLabel3D.hpp"

namespace orv {

void PlayerName::Spawned() {
    // A peer that receives the ship after its name was set sees no change to react to.
    if (!HasInputAuthority() && !NetworkPlayerName.get().empty()) UpdateNickNameUI();
}

void PlayerName::Start() {
    if (HasInputAuthority())
        RPC_SetPlayerName(
            PilotNameFromProfile(runtime().profile().GetString(ProfileKeys::kPlayerName, "")));
}

void PlayerName::SetPlayerName(std::string playerName) {
    NetworkPlayerName = FixedString32(playerName);
}

void PlayerName::NickNameChanged() {
    UpdateNickNameUI();
}

void PlayerName::UpdateNickNameUI() {
    if (TextLabel3D* label = playerNickNameTM.Get()) label->text = NetworkPlayerName.get().str();
    // The ship's edge arrow, off screen, carries the same name.
    if (auto* edge = GetComponent<ScreenMarker>()) edge->label = NetworkPlayerName.get().str();
    runtime().log().Console("Player name updated: " + NetworkPlayerName.get().str());
}

}  // namespace orv
