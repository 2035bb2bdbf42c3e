#include "game/chat/ChatText.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace orv {

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// Colours a line may use: opaque, and names every rich-text renderer knows.
bool IsOpaqueColour(std::string_view value) {
    // One pair of equal quotes is taken off, so "red" in quotes is judged like the bare name.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    // Exactly six digits are accepted: a value with two more for alpha, such as #FF000000, has
    // length 9 and is refused, so text cannot be made invisible that way.
    if (value.size() == 7 && value.front() == '#') {
        return std::all_of(value.begin() + 1, value.end(),
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    }
    static constexpr std::array<std::string_view, 16> kNames = {
        "aqua",   "blue",   "cyan", "green", "grey",   "gray",   "lime",  "magenta",
        "orange", "purple", "red",  "white", "yellow", "silver", "brown", "lightblue"};
    return std::any_of(kNames.begin(), kNames.end(),
                       [&](std::string_view n) { return EqualsIgnoreCase(value, n); });
}

// NotATag stays in the line as ordinary text; BadColourOpen and Other are removed; the two
// remaining colour kinds are subject to pairing.
enum class TagKind { NotATag, ColourOpen, BadColourOpen, ColourClose, Other };

// Everything a renderer could take for markup counts as a tag here, so that nothing the log
// would read as a tag slips through as "plain text".
TagKind Classify(std::string_view body) {
    if (StartsWithIgnoreCase(body, "color="))
        return IsOpaqueColour(body.substr(6)) ? TagKind::ColourOpen : TagKind::BadColourOpen;
    if (EqualsIgnoreCase(body, "/color")) return TagKind::ColourClose;
    std::string_view name = body;
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    // The name ends at the first '=' or blank, so "size=40" is compared as "size". Without either,
    // find_first_of gives npos and substr keeps the whole name.
    const std::size_t end = name.find_first_of("= ");
    name = name.substr(0, end);
    static constexpr std::array<std::string_view, 14> kMarkup = {
        "b",     "i",    "u",    "s",     "size",    "material", "quad",
        "color", "font", "mark", "alpha", "noparse", "sprite",   "voffset"};
    if (std::any_of(kMarkup.begin(), kMarkup.end(),
                    [&](std::string_view m) { return EqualsIgnoreCase(name, m); }))
        return TagKind::Other;
    return TagKind::NotATag;
}

// The length of the UTF-8 character at the start of `s` when it is a line break the log could
// take for one (`breaks`: NEL, U+2028, U+2029) or an invisible format character (not
// `breaks`: zero-width ones, bidirectional controls, the byte-order mark); else 0.
std::size_t SpecialLength(std::string_view s, bool breaks) {
    const auto byte = [&](std::size_t k) {
        return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u;
    };
    if (breaks) {
        if (byte(0) == 0xC2 && byte(1) == 0x85) return 2;
        if (byte(0) == 0xE2 && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9)) return 3;
        return 0;
    }
    if (byte(0) == 0xC2 && byte(1) == 0xAD) return 2;  // soft hyphen
    if (byte(0) == 0xE2 && byte(1) == 0x80 &&
        ((byte(2) >= 0x8B && byte(2) <= 0x8F) || (byte(2) >= 0xAA && byte(2) <= 0xAE)))
        return 3;  // zero-width space, joiners, marks; embeddings and overrides
    if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) >= 0xA0 && byte(2) <= 0xAF)
        return 3;  // word joiner, invisible operators, isolates
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 3;  // byte-order mark
    return 0;
}

// A "<..." with no ">" at the very end, left by the cut of a colour tag.
std::size_t CutTagStart(std::string_view s) {
    const std::size_t open = s.rfind('<');
    if (open == std::string_view::npos || s.find('>', open) != std::string_view::npos)
        return std::string_view::npos;
    const std::string_view tail = s.substr(open);
    for (std::string_view tag : {std::string_view("</color>"), std::string_view("<color=")}) {
        // The tail may be shorter than the tag: "</col" equals the first five characters of
        // "</color>". A lone '<' is too short to judge and stays as text.
        if (tail.size() >= 2 && tail.size() <= tag.size() &&
            EqualsIgnoreCase(tail, tag.substr(0, tail.size())))
            return open;
        // The tail may also run past the tag's fixed part, as "<color=#87C" does.
        if (StartsWithIgnoreCase(tail, tag)) return open;
    }
    return std::string_view::npos;
}

}  // namespace

std::string SafeChatLine(std::string_view received) {
    if (const std::size_t cut = CutTagStart(received); cut != std::string_view::npos)
        received = received.substr(0, cut);

    // Pieces of the output; an opening colour tag stays pending until its close is seen.
    struct Piece {
        std::string text;
        bool openTag = false;
        bool keep = true;
    };
    std::vector<Piece> pieces;
    std::vector<std::size_t> open;  // indexes of unmatched opening tags
    std::string plain;
    auto flushPlain = [&] {
        if (!plain.empty()) pieces.push_back({std::move(plain)});
        plain.clear();
    };

    std::size_t i = 0;
    while (i < received.size()) {
        const char c = received[i];
        if (c == '<') {
            const std::size_t close = received.find('>', i + 1);
            if (close != std::string_view::npos) {
                const std::string_view tag = received.substr(i, close - i + 1);
                const TagKind kind = Classify(tag.substr(1, tag.size() - 2));
                if (kind != TagKind::NotATag) {
                    flushPlain();
                    if (kind == TagKind::ColourOpen) {
                        open.push_back(pieces.size());
                        pieces.push_back({std::string(tag), true, true});
                    } else if (kind == TagKind::ColourClose && !open.empty()) {
                        open.pop_back();
                        pieces.push_back({std::string(tag)});
                    }
                    i = close + 1;
                    continue;
                }
            }
        }
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            plain += ' ';  // a line break or another control character
            ++i;
            continue;
        }
        if (const std::size_t n = SpecialLength(received.substr(i), true); n > 0) {
            plain += ' ';
            i += n;
            continue;
        }
        if (const std::size_t n = SpecialLength(received.substr(i), false); n > 0) {
            i += n;
            continue;
        }
        plain += c;
        ++i;
    }
    flushPlain();
    for (std::size_t index : open) pieces[index].keep = false;

    std::string joined;
    for (const Piece& p : pieces) {
        if (p.keep) joined += p.text;
    }
    std::string out;
    for (char ch : joined) {
        if (ch == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += ch;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string QuotedChatLine(std::string_view sender, std::string_view received) {
    const std::string prefix = std::string(sender) + " : ";
    if (received.substr(0, prefix.size()) == prefix) received.remove_prefix(prefix.size());
    return prefix + "\"" + SafeChatLine(received) + "\"";
}

}  // namespace orv
