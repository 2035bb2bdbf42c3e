#pragma once
// The rule for pilot names, one place for everyone who accepts one (the relay at a join, the
// backend at a registration). Two names are the same pilot when they read the same: they are
// compared after Unicode compatibility normalisation with case folding (NFKC_Casefold), with
// runs of blanks taken as one, so "victim", "Victim" and "ＶＩＣＴＩＭ" are one name. What cannot
// be seen cannot be compared, so a name with invisible characters (zero-width spaces and
// joiners, bidirectional controls, other format and control characters, line and paragraph
// separators, blanks other than the plain space) is refused rather than cleaned, as is one
// with markup brackets, which the logs would read as rich-text tags.
#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

/// The longest pilot name, in bytes of UTF-8 (what the join handshake carries).
inline constexpr std::size_t kPilotNameMaxBytes = 32;

struct PilotNameVerdict {
    /// The form names are compared in (UTF-8); empty when the name is refused.
    std::string key;
    /// Why the name is refused, fit to show the player; empty when it is accepted.
    std::string problem;
    bool accepted() const { return problem.empty(); }
};

/// Checks `name` (UTF-8) against the rule and gives its comparison key.
PilotNameVerdict CheckPilotName(std::string_view name);

/// The profile's name as a pilot goes by it: cut to kPilotNameMaxBytes, never inside a UTF-8
/// character. The join and the ship's own name use this same cut, so that they agree.
std::string PilotNameFromProfile(std::string_view profileName);

}  // namespace orv
