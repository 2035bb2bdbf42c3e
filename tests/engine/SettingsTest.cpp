#include "engine/Settings.hpp"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(Settings, ParsesKeyValueTextAndReportsBadLines) {
    Settings s;
    auto problems = s.LoadText(
        "# comment\n"
        "BackendBaseUrl = https://play.example  \n"
        "FixedStepHz=60\r\n"
        "no equals here\n"
        "Fullscreen = yes # trailing comment\n");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("line 4"), std::string::npos);
    EXPECT_EQ(s.Get("BackendBaseUrl"), "https://play.example");
    EXPECT_EQ(s.GetDouble("FixedStepHz", 50), 60);
    EXPECT_TRUE(s.GetBool("Fullscreen", false));
    EXPECT_EQ(s.GetInt("Missing", 3), 3);
    s.Set("FixedStepHz", "fast");
    EXPECT_EQ(s.GetDouble("FixedStepHz", 50), 50);  // malformed falls back
}

}  // namespace
}  // namespace orv
