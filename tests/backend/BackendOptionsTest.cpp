// The orvane-backend command line.
#include <gtest/gtest.h>

#include "backend/BackendOptions.hpp"

namespace orv {
namespace {

using Action = BackendOptions::Action;

// Passes argument lists straight to ParseBackendOptions and checks the action, message and config
// that come back, with no process or server started. One test gives valid arguments and compares
// the parsed fields and the defaults; the other gives one faulty list at a time and expects
// Action::Error with a message. The tests share no state, so their order does not matter.
TEST(BackendOptions, ParsesEveryOption) {
    const BackendOptions o = ParseBackendOptions(
        {"--listen", "0.0.0.0:9000", "--db=postgresql://u@h/db", "--version-text", "2.0",
         "--tls-cert", "c.pem", "--tls-key", "k.pem", "--threads", "4", "--auth-rate", "30"});
    ASSERT_EQ(o.action, Action::Run) << o.message;
    EXPECT_EQ(o.config.listenHost, "0.0.0.0");
    EXPECT_EQ(o.config.listenPort, 9000);
    EXPECT_EQ(o.config.database, "postgresql://u@h/db");
    EXPECT_EQ(o.config.versionText, "2.0");
    EXPECT_EQ(o.config.tlsCert, "c.pem");
    EXPECT_EQ(o.config.tlsKey, "k.pem");
    EXPECT_EQ(o.config.threads, 4);
    EXPECT_EQ(o.config.authPerMinute, 30);

    const BackendOptions defaults = ParseBackendOptions({});
    EXPECT_EQ(defaults.config.listenHost, "127.0.0.1");
    EXPECT_EQ(defaults.config.listenPort, 8080);
    EXPECT_EQ(defaults.config.database, "") << "the default file in the data directory";
    EXPECT_EQ(defaults.config.versionText, ORVANE_VERSION);
    // The brackets keep the colons of an IPv6 address apart from the port and are dropped from the
    // host: [::1]:80 gives ::1.
    EXPECT_EQ(ParseBackendOptions({"--listen", "[::1]:80"}).config.listenHost, "::1");
    EXPECT_EQ(defaults.config.metricsPort, -1) << "metrics are off unless asked for";
    EXPECT_FALSE(defaults.config.metricsAllowRemote);

    const BackendOptions ops = ParseBackendOptions(
        {"--metrics", "0.0.0.0:9464", "--metrics-allow-remote", "--trusted-proxy", "10.0.0.1",
         "--trusted-proxy=10.0.0.2,10.0.0.3", "--battle-servers", "b1.example:7777,10.1.1.1:7001",
         "--battle-allocator", "https://allocator.example/gameserverallocation", "--battle-fleet",
         "weekend"});
    ASSERT_EQ(ops.action, Action::Run) << ops.message;
    EXPECT_EQ(ops.config.metricsHost, "0.0.0.0");
    EXPECT_EQ(ops.config.metricsPort, 9464);
    EXPECT_TRUE(ops.config.metricsAllowRemote);
    EXPECT_EQ(ops.config.trustedProxies,
              (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(ops.config.battleServers,
              (std::vector<std::string>{"b1.example:7777", "10.1.1.1:7001"}));
    EXPECT_EQ(ops.config.battleAllocator, "https://allocator.example/gameserverallocation");
    EXPECT_EQ(ops.config.battleFleet, "weekend");
    EXPECT_EQ(ParseBackendOptions({"--help"}).action, Action::Help);
    EXPECT_EQ(ParseBackendOptions({"--version"}).action, Action::Version);
}

TEST(BackendOptions, RefusesBadOptions) {
    // Each list holds one mistake, so an Error can have no other cause. Port 99999 is above 65535,
    // :80 has no host, b1:0 has a port of zero, and a certificate without its key is refused as a
    // pair.
    const std::vector<std::vector<std::string>> bad = {
        {"--listen", "9000"},
        {"--listen", "h:99999"},
        {"--listen", ":80"},
        {"--threads", "0"},
        {"--threads", "x"},
        {"--db"},
        {"--db", ""},
        {"--tls-cert", "c.pem"},
        {"--nope", "1"},
        {"stray"},
        {"--auth-rate", "-1"},
        {"--metrics", "9464"},
        {"--battle-servers", "b1:0"},
        {"--battle-servers", "b 1:7777"},
        {"--battle-servers", "b1"},
        {"--battle-allocator", "file:///etc/passwd"},
        {"--battle-fleet", ""},
    };
    for (const auto& args : bad) {
        const BackendOptions o = ParseBackendOptions(args);
        EXPECT_EQ(o.action, Action::Error) << args[0];
        // An Error must explain itself, since the message is what tells the operator which
        // argument to change.
        EXPECT_FALSE(o.message.empty());
    }
}

}  // namespace
}  // namespace orv
