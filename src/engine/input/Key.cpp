/*
 * Converts between Key values and their names through one table indexed by the enum's numeric
 * value. KeyName indexes it directly, while KeyFromName searches it without regard to case and
 * then falls back to a few short aliases. An unknown key or name gives "None" or Key::None instead
 * of an error.
 */
#include "engine/input/Key.hpp"

#include <array>
#include <cctype>

namespace orv {

namespace {
// Entry i must name the Key whose value is i, so a key added to the enum needs its name at the
// same position here. A missing entry would shift the names after it and leave an empty one at the
// end.
constexpr std::array<std::string_view, static_cast<std::size_t>(Key::Count)> kNames{
    "None",       "A",           "B",
    "C",          "D",           "E",
    "F",          "G",           "H",
    "I",          "J",           "K",
    "L",          "M",           "N",
    "O",          "P",           "Q",
    "R",          "S",           "T",
    "U",          "V",           "W",
    "X",          "Y",           "Z",
    "Alpha0",     "Alpha1",      "Alpha2",
    "Alpha3",     "Alpha4",      "Alpha5",
    "Alpha6",     "Alpha7",      "Alpha8",
    "Alpha9",     "Space",       "Return",
    "Escape",     "Tab",         "Backspace",
    "Delete",     "UpArrow",     "DownArrow",
    "LeftArrow",  "RightArrow",  "LeftShift",
    "RightShift", "LeftControl", "RightControl",
    "LeftAlt",    "RightAlt",    "F1",
    "F2",         "F3",          "F4",
    "F5",         "F6",          "F7",
    "F8",         "F9",          "F10",
    "F11",        "F12",
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values, which a plain char can hold, hence the
        // casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}
}  // namespace

std::string_view KeyName(Key key) {
    auto i = static_cast<std::size_t>(key);
    return i < kNames.size() ? kNames[i] : "None";
}

Key KeyFromName(std::string_view name) {
    for (std::size_t i = 1; i < kNames.size(); ++i) {
        if (EqualsIgnoreCase(kNames[i], name)) return static_cast<Key>(i);
    }
    if (EqualsIgnoreCase(name, "Enter")) return Key::Return;
    if (EqualsIgnoreCase(name, "Esc")) return Key::Escape;
    // A lone digit means the number row: "7" gives Alpha0 + 7, Alpha7. This relies on Alpha0 to
    // Alpha9 being consecutive in the enum.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return static_cast<Key>(static_cast<int>(Key::Alpha0) + (name[0] - '0'));
    return Key::None;
}

}  // namespace orv
