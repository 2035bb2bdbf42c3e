// The orvane-backend command line.
#include <gtest/gtest.h>

#include "backend/BackendOptions.hpp"

namespace orv {
namespace {

using Action = BackendOptions::Action;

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
    EXPECT_EQ(ParseBackendOptions({"--listen", "[::1]:80"}).config.listenHost, "::1");
    EXPECT_EQ(ParseBackendOptions({"--help"}).action, Action::Help);
    EXPECT_EQ(ParseBackendOptions({"--version"}).action, Action::Version);
}

TEST(BackendOptions, RefusesBadOptions) {
    const std::vector<std::vector<std::string>> bad = {
        {"--listen", "9000"},  {"--listen", "h:99999"},
        {"--listen", ":80"},   {"--threads", "0"},
        {"--threads", "x"},    {"--db"},
        {"--db", ""},          {"--tls-cert", "c.pem"},
        {"--nope", "1"},       {"stray"},
        {"--auth-rate", "-1"},
    };
    for (const auto& args : bad) {
        const BackendOptions o = ParseBackendOptions(args);
        EXPECT_EQ(o.action, Action::Error) << args[0];
        EXPECT_FALSE(o.message.empty());
    }
}

}  // namespace
}  // namespace orv
