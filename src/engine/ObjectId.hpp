#pragma once
#include <cstdint>
#include <limits>

namespace orv {

/// Identifies a scene object: a slot index plus the slot's generation, so that an id of a
/// destroyed object never matches the object that reuses its slot.
struct ObjectId {
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t generation = 0;

    constexpr bool IsValid() const { return index != std::numeric_limits<std::uint32_t>::max(); }
    friend constexpr bool operator==(ObjectId, ObjectId) = default;
};

}  // namespace orv
