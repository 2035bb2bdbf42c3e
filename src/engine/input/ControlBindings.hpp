#pragma once
// Which key and which controller button drive each flight control. The game's step reads the
// controls under their default keys (W flies forward, F fires); a binding says which real key
// or button presses that game key, so rebinding changes no game code. The sticks and triggers
// drive fixed controls: left stick thrust and strafe, right stick look, right trigger fire,
// left trigger the special weapon.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Gamepad.hpp"
#include "engine/input/Key.hpp"

namespace orv {

class ProfileStore;

enum class ControlAction : std::uint8_t {
    Forward,
    Back,
    Left,
    Right,
    Up,
    Down,
    Boost,
    Fire,
    Special,
    Count
};
inline constexpr std::size_t kControlActions = static_cast<std::size_t>(ControlAction::Count);

struct ControlBindings {
    std::array<Key, kControlActions> keys{};
    std::array<PadButton, kControlActions> pads{};
    /// Stick travel (0 to 0.9) inside which a stick reads as centred.
    float deadZone = 0.25f;
    /// "Mouse X/Y" axis units per second at full right-stick travel.
    float padLookSpeed = 40.0f;

    static ControlBindings Defaults();
    /// The key the game reads for `action` (its default key).
    static Key GameKey(ControlAction action);
    /// "Forward", "Fire"... as stored and shown.
    static std::string_view ActionName(ControlAction action);
    /// What the settings menu shows for `action` ("Thrust forward").
    static std::string_view ActionLabel(ControlAction action);

    Key key(ControlAction a) const { return keys[static_cast<std::size_t>(a)]; }
    PadButton pad(ControlAction a) const { return pads[static_cast<std::size_t>(a)]; }
    void SetKey(ControlAction a, Key k) { keys[static_cast<std::size_t>(a)] = k; }
    void SetPad(ControlAction a, PadButton b) { pads[static_cast<std::size_t>(a)] = b; }

    /// The other actions that share `action`'s key or button (a conflict the menu shows).
    std::vector<ControlAction> ConflictsOf(ControlAction action) const;

    /// Reads the bindings from the profile; what is missing or unreadable keeps its default.
    static ControlBindings Load(const ProfileStore& profile);
    /// Writes them to the profile (not flushed).
    void Save(ProfileStore& profile) const;
    /// "Forward=W,Back=S,..." and "Forward=DpadUp,...": the stored forms.
    std::string EncodeKeys() const;
    std::string EncodePads() const;
};

}  // namespace orv
