// Two game windows on one X display, Ann hosting: Ann's weak ship is destroyed (by Bo's bot or
// a monster, whichever first), Ann's window
// shows the game-over panel and then the hangar while Bo fights on in the battle Ann's game
// still hosts, and Ann's bot presses "Enter battle" and flies in it again. Each moment is
// saved as a PNG (kept in ORVANE_TEST_OUTPUT when it is set).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

TEST(HostWindows, TheHostsDeathAndReturnWhileTheBattleGoesOn) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run -a)";
    const fs::path dir =
        fs::temp_directory_path() / ("orvane-host-windows-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    auto args = [&](const std::string& name, const std::string& ship,
                    std::vector<std::string> more) {
        std::vector<std::string> a = {ORVANE_GAME_BINARY,
                                      "--battle",
                                      "--bot",
                                      "--name",
                                      name,
                                      "--ship",
                                      ship,
                                      "--data-dir",
                                      (dir / name).string(),
                                      "--seconds",
                                      "400",
                                      "--set",
                                      "SessionPort=" + std::to_string(port),
                                      "--set",
                                      "DiscoveryPort=0",
                                      "--set",
                                      "MaxFps=30",
                                      "--set",
                                      "WindowWidth=1280",
                                      "--set",
                                      "WindowHeight=540"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    const auto shot = [&](const char* name) { return (dir / name).string(); };
    ChildProcess ann, bo;
    ASSERT_TRUE(ann.Start(
        args("Ann", "0:1",
             // A hull of 10 (100 × -1 + 110): the first hit destroys it.
             {"--session", "host", "--profile", "MAXHPLVL=-1", "--snapshot-on",
              "New health after damage: 0", shot("ann-1-destroyed.png"), "1", "--snapshot-on",
              "[Session] Session shut down", shot("ann-2-hangar.png"), "1.5", "--screenshot-on",
              "Hosting battle as player 3", "6", "--screenshot", shot("ann-3-back.png")})));
    ASSERT_TRUE(ann.ReadFor(30, "Hosting battle as player 1")) << ann.output();
    // Bo's Yamato, quick to reload, homes its heavy missiles on the only other ship; its hull
    // (100 × 60 + 100) outlasts its own blasts.
    ASSERT_TRUE(bo.Start(args(
        "Bo", "2:100",
        {"--session", "join", "127.0.0.1:" + std::to_string(port), "--profile", "RELODINGLVL=95",
         "--profile", "MAXHPLVL=5", "--profile", "SPEEDLVL=40", "--snapshot-on",
         "[Session] Player 1 left the battle", shot("bo-1-fights-on.png"), "2", "--screenshot-on",
         "[Session] Player 3 is in the battle", "2", "--screenshot", shot("bo-2-host-back.png")})));
    ASSERT_TRUE(ann.ReadFor(200, "[Session] Session shut down")) << ann.output();
    ASSERT_TRUE(ann.ReadFor(30, "Back to the battle this game hosts")) << ann.output();
    EXPECT_EQ(ann.Wait(60), 0) << ann.output();
    EXPECT_EQ(bo.Wait(60), 0) << bo.output();
    EXPECT_NE(ann.output().find("Hosting battle as player 3"), std::string::npos) << ann.output();
    // Bo's battle never ended: the host's game kept it while its pilot was in the hangar.
    EXPECT_EQ(bo.output().find("Session ended"), std::string::npos) << bo.output();
    EXPECT_EQ(bo.output().find("reconnecting"), std::string::npos) << bo.output();
    const std::string joining = "[SessionLauncher] Joining the battle";
    EXPECT_EQ(bo.output().find(joining, bo.output().find(joining) + 1), std::string::npos)
        << bo.output();
    const std::vector<std::string> shots = {"ann-1-destroyed.png", "ann-2-hangar.png",
                                            "ann-3-back.png", "bo-1-fights-on.png",
                                            "bo-2-host-back.png"};
    for (const std::string& s : shots) {
        EXPECT_TRUE(fs::exists(dir / s)) << s << "\n" << (s[0] == 'a' ? ann : bo).output();
        EXPECT_GT(fs::exists(dir / s) ? fs::file_size(dir / s) : 0, 10000u) << s;
    }
    if (const char* keep = std::getenv("ORVANE_TEST_OUTPUT")) {
        for (const std::string& s : shots) {
            std::error_code ec;
            fs::copy_file(dir / s, fs::path(keep) / ("host-" + s),
                          fs::copy_options::overwrite_existing, ec);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv::test
