/*
 * Pins down how FixedString cuts text to a number of UTF-8 characters and how the result compares
 * with other strings. The cases go from plain ASCII through longer sequences at the cut to
 * malformed bytes, checking the length and prefix helpers along the way. The limit counts
 * characters, so the size in bytes may exceed it.
 */
#include "core/FixedString.hpp"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(FixedString, KeepsTheFirstNCharactersOfAsciiText) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string forty(40, 'x');
    for (const Case& c :
         {Case{"", ""}, Case{"Ann", "Ann"}, Case{std::string(32, 'a'), std::string(32, 'a')},
          Case{forty, std::string(32, 'x')}}) {
        FixedString32 s = c.in;
        EXPECT_EQ(s.str(), c.out) << "input of " << c.in.size() << " characters";
    }
}

TEST(FixedString, CountsCharactersNotBytesAndNeverSplitsASequence) {
    // 31 ASCII letters, then a 2-byte, a 3-byte and a 4-byte character.
    const std::string text = std::string(31, 'a') +
                             "\xC3\xA9"
                             "\xE2\x82\xAC"
                             "\xF0\x9F\x9A\x80";
    FixedString32 s = text;
    // The 2-byte character is the 32nd, which makes 33 bytes; the two after it are dropped whole.
    EXPECT_EQ(s.str(), std::string(31, 'a') + "\xC3\xA9");
    EXPECT_EQ(Utf8Length(s.str()), 32u);

    // Two characters of four bytes each fit a limit of 2, hence 8 bytes.
    FixedString<2> rockets = "\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80";
    EXPECT_EQ(rockets.size(), 8u);
}

TEST(FixedString, EachSequenceIsOneCharacterAtTheCut) {
    // One character of each length right at the 32nd place: kept whole, the rest dropped.
    const struct {
        const char* name;
        std::string character;
    } cases[] = {{"1-byte", "x"},
                 {"2-byte", "\xC3\xA9"},
                 {"3-byte", "\xE2\x82\xAC"},
                 {"4-byte", "\xF0\x9F\x9A\x80"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kept = std::string(31, 'a') + c.character;
        // The "b" is the 33rd character, the first to be dropped.
        FixedString32 s = kept + "b" + c.character;
        EXPECT_EQ(s.str(), kept);
        EXPECT_EQ(Utf8Length(c.character + c.character + c.character), 3u);
        EXPECT_EQ(Utf8PrefixBytes(c.character + c.character, 1), c.character.size());
    }
}

TEST(FixedString, TreatsMalformedBytesAsSingleCharacters) {
    // A lead byte without its continuation, and a stray continuation byte.
    FixedString<3> s = std::string(
        "\xE2"
        "a"
        "\x80"
        "bc");
    // E2, "a" and 80 count as one character each, which uses up the limit of 3. The literals are
    // split because "\xE2a" would take the "a" as a further hex digit.
    EXPECT_EQ(s.str(), std::string("\xE2"
                                   "a"
                                   "\x80"));
    // F0 announces four bytes but only two are there, so F0 and 9F count singly and the cut falls
    // between them.
    FixedString<2> truncatedAtEnd = std::string("a\xF0\x9F");
    EXPECT_EQ(truncatedAtEnd.str(), std::string("a\xF0"));
}

TEST(FixedString, ComparesWithLiteralsStdStringsAndViews) {
    const FixedString32 name("Ann");
    const std::string same = "Ann";
    EXPECT_TRUE(name == "Ann");
    EXPECT_TRUE(name == same);
    EXPECT_TRUE(name == std::string_view("Ann"));
    EXPECT_TRUE("Ann" == name);
    EXPECT_FALSE(name == "Bo");
    EXPECT_TRUE(name == FixedString32("Ann"));
}

}  // namespace
}  // namespace orv
