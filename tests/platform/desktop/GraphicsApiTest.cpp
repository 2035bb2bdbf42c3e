// The GraphicsApi setting: its two names, the platform's default when absent, and the shader
// prelude each API compiles with.
#include <gtest/gtest.h>

#include <string>

#include "engine/SettingRules.hpp"
#include "engine/Settings.hpp"
#include "platform/desktop/DesktopOptions.hpp"
#include "platform/desktop/GraphicsApi.hpp"

namespace orv {
namespace {

TEST(GraphicsApiSetting, NamesTheApiTheWindowAsksFor) {
    struct Case {
        const char* value;  // null: not set
        GraphicsApi expected;
    };
    // The null row expects whatever DefaultGraphicsApi returns, so the table holds on each
    // platform; the #if below pins that default to a concrete API.
    for (const Case& c : {Case{"gl33", GraphicsApi::Gl33}, Case{"gles3", GraphicsApi::Gles3},
                          Case{nullptr, DefaultGraphicsApi()}}) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        Settings settings;
        if (c.value) settings.Set("GraphicsApi", c.value);
        EXPECT_EQ(DesktopOptions::FromSettings(settings).graphicsApi, c.expected);
        if (c.value) {
            EXPECT_EQ(GraphicsApiName(c.expected), c.value);
        }
    }
#if defined(__ANDROID__)
    EXPECT_EQ(DefaultGraphicsApi(), GraphicsApi::Gles3);
#else
    EXPECT_EQ(DefaultGraphicsApi(), GraphicsApi::Gl33);
#endif
    // Parsing is exact: an empty name, other letter case or a trailing space is refused, not
    // trimmed or folded.
    for (const char* bad : {"", "GL33", "gles2", "vulkan", "gl33 "})
        EXPECT_FALSE(ParseGraphicsApi(bad)) << '"' << bad << '"';
}

TEST(AntialiasingSetting, AbsentLeavesTheChoiceToTheWindowAndAChosenCountIsKept) {
    struct Case {
        const char* value;  // null: not set
        int expected;
    };
    // -1 stands for "not set" and comes only from an absent value here: a written "-1" is raised
    // to 0, as "17" is lowered to 16.
    for (const Case& c : {Case{nullptr, -1}, Case{"0", 0}, Case{"4", 4}, Case{"16", 16},
                          Case{"17", 16}, Case{"-1", 0}}) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        Settings settings;
        if (c.value) settings.Set("Antialiasing", c.value);
        EXPECT_EQ(DesktopOptions::FromSettings(settings).antialiasing, c.expected);
    }
}

TEST(GraphicsApiSetting, AnUnknownNameIsRefusedWhenSettingsAreChecked) {
    Settings settings;
    settings.Set("GraphicsApi", "vulkan");
    const std::vector<std::string> problems = CheckSettings(settings);
    // Fatal on a mismatch, because the next line reads problems[0].
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("GraphicsApi"), std::string::npos) << problems[0];
    settings.Set("GraphicsApi", "gles3");
    EXPECT_TRUE(CheckSettings(settings).empty());
}

TEST(GraphicsApiSetting, ShadersStartWithTheirApisVersion) {
    // rfind with position 0 matches only at the start, a prefix test; GLSL wants #version ahead of
    // all other code, on a line of its own.
    EXPECT_EQ(std::string(ShaderPrelude(GraphicsApi::Gl33)).rfind("#version 330 core\n", 0), 0u);
    const std::string es = ShaderPrelude(GraphicsApi::Gles3);
    EXPECT_EQ(es.rfind("#version 300 es\n", 0), 0u);
    // GLSL ES fragment shaders have no default float precision, so without this line their plain
    // float declarations would not compile.
    EXPECT_NE(es.find("precision highp float;"), std::string::npos);
}

}  // namespace
}  // namespace orv
