#pragma once
// How a chat line from another peer is made safe to show in a ship's log. Every ship's log is
// one rich text, so a line's markup reaches the lines after it: an unclosed colour tag would
// colour (or hide) every later line, a stray closing tag would end the colour of the text
// around it, and line breaks would push the other lines out of view.
#include <string>
#include <string_view>

namespace orv {

/// The line as it may be shown: colour tags are kept only in matched pairs with an opaque
/// value (a colour name or #RRGGBB), every other tag the log would read as markup is removed,
/// a tag fragment left at the end by the 64-character cut is dropped, and after the first line
/// break every control character becomes a blank.
std::string SafeChatLine(std::string_view received);

}  // namespace orv
