#pragma once
// The pilot's name as a label on the ship, on every peer. The pilot's peer sends the name to
// the ship's state authority, which replicates it; every peer refreshes its label on change.
#include <string>

#include "core/FixedString.hpp"
#include "engine/Handle.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class TextLabel3D;

class PlayerName final : public NetworkBehaviour {
public:
    Handle<TextLabel3D> playerNickNameTM;
    Networked<FixedString32> NetworkPlayerName{this, &PlayerName::NickNameChanged};

    Rpc<std::string> RPC_SetPlayerName{this, &PlayerName::SetPlayerName, RpcSources::InputAuthority,
                                       RpcTargets::StateAuthority};

    void Spawned() override;
    void Start() override;
    void NickNameChanged();
    void UpdateNickNameUI();

private:
    void SetPlayerName(std::string playerName);
};

}  // namespace orv
