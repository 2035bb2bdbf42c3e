/*
 * Checks how the data directory is chosen and how it is made ready for use. Choosing is tested as
 * a table of inputs against a fake environment, so the variables of the machine running the tests
 * play no part. Making it ready is tested on real directories under a temporary one, because
 * permission bits and captured log entries are what count there.
 */
#include "platform/store/DataDirectory.hpp"

#include <sys/stat.h>

#include <map>

#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "core/Log.hpp"

namespace orv {
namespace {

// The returned lookup owns its map, so it stays valid after the caller's table row is gone. An
// absent name gives nullopt while an empty value gives an empty string, and the "empty xdg" case
// depends on that difference.
EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(DataDirectory, ResolvesOverrideThenEnvironmentThenXdgThenHome) {
    // Relative inputs are expected to come back absolute and normalised against this directory:
    // "saves/../p" becomes cwd + "/p".
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* what;
        std::string override;
        std::map<std::string, std::string> env;
        std::string expected;
    };
    // Each row adds or changes one source to show which one wins. An absolute option comes back as
    // given, trailing slash included, and an empty HOME with nothing else set yields an empty
    // path.
    const Case cases[] = {
        {"home only", "", {{"HOME", "/home/ann"}}, "/home/ann/.local/share/orvane"},
        {"xdg", "", {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/x"}}, "/data/x/orvane"},
        {"empty xdg",
         "",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}},
         "/home/ann/.local/share/orvane"},
        {"relative xdg is ignored",
         "",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "rel"}},
         "/home/ann/.local/share/orvane"},
        {"environment override",
         "",
         {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/x"}, {"ORVANE_DATA_DIR", "/srv/orv"}},
         "/srv/orv"},
        {"option beats environment",
         "/opt/game/",
         {{"XDG_DATA_HOME", "/data/x"}, {"ORVANE_DATA_DIR", "/srv/orv"}},
         "/opt/game/"},
        {"relative option", "saves/../p", {{"HOME", "/home/ann"}}, cwd + "/p"},
        {"relative environment override", "", {{"ORVANE_DATA_DIR", "d"}}, cwd + "/d"},
        {"nothing", "", {{"HOME", ""}}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataDirectory::Resolve(c.override, FakeEnv(c.env)).string(), c.expected)
            << c.what;
    }
}

TEST(DataDirectory, EnsureCreatesAPrivateDirectoryAndLeavesAnExistingOneAlone) {
    test::TempDir tmp;
    Log log;
    auto capture = std::make_shared<CaptureLogSink>();
    log.AddSink(capture);

    // With no mask in force, the 0700 below can only come from Ensure itself. The mask belongs to
    // the whole process, so it is put back before an assertion can leave the test early.
    const mode_t oldMask = ::umask(0);  // even with a permissive umask
    const auto nested = tmp / "a" / "b" / "orvane";
    const bool made = DataDirectory::Ensure(nested, log);
    ::umask(oldMask);
    ASSERT_TRUE(made) << capture->Text();
    EXPECT_EQ(test::FileMode(nested), 0700);

    std::filesystem::create_directory(tmp / "shared");
    ::chmod((tmp / "shared").c_str(), 0750);
    EXPECT_TRUE(DataDirectory::Ensure(tmp / "shared", log));
    EXPECT_EQ(test::FileMode(tmp / "shared"), 0750);

    test::WriteBytes(tmp / "plain", "x");
    EXPECT_FALSE(DataDirectory::Ensure(tmp / "plain", log));
    EXPECT_FALSE(DataDirectory::Ensure({}, log));
    // The count spans all four Ensure calls and matches the two refusals, a plain file and an
    // empty path. An extra captured entry from a successful call would break it.
    EXPECT_EQ(capture->entries().size(), 2u) << capture->Text();
}

}  // namespace
}  // namespace orv
