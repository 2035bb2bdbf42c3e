#pragma once
// Base of every networked component: its replicated properties and remote calls register
// themselves here as members are constructed, in declaration order.
#include <vector>

#include "engine/Component.hpp"
#include "net/Networked.hpp"
#include "net/Rpc.hpp"

namespace orv {

class NetworkObject;
class Session;

class NetworkBehaviour : public Component {
public:
    /// Runs on every peer when the object joins the session, inside the spawn and before the
    /// object's Start, so the spawner can configure the object right after Spawn returns.
    virtual void Spawned() {}

    /// The networked object this behaviour belongs to, or null before it is spawned.
    NetworkObject* Object() const { return object_; }
    /// True once the object is part of the session.
    bool IsSpawned() const;
    bool HasInputAuthority() const;
    bool HasStateAuthority() const;
    /// The session the object belongs to, or null.
    Session* session() const;

    const std::vector<NetworkedBase*>& properties() const { return properties_; }
    const std::vector<RpcBase*>& rpcs() const { return rpcs_; }

protected:
    /// Last step before the state is sent, on the state authority (NetworkTransform samples here).
    virtual void BeforeStateSend(double /*dt*/) {}
    /// After the state of a step is received, on every other peer.
    virtual void AfterStateReceive(double /*dt*/, bool /*justSpawned*/) {}
    /// Before drawing, on every peer without state authority.
    virtual void BeforeRenderRemote(double /*alpha*/) {}
    /// Set by a behaviour that overrides the three hooks above; the session calls them only on
    /// objects that have one.
    bool followsState_ = false;

private:
    friend class NetworkedBase;
    friend class RpcBase;
    friend class NetworkObject;
    friend class Session;
    std::vector<NetworkedBase*> properties_;
    std::vector<RpcBase*> rpcs_;
    NetworkObject* object_ = nullptr;
};

}  // namespace orv
