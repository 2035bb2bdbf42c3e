// Three real processes over ENet on 127.0.0.1: orvane-server and two headless peers that see
// each other's objects and calls; SIGTERM then closes the session, telling the peer that stays.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "ChildProcess.hpp"

namespace {

using orv::test::ChildProcess;

TEST(EnetIntegration, TwoPeersPlayThroughTheDedicatedServer) {
    ChildProcess server;
    // Port 0 lets the system pick a free one, so the test cannot clash with another process; the
    // real number is then read from the log.
    ASSERT_TRUE(server.Start(
        {ORVANE_SERVER_PATH, "--port", "0", "--bind", "127.0.0.1", "--name", "Integration"}));
    ASSERT_TRUE(server.ReadFor(10, "listening on UDP port ")) << server.output();
    // The phrase is 22 characters long, so this lands on the first digit, and stoi stops at the
    // first character that is not one.
    const auto at = server.output().find("listening on UDP port ") + 22;
    const std::string port = std::to_string(std::stoi(server.output().substr(at)));
    ASSERT_NE(port, "0");

    ChildProcess a, b;
    ASSERT_TRUE(a.Start({ORVANE_CLIENT_PATH, "--port", port, "--name", "Ann", "--expect", "Bo",
                         "--seconds", "20"}));
    // Only this peer stays until the session is closed, so it is the one left to hear the server's
    // goodbye.
    ASSERT_TRUE(b.Start({ORVANE_CLIENT_PATH, "--port", port, "--name", "Bo", "--expect", "Ann",
                         "--seconds", "30", "--until-closed"}));
    // Ann has to be finished before the server is stopped, or the shutdown could cut off her wait
    // for Bo.
    EXPECT_EQ(a.Wait(25), 0) << a.output();
    EXPECT_NE(a.output().find("SAW Bo"), std::string::npos) << a.output();
    ASSERT_TRUE(b.ReadFor(10, "SAW Ann")) << b.output();

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0) << server.output();
    EXPECT_EQ(b.Wait(10), 0) << b.output();
    // The reason given by the server must reach the peer word for word.
    EXPECT_NE(
        b.output().find("CLOSED The session host closed the session: The server is shutting down"),
        std::string::npos)
        << b.output();
    // Timestamped log lines.
    EXPECT_NE(server.output().find("Z "), std::string::npos) << server.output();
    EXPECT_NE(server.output().find("Session closed"), std::string::npos) << server.output();
}

TEST(EnetIntegration, ServerCommandLine) {
    ChildProcess help, bad;
    ASSERT_TRUE(help.Start({ORVANE_SERVER_PATH, "--help"}));
    EXPECT_EQ(help.Wait(10), 0);
    EXPECT_NE(help.output().find("--max-players"), std::string::npos);
    // Ports end at 65535, so 70000 must be refused with exit code 2 and a line naming the option.
    ASSERT_TRUE(bad.Start({ORVANE_SERVER_PATH, "--port", "70000"}));
    EXPECT_EQ(bad.Wait(10), 2);
    EXPECT_NE(bad.output().find("--port must be"), std::string::npos);
}

}  // namespace
