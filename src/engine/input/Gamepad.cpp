/*
 * Converts pad buttons to names and back through one table, in which a button's enum value is its
 * index.
 */
#include "engine/input/Gamepad.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace orv {

namespace {
// The last entry sits at Count, which is also None. A new button needs its name at the same
// position here as in the enum.
constexpr std::array<std::string_view, static_cast<std::size_t>(PadButton::Count) + 1> kNames{
    "A",
    "B",
    "X",
    "Y",
    "Back",
    "Start",
    "LeftShoulder",
    "RightShoulder",
    "LeftStick",
    "RightStick",
    "DpadUp",
    "DpadDown",
    "DpadLeft",
    "DpadRight",
    "None"};
}  // namespace

std::string_view PadButtonName(PadButton button) {
    return kNames[std::min(static_cast<std::size_t>(button), kNames.size() - 1)];
}

PadButton PadButtonFromName(std::string_view name) {
    // The search leaves out the last entry, so "None" and unknown names both return None; a caller
    // that must tell them apart has to compare the text.
    for (std::size_t i = 0; i + 1 < kNames.size(); ++i) {
        const std::string_view n = kNames[i];
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return static_cast<PadButton>(i);
    }
    return PadButton::None;
}

}  // namespace orv
