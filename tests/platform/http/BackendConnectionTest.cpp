// A runtime without a BackendBaseUrl gets the reference backend inside the game.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TempDir.hpp"
#include "engine/Runtime.hpp"
#include "engine/http/HttpService.hpp"
#include "platform/http/BackendConnection.hpp"

namespace orv {
namespace {

using test::TempDir;

// Covers both outcomes of ConnectBackend: it returns a running backend when the setting is empty,
// and nothing when a URL is given. An HttpService is installed either way.
TEST(ConnectBackend, StartsTheLocalBackendWhenNoUrlIsSet) {
    TempDir tmp("connect");
    ASSERT_FALSE(tmp.path().empty());
    const std::filesystem::path dataDir = tmp / "data";
    {
        RuntimeOptions options;
        options.logToStderr = false;
        Runtime runtime(std::move(options));
        auto backend = ConnectBackend(runtime, dataDir);
        ASSERT_TRUE(backend);
        // The chosen address is written back into the runtime's settings, where it can be read
        // like a configured one.
        const std::string base = runtime.settings().Get("BackendBaseUrl");
        EXPECT_TRUE(base.starts_with("http://127.0.0.1:")) << base;
        EXPECT_EQ(base, backend->baseUrl());
        // The test never creates the data directory itself, so the database file shows that
        // starting the backend did.
        EXPECT_TRUE(std::filesystem::exists(dataDir / "backend.sqlite3"));
        EXPECT_NE(runtime.audio().decoder(), nullptr);

        HttpService* http = HttpService::Of(runtime);
        ASSERT_NE(http, nullptr);
        HttpResult result;
        http->client().Get(base + "/healthz", [&](HttpResult& r) { result = r; });
        // The reply is delivered while the runtime ticks, so the loop alternates ticks with short
        // sleeps. It gives up after 500 rounds, at least one second, and the checks below then
        // fail.
        for (int i = 0; i < 500 && http->client().InFlight(); ++i) {
            runtime.Tick(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(result.succeeded) << result.error;
        EXPECT_EQ(result.body, "ok");
    }
    {
        RuntimeOptions options;
        options.logToStderr = false;
        // No request is sent in this half, so the host need not exist.
        options.settings.Set("BackendBaseUrl", "https://backend.example.org");
        Runtime runtime(std::move(options));
        EXPECT_FALSE(ConnectBackend(runtime, dataDir)) << "a given URL is used as it is";
        EXPECT_EQ(runtime.settings().Get("BackendBaseUrl"), "https://backend.example.org");
        EXPECT_NE(HttpService::Of(runtime), nullptr);
    }
}

}  // namespace
}  // namespace orv
