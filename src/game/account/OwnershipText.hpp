#pragma once
// The ship ownership text "AllShipBuyChecker": entries "type-level-owned", each followed by
// "*". Splitting keeps empty pieces, so a final "*" survives every rewrite. The entry of type
// t at level L stands at position 6·t + (index of L among the six levels).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

/// Owns ship type 0 at level 1 only; used whenever the profile holds no ownership text.
inline constexpr std::string_view kDefaultOwnership =
    "0-1-1*0-20-0*0-40-0*0-60-0*0-80-0*0-100-0*1-1-0*1-20-0*1-40-0*1-60-0*1-80-0*1-100-0*"
    "2-1-0*2-20-0*2-40-0*2-60-0*2-80-0*2-100-0*";

/// `text` split at `separator`, empty pieces kept ("a*" gives "a" and "").
std::vector<std::string> SplitKeepingEmpty(std::string_view text, char separator);
/// The pieces joined with `separator`.
std::string Join(const std::vector<std::string>& pieces, char separator);

/// A whole decimal 32-bit integer with an optional sign and surrounding spaces; nothing when
/// the text is anything else.
std::optional<int> ParseWholeNumber(std::string_view text);

/// What a lookup found for one variant.
struct OwnershipLookup {
    enum class Outcome {
        NoEntry,    ///< no entry names the variant
        Found,      ///< the last entry that names it decides
        Unreadable  ///< a three-part piece whose parts are not whole numbers
    };
    Outcome outcome = Outcome::NoEntry;
    int owned = 0;         ///< the owned flag of the deciding entry (1: owned)
    std::string badPiece;  ///< the piece that could not be read
    /// "type {0}-lvl {1}-buy {2}" for every matching entry, in text order.
    std::vector<std::string> matchLines;
};

/// Scans every entry of `text` for type `theType` at level `theLVL`: empty pieces and pieces
/// without exactly three parts are skipped; an unreadable piece ends the scan.
OwnershipLookup LookUpOwnership(std::string_view text, int theLVL, int theType);

/// Position of the variant's entry; 0 for a type other than 0-2 or a level outside the six.
int OwnershipPosition(int type, int level);

/// The text with the entry at the variant's position marked owned, or nothing (and `problem`
/// says why) when the text has no usable entry there: a text received at login may be short
/// or damaged, and a purchase must then neither read outside it nor take the coins.
std::optional<std::string> MarkOwned(std::string_view text, int type, int level,
                                     std::string& problem);

}  // namespace orv
