// Sixteen honest bots of every ship type fight through the real orvane-server, each on a link
// that loses 5 % or 20 % of its datagrams: the relay strikes none of them and refuses none of
// their spawns (bolts, missiles, heavy missiles, beams, blasts, coins, monsters).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.hpp"
#include "RelayStatus.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class HonestBattleUnderLoss : public ::testing::TestWithParam<double> {};

TEST_P(HonestBattleUnderLoss, SixteenBotsAreNeverStruckAndNoneOfTheirSpawnsIsRefused) {
    const double loss = GetParam();
    const fs::path dir =
        fs::temp_directory_path() / ("orvane-lossy-" + std::to_string(getpid()) + "-" +
                                     std::to_string(static_cast<int>(loss * 100)));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    const std::string portText = std::to_string(port);
    ChildProcess server;
    ASSERT_TRUE(server.Start(
        {ORVANE_SERVER_BINARY, "--port", portText, "--bind", "127.0.0.1", "--stats-every", "0"}));
    ASSERT_TRUE(server.ReadFor(10, "listening on UDP port")) << server.output();

    // Every type at several levels, quick reloads and tough hulls: they fire all the time and
    // live through the fight, and the master's monsters drop coins among them.
    const char* ships[] = {"0:1",  "1:1",   "2:1",   "0:20",  "1:20", "2:20", "0:60", "1:60",
                           "2:60", "0:100", "1:100", "2:100", "1:40", "0:40", "2:40", "1:80"};
    std::vector<std::unique_ptr<ChildProcess>> bots;
    for (int i = 0; i < 16; ++i) {
        const std::string name = "Bot" + std::to_string(i);
        auto bot = std::make_unique<ChildProcess>();
        ASSERT_TRUE(bot->Start({ORVANE_GAME_BINARY,
                                "--headless",
                                "--battle",
                                "--bot",
                                "--name",
                                name,
                                "--ship",
                                ships[i],
                                "--profile",
                                "RELODINGLVL=95",
                                "--profile",
                                "MAXHPLVL=5000",
                                "--seconds",
                                "30",
                                "--data-dir",
                                (dir / name).string(),
                                "--set",
                                "SessionSimulatedLoss=" + std::to_string(loss),
                                "--session",
                                "dedicated",
                                "127.0.0.1:" + portText}));
        bots.push_back(std::move(bot));
    }
    // Each bot's output is read as it comes: a bot blocked on a full pipe would stall its
    // frames and then send in bursts, which is not what a player's game does.
    std::vector<bool> done(bots.size(), false);
    for (int round = 0; round < 3000 && std::count(done.begin(), done.end(), false) > 0; ++round)
        for (std::size_t i = 0; i < bots.size(); ++i)
            if (!done[i]) done[i] = bots[i]->Wait(0.02) >= 0;
    server.Signal(SIGUSR1);
    ASSERT_TRUE(server.ReadFor(5, "[Relay] Status: ")) << server.output();
    server.ReadFor(0.5, "never appears");
    const auto counters = StatusCounters(server.output());
    for (const char* name : {"refusedSpawns", "strikes", "datagramsReceived", "heldState"})
        RecordProperty(name, std::to_string(counters.at(name)));
    EXPECT_EQ(counters.at("strikes"), 0) << server.output();
    EXPECT_EQ(counters.at("refusedSpawns"), 0) << server.output();
    EXPECT_EQ(counters.at("lyingSpawns"), 0);
    EXPECT_EQ(counters.at("brokenClaims"), 0);
    EXPECT_EQ(counters.at("kicked"), 0);
    EXPECT_GT(counters.at("datagramsReceived"), 1000);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Loss, HonestBattleUnderLoss, ::testing::Values(0.05, 0.2));

}  // namespace
}  // namespace orv::test
