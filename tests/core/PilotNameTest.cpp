#include "core/PilotName.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

TEST(PilotName, NamesThatReadTheSameHaveOneKey) {
    struct Case {
        const char* a;
        const char* b;
    };
    const Case same[] = {
        {"victim", "Victim"},
        {"victim", "VICTIM"},
        {"victim", "\xEF\xBC\xB6ictim"},  // fullwidth V
        {"Stra\xC3\x9F"
         "e",
         "STRASSE"},                      // sharp s folds to ss
        {"Caf\xC3\xA9", "Cafe\xCC\x81"},  // precomposed and combining acute
        {"\xEF\xAC\x81re", "FIRE"},       // the fi ligature
        {"Ann  Lee", "ann lee"},          // a run of blanks is one
        {"\xE2\x84\xAB", "\xC3\xA5"},     // the angstrom sign and a-ring
    };
    for (const Case& c : same) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const PilotNameVerdict a = CheckPilotName(c.a), b = CheckPilotName(c.b);
        ASSERT_TRUE(a.accepted()) << a.problem;
        ASSERT_TRUE(b.accepted()) << b.problem;
        EXPECT_EQ(a.key, b.key);
    }
    EXPECT_NE(CheckPilotName("Ann").key, CheckPilotName("Anne").key);
    EXPECT_NE(CheckPilotName("Bot 1").key, CheckPilotName("Bot 2").key);
}

TEST(PilotName, InvisibleControlAndMarkupCharactersAreRefused) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"Ann", true},
        {"Guest4821", true},
        {"\xD0\x90\xD0\xBD\xD1\x8F", true},  // Cyrillic letters
        {"\xE5\xAE\x87\xE5\xAE\x99", true},  // CJK
        {"Vic\xE2\x80\x8Btim", false},       // zero-width space
        {"Vic\xE2\x80\x8Dtim", false},       // zero-width joiner
        {"Vic\xC2\xADtim", false},           // soft hyphen
        {"\xEF\xBB\xBFVictim", false},       // byte-order mark
        {"\xE2\x80\xAE"
         "mitciV",
         false},                        // right-to-left override
        {"Vic\xE2\x81\xA6tim", false},  // left-to-right isolate
        {"Vic\xE2\x80\xA8tim", false},  // line separator
        {"Vic\xC2\x85tim", false},      // next line (C1 control)
        {"Vic\ttim", false},
        {"Vic\r\ntim", false},
        {std::string("Vic\0tim", 7), false},
        {"Vic\xC2\xA0tim", false},      // no-break space
        {"Vic\xE3\x80\x80tim", false},  // ideographic space
        {"\xE3\x85\xA4", false},        // Hangul filler
        {"\xE2\xA0\x80", false},        // Braille blank
        {"Vic\xEF\xB8\x8Ftim", false},  // variation selector
        {"Vic\xEE\x80\x80tim", false},  // private use
        {"<color=red>Ann", false},
        {"Ann>", false},
        {"Vic\xFFtim", false},          // not UTF-8
        {"Vic\xED\xA0\x80tim", false},  // an encoded surrogate
        {"", false},
        {"   ", false},
        {std::string(32, 'a'), true},   // last length that passes
        {std::string(33, 'a'), false},  // first that fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PilotNameVerdict v = CheckPilotName(c.name);
        EXPECT_EQ(v.accepted(), c.accepted) << v.problem;
        EXPECT_EQ(v.key.empty(), !c.accepted);
        EXPECT_EQ(v.problem.empty(), c.accepted);
    }
}

TEST(PilotName, AProfileNameIsCutAtACharacterBoundary) {
    EXPECT_EQ(PilotNameFromProfile("Ann"), "Ann");
    EXPECT_EQ(PilotNameFromProfile(std::string(40, 'a')), std::string(32, 'a'));
    // 31 bytes, then a two-byte letter that would end past the 32nd: it goes whole.
    const std::string name = std::string(31, 'a') + "\xC3\xA9";
    EXPECT_EQ(PilotNameFromProfile(name), std::string(31, 'a'));
    EXPECT_TRUE(
        CheckPilotName(PilotNameFromProfile(std::string(31, 'a') + "\xC3\xA9xyz")).accepted());
}

}  // namespace
}  // namespace orv
