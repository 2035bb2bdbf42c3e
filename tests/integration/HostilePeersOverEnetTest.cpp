// The real orvane-server over ENet with two honest bots in a battle, while hostile peers try
// each attack in turn: every attack is refused and counted, the attackers that lie are cut
// off, and the honest bots play on as if nothing happened.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "ChildProcess.hpp"
#include "RelayStatus.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

TEST(HostilePeersOverEnet, EveryAttackIsRefusedCountedAndTheHonestBotsPlayOn) {
    const fs::path dir = fs::temp_directory_path() / ("orvane-hostile-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    const std::string portText = std::to_string(port);

    ChildProcess server;
    ASSERT_TRUE(server.Start(
        {ORVANE_SERVER_BINARY, "--port", portText, "--bind", "127.0.0.1", "--stats-every", "0"}));
    ASSERT_TRUE(server.ReadFor(10, "listening on UDP port")) << server.output();

    // Two honest bots with hulls that outlast the test, so nobody dies of honest fire.
    auto bot = [&](const std::string& name) {
        return std::vector<std::string>{ORVANE_GAME_BINARY,
                                        "--headless",
                                        "--battle",
                                        "--bot",
                                        "--name",
                                        name,
                                        "--ship",
                                        "0:1",
                                        "--profile",
                                        "MAXHPLVL=100",
                                        "--seconds",
                                        "60",
                                        "--data-dir",
                                        (dir / name).string(),
                                        "--report",
                                        (dir / (name + ".json")).string(),
                                        "--set",
                                        "SessionPort=" + portText,
                                        "--session",
                                        "dedicated",
                                        "127.0.0.1:" + portText};
    };
    ChildProcess ann, bo;
    ASSERT_TRUE(ann.Start(bot("Ann")));
    ASSERT_TRUE(server.ReadFor(10, "Player 1 joined")) << server.output();
    ASSERT_TRUE(bo.Start(bot("Bo")));
    ASSERT_TRUE(server.ReadFor(10, "Player 2 joined")) << server.output();

    struct Attack {
        const char* name;
        const char* expect;  // a line the attacker prints when the relay did its part
        double seconds;
    };
    const Attack attacks[] = {
        {"bolts", "DISCONNECTED", 30},    // lying bolts: refused, struck, cut off
        {"ships", "SENT", 40},            // a ship flood: one ship a pilot
        {"connects", "JOINED in", 20},    // half-open connects do not block a joiner
        {"silent", "SENT 20", 20},        // links that never say hello are let go
        {"junk", "SENT", 20},             // a junk flood costs the relay time only
        {"ghosts", "DISCONNECTED", 20},   // ids never spawned, templates nobody has
        {"nuke", "DISCONNECTED", 30},     // nuclear blasts on other players, no heavy missile
        {"missile", "DISCONNECTED", 30},  // a million damage in Bo's name, on Ann, far off
        {"beam", "DISCONNECTED", 30},     // beams on a victim
        {"coins", "DISCONNECTED", 30},    // coins and monsters from a peer not the master
        {"flood", "DISCONNECTED", 30},    // 400 refused spawns a second
        // Lies about who it is: each refused and counted, and the liar cut where it lied.
        {"bigship", "DISCONNECTED", 30},    // a ship with laserDamage 1e6, and its bolts
        {"nameship", "DISCONNECTED", 30},   // a ship that names itself after Ann
        {"shipstate", "DISCONNECTED", 30},  // an honest ship turned into Ann with 1e6
        {"chatas", "DISCONNECTED", 30},     // chat lines as Ann
        {"names", "SENT 5", 30},            // Ann's name again by case, blanks, invisibles
        {"resume", "REFUSED player 1 is still in this battle", 20},  // Ann's token, Ann alive
    };
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.name);
        ChildProcess attacker;
        ASSERT_TRUE(
            attacker.Start({ORVANE_HOSTILE_PEER, "--port", portText, "--attack", a.name, "--victim",
                            "Ann", "--token-file", (dir / "Ann" / "resume-token").string()}));
        EXPECT_EQ(attacker.Wait(a.seconds), 0) << attacker.output();
        EXPECT_NE(attacker.output().find(a.expect), std::string::npos) << attacker.output();
    }
    // Every counter in one status line, on request.
    server.Signal(SIGUSR1);
    ASSERT_TRUE(server.ReadFor(5, "[Relay] Status: ")) << server.output();
    server.ReadFor(0.5, "never appears");
    const auto counters = StatusCounters(server.output());
    EXPECT_GE(counters.at("lyingSpawns"), 16) << server.output();
    EXPECT_GE(counters.at("refusedSpawns"), 100);  // the ship copies beyond the first
    EXPECT_GE(counters.at("abandonedConnects"), 40);
    EXPECT_GE(counters.at("unfinishedJoins"), 20);
    EXPECT_GE(counters.at("unknownObjects"), 1);
    EXPECT_GE(counters.at("unknownTemplates"), 1);
    // Each weapon's lies, under its own name.
    EXPECT_GE(counters.at("blastLies"), 16);
    EXPECT_GE(counters.at("missileLies"), 16);
    EXPECT_GE(counters.at("beamLies"), 16);
    EXPECT_GE(counters.at("coinLies"), 4);
    EXPECT_GE(counters.at("monsterLies"), 4);
    EXPECT_EQ(counters.at("spawnFloods"), 1);
    EXPECT_EQ(counters.at("brokenClaims"), 0);
    EXPECT_GE(counters.at("shipLies"), 3) << server.output();
    EXPECT_GE(counters.at("chatLies"), 1) << server.output();
    EXPECT_EQ(counters.at("refusedTakenNames"), 3) << server.output();
    EXPECT_EQ(counters.at("refusedNames"), 2) << server.output();
    EXPECT_EQ(counters.at("liveResumes"), 1) << server.output();
    EXPECT_EQ(counters.at("resumes"), 0) << server.output();
    for (const char* cut : {"it lied about its ship", "it lied about who speaks"})
        EXPECT_NE(server.output().find(cut), std::string::npos) << cut;
    EXPECT_EQ(counters.at("kicked"), 11);  // the liars and the flooder, and only they
    EXPECT_EQ(server.output().find("Player 1 was disconnected"), std::string::npos);
    EXPECT_EQ(server.output().find("Player 2 was disconnected"), std::string::npos);
    EXPECT_EQ(server.output().find("Player 1 timed out"), std::string::npos);
    EXPECT_EQ(server.output().find("Player 2 timed out"), std::string::npos);

    // The honest bots: still in the battle, each with both ships, none hurt by a lie.
    ann.Signal(SIGTERM);
    bo.Signal(SIGTERM);
    EXPECT_EQ(ann.Wait(20), 0) << ann.output();
    EXPECT_EQ(bo.Wait(20), 0) << bo.output();
    for (const char* name : {"Ann", "Bo"}) {
        SCOPED_TRACE(name);
        std::ifstream in(dir / (std::string(name) + ".json"));
        const auto report = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(report.is_discarded());
        EXPECT_EQ(report["scene"], 2) << report.dump(2);  // never thrown out of the battle
        int honest = 0;
        for (const auto& ship : report["ships"]) {
            const std::string pilot = ship["NetworkPlayerName"];
            if (pilot == "Ann" || pilot == "Bo") {
                ++honest;
                // 1 × ((1000 + 1) × 10) + 100 at the start; the bots' own hits take 11 to 20
                // each, a lying bolt a million.
                EXPECT_GT(ship["health"].get<double>(), 5000.0) << ship.dump(2);
                const std::string log = ship["log"].get<std::string>();
                EXPECT_EQ(log.find("1000000"), std::string::npos);
                EXPECT_EQ(log.find("Nuclear Blast"), std::string::npos);
                EXPECT_EQ(log.find("I surrender"), std::string::npos);
                EXPECT_EQ(log.find("destroyed by Mallory"), std::string::npos);
            }
        }
        EXPECT_EQ(honest, 2) << report.dump(2);
    }
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0) << server.output();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv::test
