/*
 * Checks how chat and log text is coloured: markup is parsed into runs of one colour each, tag
 * colours are lightened until they can be read on dark panels, and older log lines fade. The
 * parser tests compare both the joined plain text and the colour of single runs, so a tag that is
 * dropped and a tag that is kept as text can be told apart. The contrast test takes each colour
 * through ParseColorValue and then ReadableOnDark.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/ColourPalette.hpp"
#include "platform/desktop/RichText.hpp"
#include "platform/desktop/UiText.hpp"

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
    // A known tag vanishes from the text, but an opening tag with an unknown colour stays as
    // written while its closing tag still goes. Eight hex digits carry alpha: 80 is 128, so
    // 128/255.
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
    auto nested = ParseRichText("<color=red>r<color=blue>b</color>r</color>w", kWhite);
    // The runs are "r", "b", "r" and "w": closing blue goes back to the enclosing red, not to the
    // base white.
    ASSERT_EQ(nested.size(), 4u);
    EXPECT_EQ(nested[1].color, Vec4(0, 0, 1, 1));
    EXPECT_EQ(nested[2].color, kRed);
    EXPECT_EQ(nested[3].color, kWhite);
}

TEST(RichText, EveryColourTheLogsUseReadsOnTheDarkBackgroundAndKeepsItsMeaning) {
    // The menus' panels; the night sky behind the HUD is darker still.
    const Vec4 panel{0.04f, 0.06f, 0.12f, 1.0f};
    const Vec4 black{0.0f, 0.0f, 0.0f, 1.0f};
    // "Data Saved" and the backend's lines are blue, chat green, damage red, arrivals sky blue,
    // coins gold, server notices amber.
    for (const char* tag : {"blue", "green", "red", "#87CEEB", "#FFD700", "#FFD27F", "white"}) {
        Vec4 c;
        ASSERT_TRUE(ParseColorValue(tag, c)) << tag;
        const Vec4 drawn = ReadableOnDark(c);
        EXPECT_GE(ContrastRatio(drawn, panel), 4.5f) << tag;
        EXPECT_GE(ContrastRatio(drawn, black), 4.5f) << tag;
        EXPECT_EQ(MeaningOf(drawn), MeaningOf(c)) << tag;
        EXPECT_EQ(drawn.a, c.a) << tag;
        // A colour that already meets 4.5 must come back untouched.
        if (ContrastRatio(c, panel) >= 4.5f) {
            EXPECT_EQ(drawn, c) << tag << " was readable already";
        }
    }
    Vec4 blue;
    ASSERT_TRUE(ParseColorValue("blue", blue));
    EXPECT_LT(ContrastRatio(blue, panel), 3.0f) << "the tag itself is too dark to read";
}

TEST(UiText, ALogsOlderLinesFadeAndTheNewestHalfIsFull) {
    struct Case {
        std::size_t index, shown, max;
        float alpha;
    };
    for (const Case c : {Case{7, 8, 8, 1.0f}, Case{4, 8, 8, 1.0f}, Case{3, 8, 8, 1.0f - 0.65f / 4},
                         Case{0, 8, 8, 0.35f}, Case{0, 1, 8, 1.0f}, Case{0, 4, 8, 1.0f},
                         Case{0, 5, 8, 1.0f - 0.65f / 4}}) {
        EXPECT_NEAR(LogLineAlpha(c.index, c.shown, c.max), c.alpha, 1e-5f)
            << c.index << " of " << c.shown;
    }
}

}  // namespace
}  // namespace orv
