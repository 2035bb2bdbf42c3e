/*
 * Maps each flight control to a key and a pad button and stores the mapping in the profile as
 * text. One table, kActions, supplies the defaults, game keys, stored names and menu labels. Load
 * starts from Defaults and overwrites only what it can parse, matching pairs by action name and
 * not by position, so it reads back what Save wrote through the two Encode methods.
 */
#include "engine/input/ControlBindings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/store/ProfileStore.hpp"

namespace orv {

namespace {
constexpr std::string_view kKeysKey = "KeyBindings";
constexpr std::string_view kPadsKey = "PadBindings";
constexpr std::string_view kDeadZoneKey = "PadDeadZone";
constexpr std::string_view kLookSpeedKey = "PadLookSpeed";

struct ActionInfo {
    std::string_view name, label;
    Key key;
    PadButton pad;
};
// Rows are indexed by ControlAction value, so their order must match the enum. The first column is
// also the stored name: changing it to another word drops the bindings saved under the old one.
constexpr std::array<ActionInfo, kControlActions> kActions{{
    {"Forward", "Thrust forward", Key::W, PadButton::DpadUp},
    {"Back", "Thrust back", Key::S, PadButton::DpadDown},
    {"Left", "Strafe left", Key::A, PadButton::DpadLeft},
    {"Right", "Strafe right", Key::D, PadButton::DpadRight},
    {"Up", "Rise", Key::Q, PadButton::RightShoulder},
    {"Down", "Sink", Key::E, PadButton::LeftShoulder},
    {"Boost", "Boost", Key::R, PadButton::A},
    {"Fire", "Fire", Key::F, PadButton::X},
    {"Special", "Special weapon", Key::Z, PadButton::Y},
}};

const ActionInfo& Info(ControlAction a) {
    // Values past the end, Count included, get the last row instead of reading outside the table.
    return kActions[std::min(static_cast<std::size_t>(a), kControlActions - 1)];
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower accepts only unsigned char values and EOF, so a negative char has to be
               // converted first.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

int ActionFromName(std::string_view name) {
    for (std::size_t i = 0; i < kControlActions; ++i)
        if (SameName(kActions[i].name, name)) return static_cast<int>(i);
    return -1;
}

// Calls `fn(action, value)` for each "Name=Value" pair of a stored list; bad pairs are skipped.
template <class Fn>
void ForEachPair(std::string_view text, Fn fn) {
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view pair = text.substr(0, comma);
        // The text moves past the comma before any skip, so a bad pair cannot stall the loop:
        // "Forward=W,junk,Fire=F" yields Forward and Fire.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const std::size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        const int action = ActionFromName(pair.substr(0, eq));
        if (action >= 0) fn(static_cast<ControlAction>(action), pair.substr(eq + 1));
    }
}
}  // namespace

ControlBindings ControlBindings::Defaults() {
    ControlBindings b;
    for (std::size_t i = 0; i < kControlActions; ++i) {
        b.keys[i] = kActions[i].key;
        b.pads[i] = kActions[i].pad;
    }
    return b;
}

Key ControlBindings::GameKey(ControlAction action) {
    return Info(action).key;
}

std::string_view ControlBindings::ActionName(ControlAction action) {
    return Info(action).name;
}

std::string_view ControlBindings::ActionLabel(ControlAction action) {
    return Info(action).label;
}

std::vector<ControlAction> ControlBindings::ConflictsOf(ControlAction action) const {
    std::vector<ControlAction> out;
    const std::size_t a = static_cast<std::size_t>(action);
    for (std::size_t i = 0; i < kControlActions; ++i) {
        if (i == a) continue;
        // None is left out, so two unbound controls do not count as sharing a key. The action must
        // be below Count, as it indexes the arrays directly.
        const bool sameKey = keys[i] != Key::None && keys[i] == keys[a];
        const bool samePad = pads[i] != PadButton::None && pads[i] == pads[a];
        if (sameKey || samePad) out.push_back(static_cast<ControlAction>(i));
    }
    return out;
}

ControlBindings ControlBindings::Load(const ProfileStore& profile) {
    ControlBindings b = Defaults();
    ForEachPair(profile.GetString(kKeysKey, ""), [&](ControlAction a, std::string_view v) {
        // Escape stays the menu's key, so no binding may take it.
        const Key k = KeyFromName(v);
        // None also comes back for text that names no key, so it is accepted only when the text
        // itself says None. An unknown name keeps the default, while a control unbound on purpose
        // stays unbound.
        if (k != Key::Escape && (k != Key::None || SameName(v, "None"))) b.SetKey(a, k);
    });
    ForEachPair(profile.GetString(kPadsKey, ""), [&](ControlAction a, std::string_view v) {
        const PadButton p = PadButtonFromName(v);
        // Input reads Start as Escape whatever the bindings say, so a control bound to it would
        // press Escape as well.
        if (p != PadButton::Start && (p != PadButton::None || SameName(v, "None"))) b.SetPad(a, p);
    });
    const float dz = profile.GetFloat(kDeadZoneKey, b.deadZone);
    // clamp lets NaN through, hence the finite check. The 0.9 limit keeps 1 - deadZone above zero,
    // which Input::Stick divides by.
    if (std::isfinite(dz)) b.deadZone = std::clamp(dz, 0.0f, 0.9f);
    const float look = profile.GetFloat(kLookSpeedKey, b.padLookSpeed);
    if (std::isfinite(look)) b.padLookSpeed = std::clamp(look, 0.0f, 400.0f);
    return b;
}

std::string ControlBindings::EncodeKeys() const {
    std::string out;
    for (std::size_t i = 0; i < kControlActions; ++i) {
        if (!out.empty()) out += ',';
        out += kActions[i].name;
        out += '=';
        // The word None has to be written out, because Load gives a control with no usable entry
        // its default key.
        out += keys[i] == Key::None ? std::string_view("None") : KeyName(keys[i]);
    }
    return out;
}

std::string ControlBindings::EncodePads() const {
    std::string out;
    for (std::size_t i = 0; i < kControlActions; ++i) {
        if (!out.empty()) out += ',';
        out += kActions[i].name;
        out += '=';
        out += PadButtonName(pads[i]);
    }
    return out;
}

void ControlBindings::Save(ProfileStore& profile) const {
    profile.SetString(kKeysKey, EncodeKeys());
    profile.SetString(kPadsKey, EncodePads());
    profile.SetFloat(kDeadZoneKey, deadZone);
    profile.SetFloat(kLookSpeedKey, padLookSpeed);
}

}  // namespace orv
