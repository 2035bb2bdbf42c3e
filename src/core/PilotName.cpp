/*
 * Turns a UTF-8 name into a verdict that holds either a reason for refusal or a folded key to
 * compare by. CheckPilotName tests the byte length first, then passes each code point to
 * RefusedCharacter, and only then folds the text and tidies its blanks. The first failing step
 * fills the problem and returns, so a key is set only at the very end. PilotNameFromProfile just
 * shortens a name and checks nothing, so its result can still be refused.
 */
#include "core/PilotName.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace orv {

namespace {

// Why one code point may not stand in a name; null when it may.
const char* RefusedCharacter(UChar32 c) {
    if (c == '<' || c == '>') return "a pilot name may not hold < or >";
    if (c == 0x20) return nullptr;
    // Tested before the category switch because some blank-looking characters count as letters or
    // symbols there: U+3164 is a letter and U+2800 a symbol, so both would pass.
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || c == 0x2800)
        return "a pilot name may not hold invisible characters";
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return "a pilot name may not hold control or invisible characters";
        case U_SPACE_SEPARATOR:
            return "a pilot name may hold only plain spaces as blanks";
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_UNASSIGNED:
            return "a pilot name may not hold unassigned or private characters";
        default:
            return nullptr;
    }
}

}  // namespace

PilotNameVerdict CheckPilotName(std::string_view name) {
    PilotNameVerdict v;
    if (name.size() > kPilotNameMaxBytes) {
        v.problem =
            "a pilot name may be at most " + std::to_string(kPilotNameMaxBytes) + " bytes long";
        return v;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    // No increment here: U8_NEXT moves i past the whole sequence and gives a negative c for
    // ill-formed bytes.
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            v.problem = "a pilot name must be UTF-8 text";
            return v;
        }
        // U+FFFD is valid UTF-8 and an ordinary symbol by category, so neither neighbouring test
        // catches it.
        if (c == 0xFFFD) {
            v.problem = "a pilot name may not hold the replacement character";
            return v;
        }
        if (const char* why = RefusedCharacter(c)) {
            v.problem = why;
            return v;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status) || !fold) {
        v.problem = "pilot names cannot be checked on this server";
        return v;
    }
    const icu::UnicodeString folded = fold->normalize(
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), length)), status);
    if (U_FAILURE(status)) {
        v.problem = "pilot names cannot be checked on this server";
        return v;
    }
    std::string utf8;
    folded.toUTF8String(utf8);
    // Blanks: none at either end, one inside for any run (compatibility forms fold to U+0020).
    std::string key;
    // Works on the folded text because folding can create blanks: U+00A8 becomes a space plus a
    // combining mark. Leading blanks and repeats are skipped, so "  Red   Fox " ends as "red fox".
    for (char ch : utf8) {
        if (ch == ' ' && (key.empty() || key.back() == ' ')) continue;
        key += ch;
    }
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key.empty()) {
        v.problem = "a pilot name is needed";
        return v;
    }
    v.key = std::move(key);
    return v;
}

std::string PilotNameFromProfile(std::string_view profileName) {
    if (profileName.size() <= kPilotNameMaxBytes) return std::string(profileName);
    // The byte at cut is the first one dropped; while it is a continuation byte, the cut moves
    // back. With 31 ASCII letters and then a two-byte letter, byte 32 is a continuation, so 31
    // bytes remain.
    std::size_t cut = kPilotNameMaxBytes;
    while (cut > 0 && (static_cast<unsigned char>(profileName[cut]) & 0xC0) == 0x80) --cut;
    return std::string(profileName.substr(0, cut));
}

}  // namespace orv
