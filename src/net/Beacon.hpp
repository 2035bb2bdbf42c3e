#pragma once
// A bare networked marker: the name of the peer that placed it and a greeting call. A peer that
// is not the game (a connectivity check against a real server) spawns it to show it is there.
#include <string>

#include "core/FixedString.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/Networked.hpp"
#include "net/Rpc.hpp"

namespace orv::net {

class Beacon final : public NetworkBehaviour {
public:
    Networked<FixedString32> owner{this};
    Rpc<std::string> RPC_Hello{this, &Beacon::Hello, RpcSources::InputAuthority, RpcTargets::All};
    std::string heard;  ///< the last greeting this peer heard

private:
    void Hello(const std::string& text) { heard = text; }
};

/// Builds a beacon object: the template registered under the name `Beacon`.
inline GameObject& BuildBeacon(Scene& scene) {
    GameObject& o = scene.CreateObject("Beacon");
    o.AddComponent<NetworkObject>();
    o.AddComponent<Beacon>();
    return o;
}

}  // namespace orv::net
