#pragma once
// A game controller as the input model sees it: the buttons and axes of the common
// two-stick layout (the platform maps its controllers onto it).
#include <cstdint>
#include <string_view>

namespace orv {

enum class PadButton : std::uint8_t {
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftShoulder,
    RightShoulder,
    LeftStick,
    RightStick,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    Count,
    None = Count
};

/// Sticks from -1 to 1 (up and right positive); triggers from 0 to 1.
enum class PadAxis : std::uint8_t {
    LeftX,
    LeftY,
    RightX,
    RightY,
    LeftTrigger,
    RightTrigger,
    Count
};

/// "A", "DpadUp", "LeftShoulder"...; "None" for PadButton::None.
std::string_view PadButtonName(PadButton button);
/// The button named `name` (case-insensitive), or PadButton::None.
PadButton PadButtonFromName(std::string_view name);

}  // namespace orv
