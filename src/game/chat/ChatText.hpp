#pragma once
// How a chat line from another peer is made safe to show in a ship's log. Every ship's log is
// one rich text, so a line's markup reaches the lines after it: an unclosed colour tag would
// colour (or hide) every later line, a stray closing tag would end the colour of the text
// around it, and a line break would start a log line of the player's own that reads as one of
// the game's ("Ann has been destroyed by Bo").
#include <string>
#include <string_view>

namespace orv {

/// The line as it may be shown: colour tags are kept only in matched pairs with an opaque
/// value (a colour name or #RRGGBB), every other tag the log would read as markup is removed,
/// a tag fragment left at the end by the 64-character cut is dropped, every line break (CR,
/// LF, CR LF, NEL, the Unicode line and paragraph separators) and control character becomes a
/// blank, invisible format characters (zero-width ones, bidirectional controls) are removed,
/// and runs of blanks are one blank, none at either end.
std::string SafeChatLine(std::string_view received);

/// A line from `sender`, which begins with `sender` + " : ", as the log shows it: the sender's
/// name, then what it said in the safe form above, in quotes, on one line.
std::string QuotedChatLine(std::string_view sender, std::string_view received);

}  // namespace orv
