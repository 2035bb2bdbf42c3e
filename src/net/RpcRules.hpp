#pragma once
#include <cstdint>

namespace orv {

/// Which peers may send a remote call.
enum class RpcSources : std::uint8_t {
    InputAuthority = 1,  ///< the peer whose player is the object's input authority
    StateAuthority = 2,  ///< the peer that owns the object's replicated state
    All = 3,             ///< any peer
};

/// Which peers run a remote call's body.
enum class RpcTargets : std::uint8_t {
    All = 0,             ///< every peer, the caller at once
    StateAuthority = 1,  ///< the state authority only (at once when the caller holds it)
};

/// A call's declared rule, as the spawner announces it and the relay checks it.
struct RpcRule {
    RpcSources sources = RpcSources::All;
    RpcTargets targets = RpcTargets::All;
    friend bool operator==(const RpcRule&, const RpcRule&) = default;
};

}  // namespace orv
