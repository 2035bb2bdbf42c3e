/*
 * Measures UTF-8 text by stepping from one sequence to the next. Both public functions take the
 * same step, so they agree on what counts as one character.
 */
#include "core/FixedString.hpp"

namespace orv {

namespace {
// Length of the UTF-8 sequence starting at s[i], or 1 for a malformed or truncated one.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    if (lead >= 0xF0 && lead <= 0xF4)
        len = 4;
    else if (lead >= 0xE0)
        len = 3;
    else if (lead >= 0xC2 && lead <= 0xDF)
        len = 2;
    // Leads above 0xF4 took the three-byte branch, so they are turned back here.
    if (len == 1 || lead > 0xF4) return 1;
    if (i + len > s.size()) return 1;
    for (std::size_t k = 1; k < len; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    }
    return len;
}
}  // namespace

std::size_t Utf8PrefixBytes(std::string_view s, std::size_t maxChars) {
    std::size_t i = 0;
    for (std::size_t chars = 0; i < s.size() && chars < maxChars; ++chars) {
        i += SequenceLength(s, i);
    }
    // With maxChars 1, the bytes C3 A9 61 give 2: the whole two-byte character.
    return i;
}

std::size_t Utf8Length(std::string_view s) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++chars) i += SequenceLength(s, i);
    return chars;
}

}  // namespace orv
