#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/PlayerId.hpp"

namespace orv {

/// Identifies a networked object across the session: the player that created it (none for
/// objects placed in the scene) and that creator's running count, so a peer names its own
/// spawns at once without asking the relay.
struct NetworkId {
    PlayerId creator;
    std::uint32_t serial = 0;  ///< 0 is no object

    constexpr bool IsValid() const { return serial != 0; }
    friend constexpr bool operator==(NetworkId, NetworkId) = default;
    friend constexpr auto operator<=>(NetworkId a, NetworkId b) {
        if (auto c = a.creator <=> b.creator; c != 0) return c;
        return a.serial <=> b.serial;
    }
    std::string ToString() const {
        return std::to_string(creator.value) + ":" + std::to_string(serial);
    }
};

}  // namespace orv

template <>
struct std::hash<orv::NetworkId> {
    std::size_t operator()(orv::NetworkId id) const noexcept {
        return (static_cast<std::size_t>(id.creator.value) << 32) ^ id.serial;
    }
};
