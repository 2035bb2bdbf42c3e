// Two game windows in one battle on one X display: each pilot types a line, and each line lands
// in both pilots' logs. Each window saves its last frame (the logs with the lines) as a PNG.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Drives real game windows on an X display and checks that chat typed in them reaches the pilots'
// logs. The first test runs a host and a joiner with scripted keys, then looks in each game's
// output for both lines and on disk for both screenshots. The second sends key events from xdotool
// to a single hosting window and waits for the finished line. Both need a display and skip without
// one, and both wait for the host's ready message before anything joins or types.
TEST(ChatWindows, TwoWindowsChatAndBothLogsShowTheLines) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run -a)";
    // The process id keeps test processes running side by side out of each other's directory;
    // clearing it first drops leftovers from an earlier process with the same id.
    const fs::path dir =
        fs::temp_directory_path() / ("orvane-chat-windows-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    // Return opens the field, the text event fills it and a second Return sends the line. The
    // stream is a temporary, so the file is closed and complete before the game starts.
    std::ofstream(dir / "Ann.json") << R"([{"t": 4.0, "key": "Return"},
        {"t": 4.1, "key": "Return", "down": false}, {"t": 4.3, "text": "Hello Bo"},
        {"t": 4.6, "key": "Return"}, {"t": 4.7, "key": "Return", "down": false}])";
    // Bo opens the field with T instead, so both opening keys are covered.
    std::ofstream(dir / "Bo.json") << R"([{"t": 4.5, "key": "T"},
        {"t": 4.6, "key": "T", "down": false}, {"t": 4.8, "text": "Hi Ann"},
        {"t": 5.2, "key": "Return"}, {"t": 5.3, "key": "Return", "down": false}])";
    // The session options come as a list because hosting takes one word and joining takes an
    // address as well. At no more than 30 frames a second, 420 frames last at least 14 s and 290
    // at least 9.6 s, well past the last scripted key at 5.3 s.
    auto args = [&](const std::string& name, std::vector<std::string> session, int frames) {
        std::vector<std::string> a = {ORVANE_GAME_BINARY,
                                      "--battle",
                                      "--name",
                                      name,
                                      "--ship",
                                      "0:1",
                                      "--data-dir",
                                      (dir / name).string(),
                                      "--input",
                                      (dir / (name + ".json")).string(),
                                      "--set",
                                      "SessionPort=" + std::to_string(port),
                                      "--set",
                                      "BackendBaseUrl=http://127.0.0.1:9",
                                      "--set",
                                      "MaxFps=30",
                                      "--set",
                                      "WindowWidth=1280",
                                      "--set",
                                      "WindowHeight=540",
                                      "--screenshot",
                                      (dir / (name + ".png")).string(),
                                      "--frames",
                                      std::to_string(frames)};
        a.insert(a.end(), session.begin(), session.end());
        return a;
    };
    ChildProcess ann, bo;
    // Ann hosts and stays a little longer, so Bo's battle is still on at its last frame.
    ASSERT_TRUE(ann.Start(args("Ann", {"--session", "host"}, 420)));
    ASSERT_TRUE(ann.ReadFor(20, "Hosting battle as player")) << ann.output();
    ASSERT_TRUE(
        bo.Start(args("Bo", {"--session", "join", "127.0.0.1:" + std::to_string(port)}, 290)));
    // Bo is expected to finish first and by its own frame count: a joiner whose host ends the
    // battle would not exit with 0.
    EXPECT_EQ(bo.Wait(120), 0) << bo.output();
    EXPECT_EQ(ann.Wait(120), 0) << ann.output();
    // Each window's own pilot's ship gets both lines.
    for (const auto& [run, pilot] : {std::pair{&ann, "Ann"}, std::pair{&bo, "Bo"}}) {
        for (const char* line : {"Ann : Hello Bo", "Bo : Hi Ann"}) {
            // The log line names the receiving ship first, then the message, as in "Adding message
            // to: Ann Message: Bo : Hi Ann". Two games and two lines make four checks, so a line
            // that shows only on its sender's side fails.
            EXPECT_NE(run->output().find(std::string("Adding message to: ") + pilot +
                                         " Message: " + line),
                      std::string::npos)
                << pilot << " " << line << "\n"
                << run->output();
        }
        EXPECT_EQ(run->output().find("is not shown"), std::string::npos) << run->output();
    }
    for (const char* shot : {"Ann.png", "Bo.png"}) {
        EXPECT_TRUE(fs::exists(dir / shot)) << shot;
        // The size is asked only of a file that exists, because file_size throws on a missing one
        // and would hide the plain failure above.
        EXPECT_GT(fs::exists(dir / shot) ? fs::file_size(dir / shot) : 0, 10000u) << shot;
    }
    // The pictures are copied out before the directory is removed. The error code overload does
    // not throw, so a failed copy leaves the test result alone.
    if (const char* keep = std::getenv("ORVANE_TEST_OUTPUT")) {
        for (const char* shot : {"Ann.png", "Bo.png"}) {
            std::error_code ec;
            fs::copy_file(dir / shot, fs::path(keep) / (std::string("chat-") + shot),
                          fs::copy_options::overwrite_existing, ec);
        }
    }
    fs::remove_all(dir);
}

// The same path from a real keyboard (key events through the X server): T opens the field
// without typing a "t", held-key repeats and several Backspaces in one frame all count.
TEST(ChatWindows, ARealKeyboardTypesIntoTheField) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run -a)";
    // The shell's `command -v` gives a nonzero status when xdotool is not on the path.
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool to press keys";
    const fs::path dir =
        fs::temp_directory_path() / ("orvane-chat-keys-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    ChildProcess game;
    ASSERT_TRUE(game.Start({ORVANE_GAME_BINARY,
                            "--battle",
                            "--name",
                            "Ann",
                            "--ship",
                            "0:1",
                            "--session",
                            "host",
                            "--data-dir",
                            dir.string(),
                            "--set",
                            "SessionPort=" + std::to_string(port),
                            "--set",
                            "BackendBaseUrl=http://127.0.0.1:9",
                            "--set",
                            "MaxFps=30",
                            "--set",
                            "WindowWidth=640",
                            "--set",
                            "WindowHeight=360",
                            "--seconds",
                            "12"}));
    ASSERT_TRUE(game.ReadFor(30, "Hosting battle as player")) << game.output();
    ChildProcess keys;
    // The first window with a name gets the focus, so the game's window has to be that one on this
    // display. The "t" only opens the field; "wasd go" loses two letters to the Backspaces, and
    // "ok" makes it "wasd ok". The pauses and typing delays add up to a little over 2 s, well
    // within the game's 12 s.
    ASSERT_TRUE(keys.Start({"/bin/sh", "-c",
                            "w=$(xdotool search --name . | head -1); xdotool windowfocus $w; "
                            "sleep 0.5; xdotool key t; sleep 0.3; xdotool type --delay 80 'wasd "
                            "go'; sleep 0.3; xdotool key BackSpace BackSpace; sleep 0.2; "
                            "xdotool type --delay 80 ok; sleep 0.2; xdotool key Return"}));
    // The shell returns the status of its last command, so this covers the final Return key and
    // not the steps before it.
    EXPECT_EQ(keys.Wait(30), 0) << keys.output();
    // A "t" that leaked into the field would give "twasd ok" and miss this match.
    EXPECT_TRUE(game.ReadFor(10, "Message set: Ann : wasd ok")) << game.output();
    game.Signal(SIGTERM);
    // The game has to be gone before its data directory is removed.
    game.Wait(20);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv::test
