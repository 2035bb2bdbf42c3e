// The game in a window whose backend does not answer, driven with a real mouse and keyboard
// (X events): the window opens, the login screen says the backend cannot be reached, and a
// guest still reaches the hangar and a battle on the network. A headless run keeps its exit 4.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

std::string OutputDir() {
    const char* dir = std::getenv("ORVANE_TEST_OUTPUT");
    return dir ? dir : "/tmp";
}

TEST(NoBackendWindow, TheWindowOpensSaysSoAndAGuestFliesABattle) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run -a)";
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool to click";
    const fs::path dir =
        fs::temp_directory_path() / ("orvane-no-backend-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string dead = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort(SOCK_STREAM));
    const std::string port = std::to_string(FreeUdpPort());
    auto game = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = {ORVANE_GAME_BINARY,
                                      "--backend",
                                      dead,
                                      "--data-dir",
                                      dir.string(),
                                      "--set",
                                      "MaxFps=30",
                                      "--set",
                                      "WindowWidth=1280",
                                      "--set",
                                      "WindowHeight=720",
                                      "--set",
                                      "SessionPort=" + port};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };

    // Headless, the backend's silence stops the run as before.
    {
        ChildProcess headless;
        ASSERT_TRUE(headless.Start(game({"--headless", "--steps", "5"})));
        EXPECT_EQ(headless.Wait(60), 4) << headless.output();
    }

    // The login screen after its film, as a picture.
    const std::string shot = OutputDir() + "/no-backend-login-1280x720.png";
    {
        ChildProcess window;
        ASSERT_TRUE(window.Start(game({"--screenshot", shot, "--frames", "420"})));
        EXPECT_EQ(window.Wait(120), 0) << window.output();
        EXPECT_NE(window.output().find("does not answer"), std::string::npos) << window.output();
        EXPECT_NE(window.output().find("logins and saves fail until it does"), std::string::npos);
        EXPECT_TRUE(fs::exists(shot)) << shot;
    }

    // A guest: Escape ends the film, then "Play as guest" and "Enter battle" with the mouse.
    ChildProcess window;
    ASSERT_TRUE(window.Start(game({"--seconds", "60"})));
    ASSERT_TRUE(window.ReadFor(60, "started (desktop)")) << window.output();
    ChildProcess player;
    // Pixels of the 1280x720 window: the guest button, then the hangar's way into battle.
    ASSERT_TRUE(player.Start({"/bin/sh", "-c",
                              "w=$(xdotool search --sync --onlyvisible --name Orvane | head -1); "
                              "xdotool windowfocus $w; "
                              "sleep 1; xdotool key Escape; sleep 1; "
                              "xdotool mousemove --window $w 790 573 click 1; sleep 4; "
                              "xdotool mousemove --window $w 640 657 click 1"}));
    EXPECT_EQ(player.Wait(60), 0) << player.output();
    EXPECT_TRUE(window.ReadFor(30, "Hosting battle as player 1")) << window.output();
    window.Signal(SIGTERM);
    window.Wait(20);
    EXPECT_NE(window.output().find("type 0-lvl 1-buy 1"), std::string::npos) << "the hangar";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv::test
