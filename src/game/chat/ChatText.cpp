/*
 * Rewrites a received chat line so that its markup and line breaks do not disturb the log around
 * it. SafeChatLine first drops a colour tag cut off at the end, then scans once from left to
 * right, collecting plain text and colour tags as pieces in order. Classify decides what each
 * "<...>" is, with IsOpaqueColour judging colour values. Opening tags that found no close are left
 * out when the pieces are joined.
 */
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
    // The fragment goes first, because the scan below treats a '<' without a '>' as plain text and
    // would copy it.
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
    bool brokeLine = false;
    // Called before a tag is handled, so that the text in front of it keeps its place among the
    // pieces. The clear is needed because a moved-from string has unspecified contents.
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
                        // Records the index the tag is about to get, so it must precede the
                        // push_back.
                        open.push_back(pieces.size());
                        pieces.push_back({std::string(tag), true, true});
                    } else if (kind == TagKind::ColourClose && !open.empty()) {
                        // A close pairs with the innermost opening still waiting. With none
                        // waiting this branch is not taken and the close is dropped.
                        open.pop_back();
                        pieces.push_back({std::string(tag)});
                    }
                    i = close + 1;
                    continue;
                }
            }
        }
        const auto u = static_cast<unsigned char>(c);
        // The comparison uses the unsigned value; where char is signed, the bytes of UTF-8 letters
        // would be negative and count as control characters.
        if (u < 0x20 || u == 0x7F) {
            // One line break is part of the game's own lines (the arrival announcement).
            if (c == '\r' && i + 1 < received.size() && received[i + 1] == '\n' && !brokeLine) {
                // The pair counts as the one permitted break and is consumed whole, or its '\n'
                // would be seen as a second one.
                plain += "\r\n";
                brokeLine = true;
                i += 2;
                continue;
            }
            if (c == '\n' && !brokeLine) {
                plain += '\n';
                brokeLine = true;
            } else {
                plain += ' ';
            }
            ++i;
            continue;
        }
        plain += c;
        ++i;
    }
    flushPlain();
    // In "<color=red>a<color=blue>b</color>" the close matches blue, so red's index is still here
    // and the result is "a<color=blue>b</color>".
    for (std::size_t index : open) pieces[index].keep = false;

    std::string out;
    for (const Piece& p : pieces) {
        if (p.keep) out += p.text;
    }
    return out;
}

}  // namespace orv
