// orvane-server in an Agones fleet, against a stand-in for the SDK sidecar's REST interface:
// Ready once listening (even when the sidecar comes up late), health pings, Allocated when a
// pilot arrives, Shutdown when the server stops.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "ChildProcess.hpp"
#include "TempDir.hpp"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

// Records the lifecycle calls it is sent, in order.
class FakeSdk {
public:
    // Routes are added before the port is bound and the thread starts, so no request can find a
    // path unregistered. The handlers keep the this pointer, so the object must stay where it was
    // built. Copying path is enough, because it points to a string literal.
    explicit FakeSdk(int port) {
        for (const char* path : {"/ready", "/health", "/allocate", "/shutdown"})
            server_.Post(path, [this, path](const httplib::Request& req, httplib::Response& res) {
                // Handlers run on the HTTP server's threads while the test reads from its own, so
                // both sides take the same lock.
                std::lock_guard lock(mutex_);
                calls_.push_back(path);
                bodies_ += req.body;
                res.set_content("{}", "application/json");
            });
        // Binding happens here and not in the thread, so ok() already has its final answer when
        // the constructor returns.
        ok_ = server_.bind_to_port("127.0.0.1", port);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~FakeSdk() {
        // stop() makes listen_after_bind return, which lets the join finish. The join is needed
        // because destroying a thread that is still joinable ends the program.
        server_.stop();
        thread_.join();
    }
    bool ok() const { return ok_; }
    int Count(const std::string& path) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), path));
    }
    // Health pings are left out because their number depends on timing; what remains can be
    // compared as an exact sequence.
    std::vector<std::string> Lifecycle() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& c : calls_)
            if (c != "/health") out.push_back(c);
        return out;
    }
    std::string Bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    // Guards calls_ and bodies_. ok_ needs no lock, as it is set before the thread starts and not
    // changed afterwards.
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::string bodies_;
    bool ok_ = false;
};

// Reads the server's output while waiting for `done`, for at most `seconds`.
template <class Done>
bool WaitFor(ChildProcess& server, double seconds, Done done) {
    // The steady clock is used so that a change of the system time cannot shorten or stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The server is not expected to print this marker, so the call serves as a pause of about
        // 50 ms that also takes in output. Without such reading, a full pipe could block the
        // server.
        server.ReadFor(0.05, "\x01");
    }
    return true;
}

TEST(AgonesFleet, TheServerReportsReadyHealthAllocatedAndShutdown) {
    const int sdkPort = test::FreeLoopbackPort(SOCK_STREAM);
    const int battlePort = test::FreeUdpPort();
    ASSERT_GT(sdkPort, 0);
    ChildProcess server;
    // The child inherits the variable when it starts. It is removed right after, so that processes
    // started later do not see it.
    setenv("AGONES_SDK_HTTP_PORT", std::to_string(sdkPort).c_str(), 1);
    const bool started = server.Start({ORVANE_SERVER_BINARY, "--agones", "--port",
                                       std::to_string(battlePort), "--bind", "127.0.0.1"});
    unsetenv("AGONES_SDK_HTTP_PORT");
    ASSERT_TRUE(started);
    ASSERT_TRUE(server.ReadFor(10, "listening on UDP port")) << server.output();
    // The sidecar may come up after the game server: Ready is retried until it answers.
    ASSERT_TRUE(server.ReadFor(5, "[Agones] ready not acknowledged")) << server.output();
    FakeSdk sdk(sdkPort);
    ASSERT_TRUE(sdk.ok());
    ASSERT_TRUE(WaitFor(server, 10, [&] { return sdk.Count("/ready") == 1; })) << server.output();
    // Two pings, not one, show that health is reported repeatedly.
    ASSERT_TRUE(WaitFor(server, 10, [&] { return sdk.Count("/health") >= 2; })) << server.output();
    EXPECT_EQ(sdk.Count("/allocate"), 0) << "allocated before anyone came";

    // Declared before the pilot and so destroyed after it: the directory outlasts the process that
    // uses it.
    test::TempDir data;
    ChildProcess pilot;
    ASSERT_TRUE(pilot.Start({ORVANE_GAME_BINARY, "--headless", "--battle", "--name", "Ann",
                             "--ship", "0:1", "--seconds", "4", "--data-dir", data.path().string(),
                             "--session", "dedicated", "127.0.0.1:" + std::to_string(battlePort)}));
    ASSERT_TRUE(WaitFor(server, 30,
                        [&] {
                            // The pilot's output has to be read as well while the server is being
                            // watched.
                            pilot.ReadFor(0.01, "\x01");
                            return sdk.Count("/allocate") == 1;
                        }))
        << server.output() << pilot.output();
    EXPECT_EQ(pilot.Wait(30), 0) << pilot.output();

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0) << server.output();
    // Comparing the whole sequence also rules out repeats, such as a second Ready after the first
    // was answered.
    EXPECT_EQ(sdk.Lifecycle(), (std::vector<std::string>{"/ready", "/allocate", "/shutdown"}));
    // Finds the first character that is not a brace; none means that the bodies held nothing
    // beyond empty JSON objects.
    EXPECT_EQ(sdk.Bodies().find_first_not_of("{}"), std::string::npos) << sdk.Bodies();
}

TEST(AgonesFleet, ABattleLeftEmptyShutsItselfDown) {
    const int sdkPort = test::FreeLoopbackPort(SOCK_STREAM);
    const int battlePort = test::FreeUdpPort();
    // Here the sidecar is up before the server, so Ready does not depend on a retry.
    FakeSdk sdk(sdkPort);
    ASSERT_TRUE(sdk.ok());
    ChildProcess server;
    setenv("AGONES_SDK_HTTP_PORT", std::to_string(sdkPort).c_str(), 1);
    const bool started =
        server.Start({ORVANE_SERVER_BINARY, "--agones", "--agones-empty-shutdown", "2", "--port",
                      std::to_string(battlePort), "--bind", "127.0.0.1"});
    unsetenv("AGONES_SDK_HTTP_PORT");
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitFor(server, 10, [&] { return sdk.Count("/ready") == 1; })) << server.output();
    // Empty before anyone came is not the end of a battle.
    std::this_thread::sleep_for(2500ms);
    // The 2.5 s wait is longer than the 2 s limit, so a countdown that started at launch would
    // have shown up by now.
    EXPECT_EQ(sdk.Count("/shutdown"), 0);

    test::TempDir data;
    ChildProcess pilot;
    ASSERT_TRUE(pilot.Start({ORVANE_GAME_BINARY, "--headless", "--battle", "--name", "Ann",
                             "--ship", "0:1", "--seconds", "3", "--data-dir", data.path().string(),
                             "--session", "dedicated", "127.0.0.1:" + std::to_string(battlePort)}));
    EXPECT_EQ(pilot.Wait(30), 0) << pilot.output();
    // The pilot has left, so the 2 s limit now applies, and the call must come before any signal
    // is sent.
    ASSERT_TRUE(WaitFor(server, 10, [&] { return sdk.Count("/shutdown") == 1; }))
        << server.output();
    EXPECT_NE(server.output().find("the battle has been empty for 2 s"), std::string::npos);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0) << server.output();
    // A single /shutdown: the signal sent after the empty battle was reported must not cause
    // another.
    EXPECT_EQ(sdk.Lifecycle(), (std::vector<std::string>{"/ready", "/allocate", "/shutdown"}));
}

TEST(AgonesFleet, ABadSdkPortIsOneLineAndExitCodeTwo) {
    ChildProcess server;
    // Ports end at 65535, so 93580 is a number but not a port.
    setenv("AGONES_SDK_HTTP_PORT", "93580", 1);
    const bool started = server.Start({ORVANE_SERVER_BINARY, "--agones", "--port", "0"});
    unsetenv("AGONES_SDK_HTTP_PORT");
    ASSERT_TRUE(started);
    // The server has to stop by itself with code 2; no signal is sent.
    EXPECT_EQ(server.Wait(10), 2);
    EXPECT_NE(server.output().find("AGONES_SDK_HTTP_PORT is not a port: 93580"), std::string::npos)
        << server.output();
}

}  // namespace
}  // namespace orv
