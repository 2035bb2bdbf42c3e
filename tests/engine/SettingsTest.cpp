/*
 * Checks that settings text and files are read into key and value pairs with a message for each
 * bad line, that typed reads fall back to the caller's default, and that CheckSetting either
 * accepts a value or says what is wrong with it. The last test ties the rules to the code: it
 * scans the sources for the keys they read and looks each one up, so a new setting needs its rule
 * in the same change.
 */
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
    // The comment on the first line counts too, so the reported number matches what an editor
    // shows.
    EXPECT_NE(problems[0].find("line 4"), std::string::npos);
    // The spaces around the equals sign and at the end of the line are not part of the value.
    EXPECT_EQ(s.Get("BackendBaseUrl"), "https://play.example");
    // This line ended in a carriage return and a newline, and still has to read as a number.
    EXPECT_EQ(s.GetDouble("FixedStepHz", 50), 60);
    EXPECT_TRUE(s.GetBool("Fullscreen", false));
    EXPECT_EQ(s.GetInt("Missing", 3), 3);
    s.Set("FixedStepHz", "fast");
    EXPECT_EQ(s.GetDouble("FixedStepHz", 50), 50);  // malformed falls back
}

}  // namespace
}  // namespace orv

#include "engine/SettingRules.hpp"

namespace orv {
namespace {

TEST(SettingRules, AcceptWhatTheGameReadsAndNameEveryOtherValue) {
    struct Case {
        const char* key;
        const char* value;
        const char* problem;  ///< nullptr: accepted
    };
    // Several rows sit just past a limit: 18446744073709551615 is the largest unsigned 64-bit
    // number and the next one is refused. The keys are case-sensitive, so a wrong capital counts
    // as unknown and only brings a suggestion.
    const Case cases[] = {
        {"FixedStepHz", "50", nullptr},
        {"FixedStepHz", "62.5", nullptr},
        {"FixedStepHz", "fifty", "FixedStepHz: \"fifty\" is not a number from 1 to 1000"},
        {"FixedStepHz", "0", "is not a number from 1 to 1000"},
        {"FixedStepHz", "inf", "is not a number"},
        {"FixedStepHz", "nan", "is not a number"},
        {"SessionPort", "7777", nullptr},
        {"SessionPort", "abc", "SessionPort: \"abc\" is not a whole number from 1 to 65535"},
        {"SessionPort", "70000", "is not a whole number from 1 to 65535"},
        {"SessionPort", "-1", "is not a whole number"},
        {"SessionMaxPlayers", "0", "is not a whole number from 1 to 255"},
        {"RandomSeed", "18446744073709551615", nullptr},
        {"RandomSeed", "18446744073709551616", "is not a whole number"},
        {"SessionMode", "dedicated", nullptr},
        {"SessionMode", "server", "SessionMode: \"server\" is not one of auto,host,join,dedicated"},
        {"VSync", "on", nullptr},
        {"VSync", "maybe", "VSync: \"maybe\" is not true or false"},
        {"BackendBaseUrl", "https://play.example:8443/api", nullptr},
        {"BackendBaseUrl", "notaurl", "is not an http:// or https:// URL"},
        {"BackendBaseUrl", "ftp://x", "is not an http:// or https:// URL"},
        {"BackendBaseUrl", "http://", "has no host"},
        {"BackendBaseUrl", "http://user@evil", "has no host"},
        {"SessionAddress", "", "SessionAddress must not be empty"},
        {"UiFont", "", nullptr},
        {"FixedStepHZ", "50", "unknown setting \"FixedStepHZ\" (did you mean FixedStepHz?)"},
        {"sessionport", "1", "(did you mean SessionPort?)"},
        {"Colour", "red", "unknown setting \"Colour\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        const auto problem = CheckSetting(c.key, c.value);
        if (!c.problem) {
            // The text after << is evaluated only if the check fails, which is when problem holds
            // a value to dereference.
            EXPECT_FALSE(problem.has_value()) << *problem;
        } else {
            // Has to be an ASSERT, because the next line dereferences problem.
            ASSERT_TRUE(problem.has_value());
            EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        }
    }
    // The table looks for a part of the message, so it cannot show that a suggestion is absent;
    // that takes this separate check.
    EXPECT_EQ(CheckSetting("Colour", "red")->find("did you mean"), std::string::npos);
}

TEST(Settings, AFileThatMustExistIsMissingOrADirectory) {
    Settings s;
    EXPECT_TRUE(s.LoadFile("/nonexistent/orvane.conf").empty());  // optional: fine
    const auto missing = s.LoadFile("/nonexistent/orvane.conf", true);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0], "/nonexistent/orvane.conf: no such file");
    // Needs /tmp to exist as a directory, as it does on Unix-like systems.
    const auto directory = s.LoadFile("/tmp", true);
    ASSERT_EQ(directory.size(), 1u);
    EXPECT_EQ(directory[0], "/tmp: is a directory, not a file");
    EXPECT_EQ(s.LoadFile("/tmp").size(), 1u);  // a directory is never a settings file
}

}  // namespace
}  // namespace orv

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace orv {
namespace {

// A setting the game reads but the rules do not know would stop the game at start ("unknown
// setting"): every key read through a Settings in the sources must have its rule.
TEST(SettingRules, KnowEveryKeyTheSourcesRead) {
    std::set<std::string> keys;
    // The cast matters: isalnum has undefined behaviour for a negative char, which a non-ASCII
    // byte in a source file can be.
    auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(std::string(ORVANE_SOURCE_DIR) + "/src")) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".hpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        // The scan finds reads by their spelling. When a Settings is read through a variable of
        // another name, add that prefix here, or its keys go unchecked.
        for (const char* settings : {"s.", "settings().", "settings.", "settings_."}) {
            for (const char* read :
                 {"Get(\"", "GetInt(\"", "GetDouble(\"", "GetBool(\"", "Has(\""}) {
                const std::string needle = std::string(settings) + read;
                for (auto at = source.find(needle); at != std::string::npos;
                     at = source.find(needle, at + 1)) {
                    // Also stops double matches: in settings.Get(" the needle s.Get(" fits at the
                    // last s, but the g before it rejects it, and the longer prefix finds the key.
                    if (at > 0 && isName(source[at - 1])) continue;  // "ss." is not "s."
                    const auto from = at + needle.size();
                    // Takes the text from behind the opening quote to the next quote, so
                    // s.Get("VSync") gives VSync.
                    keys.insert(source.substr(from, source.find('"', from) - from));
                }
            }
        }
    }
    // Without a lower bound, a scan that matched nothing would leave the loop below with no key to
    // check, and the test would pass.
    EXPECT_GT(keys.size(), 15u);  // the scan found the game's settings
    for (const std::string& key : keys) EXPECT_NE(FindSettingRule(key), nullptr) << key;
}

}  // namespace
}  // namespace orv
