/*
 * Parses tagged strings with ParseRichText and checks the runs that come back, each a piece of
 * text without its tags plus one colour. The second argument colours whatever lies outside a
 * colour tag, so white in the results means that no tag applied.
 */
#include <gtest/gtest.h>

#include "platform/desktop/RichText.hpp"

namespace orv {
namespace {

const Vec4 kWhite{1.0f};
const Vec4 kRed{1.0f, 0.0f, 0.0f, 1.0f};

TEST(RichText, ColourTagsBecomeRunsOfColour) {
    auto runs = ParseRichText("Ann <color=red>Take 12</color> damage", kWhite);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].text, "Ann ");
    EXPECT_EQ(runs[0].color, kWhite);
    EXPECT_EQ(runs[1].text, "Take 12");
    EXPECT_EQ(runs[1].color, kRed);
    EXPECT_EQ(runs[2].text, " damage");
    EXPECT_EQ(runs[2].color, kWhite);
}

TEST(RichText, HexNestedAndUnknownTags) {
    struct Case {
        const char* text;
        std::string plain;
        Vec4 firstColour;
    };
    // Hex colours take two digits per channel with an optional fourth pair for alpha, so 80 is 128
    // and gives 128/255. A colour that can't be read leaves its opening tag in the text, yet the
    // closing tag is still dropped.
    const Case cases[] = {
        {"<color=#00FF00>ok</color>", "ok", {0, 1, 0, 1}},
        {"<color=#0000FF80>half</color>", "half", {0, 0, 1, 128.0f / 255.0f}},
        {"<color=\"yellow\">y</color>", "y", {1, 1, 0, 1}},
        {"<b>bold</b> <size=40>big</size>", "bold big", kWhite},
        {"a < b and <color=nonsense>x</color>", "a < b and <color=nonsense>x", kWhite},
        {"</color>stray close", "stray close", kWhite},
        {"unclosed <color=red", "unclosed <color=red", kWhite},
    };
    for (const Case& c : cases) {
        auto runs = ParseRichText(c.text, kWhite);
        std::string plain;
        for (const auto& r : runs) plain += r.text;
        EXPECT_EQ(plain, c.plain) << c.text;
        ASSERT_FALSE(runs.empty()) << c.text;
        EXPECT_EQ(runs[0].color, c.firstColour) << c.text;
    }
    // Closing a tag returns to the enclosing colour: blue falls back to red, then red to white.
    auto nested = ParseRichText("<color=red>r<color=blue>b</color>r</color>w", kWhite);
    ASSERT_EQ(nested.size(), 4u);
    EXPECT_EQ(nested[1].color, Vec4(0, 0, 1, 1));
    EXPECT_EQ(nested[2].color, kRed);
    EXPECT_EQ(nested[3].color, kWhite);
}

}  // namespace
}  // namespace orv
