#pragma once
#include <cstdint>
#include <functional>

namespace orv {

/// A player's identity within a networked session, handed out by the relay. 0 means none.
struct PlayerId {
    std::uint16_t value = 0;

    constexpr bool IsValid() const { return value != 0; }
    constexpr explicit operator bool() const { return IsValid(); }
    friend constexpr bool operator==(PlayerId, PlayerId) = default;
    friend constexpr auto operator<=>(PlayerId, PlayerId) = default;
};

inline constexpr PlayerId kNoPlayer{};

}  // namespace orv

template <>
struct std::hash<orv::PlayerId> {
    std::size_t operator()(orv::PlayerId p) const noexcept { return p.value; }
};
