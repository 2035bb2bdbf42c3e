#pragma once
// Marks a scene object as networked: its id, its input authority (the player given at
// spawn) and its state authority (the peer that owns its replicated state). The session
// attaches it when it is spawned, or, for objects placed in a scene, when the session starts.
#include <vector>

#include "core/PlayerId.hpp"
#include "engine/Component.hpp"
#include "net/FieldLayout.hpp"
#include "net/NetworkId.hpp"

namespace orv {

class NetworkBehaviour;
class NetworkedBase;
class RpcBase;
class Session;
namespace net {
class SpawnRuleBook;
}

class NetworkObject final : public Component {
public:
    NetworkId Id() const { return id_; }
    PlayerId InputAuthority() const { return inputAuthority_; }
    PlayerId StateAuthority() const { return stateAuthority_; }
    /// Attached to a session (spawned and not yet despawned or shut down).
    bool IsAttached() const { return session_ != nullptr; }
    bool HasInputAuthority() const;
    bool HasStateAuthority() const;
    Session* session() const { return session_; }

    /// The behaviours of this object's tree that belong to it, in tree order.
    const std::vector<NetworkBehaviour*>& behaviours() const { return behaviours_; }

    void OnDestroy() override;

private:
    friend class Session;
    friend class NetworkedBase;       // notes local writes
    friend class net::SpawnRuleBook;  // learns a template's layout from a prototype
    /// Collects behaviours, properties and calls; the layout announced with the spawn.
    void Collect();

    Session* session_ = nullptr;
    NetworkId id_{};
    PlayerId inputAuthority_;
    PlayerId stateAuthority_;
    bool sceneObject_ = false;
    bool localWrites_ = false;  // a property was written here since the last restore
    std::vector<NetworkBehaviour*> behaviours_;
    std::vector<NetworkedBase*> properties_;
    std::vector<NetworkedBase*> watched_;  // the properties with change callbacks
    bool followsState_ = false;            // a behaviour has per-step state hooks
    std::vector<RpcBase*> rpcs_;
    net::ObjectLayout layout_;
};

}  // namespace orv
