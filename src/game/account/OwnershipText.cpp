/*
 * Reads and edits the ownership text by cutting it at "*" into entries and at "-" into parts.
 * LookUpOwnership searches by the type and level written in the entries, while MarkOwned goes
 * straight to the place OwnershipPosition computes. MarkOwned rebuilds the text with Join, which
 * exactly undoes SplitKeepingEmpty, so the other entries keep their content and position.
 */
#include "game/account/OwnershipText.hpp"

#include <charconv>
#include <limits>

#include "core/ShipVariant.hpp"

namespace orv {

// Gives one piece more than there are separators, so even an empty text yields one empty piece.
std::vector<std::string> SplitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

std::string Join(const std::vector<std::string>& pieces, char separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += separator;
        out += pieces[i];
    }
    return out;
}

std::optional<int> ParseWholeNumber(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    // from_chars accepts a minus but no plus, so the plus is stripped here. The second test keeps
    // "+-5" from passing as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The wider type makes overflow visible: 3000000000 parses but fails here, and a number too
    // long even for long long already failed in from_chars.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

OwnershipLookup LookUpOwnership(std::string_view text, int theLVL, int theType) {
    OwnershipLookup result;
    for (const std::string& piece : SplitKeepingEmpty(text, '*')) {
        if (piece.empty()) continue;
        const std::vector<std::string> parts = SplitKeepingEmpty(piece, '-');
        // A negative number does not get past this test, because its minus is also the separator:
        // "0--1-1" gives four parts.
        if (parts.size() != 3) continue;
        const std::optional<int> type = ParseWholeNumber(parts[0]);
        const std::optional<int> level = ParseWholeNumber(parts[1]);
        const std::optional<int> owned = ParseWholeNumber(parts[2]);
        if (!type || !level || !owned) {
            result.outcome = OwnershipLookup::Outcome::Unreadable;
            result.badPiece = piece;
            return result;
        }
        if (*type == theType && *level == theLVL) {
            // The scan goes on after a match, so a later match overwrites `owned`. An unreadable
            // piece further on still changes the outcome, with `owned` and `matchLines` kept from
            // before.
            result.outcome = OwnershipLookup::Outcome::Found;
            result.owned = *owned;
            result.matchLines.push_back("type " + std::to_string(*type) + "-lvl " +
                                        std::to_string(*level) + "-buy " + std::to_string(*owned));
        }
    }
    return result;
}

int OwnershipPosition(int type, int level) {
    if (type < 0 || type >= kShipTypeCount) return 0;
    // In the default text, type 1 at level 40 is entry 8, which is 1 * 6 + 2.
    for (std::size_t k = 0; k < kShipLevels.size(); ++k)
        if (static_cast<float>(level) == kShipLevels[k])
            return type * static_cast<int>(kShipLevels.size()) + static_cast<int>(k);
    return 0;
}

std::optional<std::string> MarkOwned(std::string_view text, int type, int level,
                                     std::string& problem) {
    std::vector<std::string> pieces = SplitKeepingEmpty(text, '*');
    const int position = OwnershipPosition(type, level);
    const auto at = static_cast<std::size_t>(position);
    // An empty text still has one empty piece, so position 0 passes this test and is refused by
    // the parts test below.
    if (at >= pieces.size()) {
        problem = "the ownership text has no entry at position " + std::to_string(position);
        return std::nullopt;
    }
    std::vector<std::string> parts = SplitKeepingEmpty(pieces[at], '-');
    if (parts.size() < 3) {
        problem = "the entry \"" + pieces[at] + "\" at position " + std::to_string(position) +
                  " has fewer than three parts";
        return std::nullopt;
    }
    parts[2] = "1";
    pieces[at] = Join(parts, '-');
    return Join(pieces, '*');
}

}  // namespace orv
