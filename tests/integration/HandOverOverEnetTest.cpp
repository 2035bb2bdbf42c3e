// Three headless games in a listen battle over ENet: when the host's game is stopped
// (SIGTERM) or killed (SIGKILL), the other two end up in one battle under a new relay in the
// first joiner's game, with the same player ids and ships, and a late joiner finds it there.
// A joiner that meets a server of another protocol version is told which one it runs.
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BattleRun.hpp"
#include "ChildProcess.hpp"
#include "TempDir.hpp"
#include "net/Transport.hpp"
#include "net/Wire.hpp"

namespace orv::test {
namespace {

class HandOverOverEnet : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        port_ = FreeUdpPort();
        ASSERT_GT(port_, 0);
    }

    /// A headless battle run of `name`: hosting, or joining `port` (the host's by default).
    std::vector<std::string> Args(const std::string& name, bool host, double seconds, int port = 0,
                                  std::vector<std::string> extra = {}) {
        std::vector<std::string> a =
            BattleRunArgs(ORVANE_GAME_BINARY, dir_.path(), name, "0:1", seconds);
        a.insert(a.end(),
                 {"--set", "DiscoveryPort=0", "--set", "SessionPort=" + std::to_string(port_)});
        if (host) {
            a.insert(a.end(), {"--session", "host"});
        } else {
            a.insert(a.end(),
                     {"--session", "join", "127.0.0.1:" + std::to_string(port ? port : port_)});
        }
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::string Report(const std::string& name) const { return ReportPath(dir_.path(), name); }
    nlohmann::json ReadReport(const std::string& name) const {
        return ReadReportAt(dir_.path(), name);
    }

    TempDir dir_{"handover"};
    int port_ = 0;
};

/// The number written right after `needle` in `text`; 0 when there is none.
int NumberAfter(const std::string& text, const std::string& needle) {
    const auto at = text.find(needle);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + needle.size());
}

const nlohmann::json* ShipOf(const nlohmann::json& report, int player) {
    for (const auto& s : report["ships"])
        if (s.value("inputAuthority", 0) == player) return &s;
    return nullptr;
}

TEST_P(HandOverOverEnet, TheOthersEndUpInOneBattleUnderTheHeirAndALateJoinerFindsIt) {
    const int signal = GetParam();
    ChildProcess ann, bo, cy, di;
    ASSERT_TRUE(ann.Start(Args("Ann", true, 300)));
    ASSERT_TRUE(ann.ReadFor(30, "Hosting battle as player 1")) << ann.output();
    ASSERT_TRUE(bo.Start(Args("Bo", false, 300, 0, {"--profile", "Money=250"})));
    ASSERT_TRUE(bo.ReadFor(30, "In battle as player 2")) << bo.output();
    ASSERT_TRUE(cy.Start(Args("Cy", false, 300)));
    ASSERT_TRUE(cy.ReadFor(30, "In battle as player 3")) << cy.output();
    // Bo, the first to join, stands by; Cy knows where.
    ASSERT_TRUE(bo.ReadFor(20, "to take the battle over if the host goes")) << bo.output();
    const int heirPort = NumberAfter(bo.output(), "Standing by on port ");
    ASSERT_GT(heirPort, 0) << bo.output();
    ASSERT_TRUE(cy.ReadFor(
        20, "player 2 takes the battle over (127.0.0.1:" + std::to_string(heirPort) + ")"))
        << cy.output();
    cy.ReadFor(1.0, "never appears");  // a moment of battle

    ann.Signal(signal);
    EXPECT_EQ(ann.Wait(20), signal == SIGTERM ? 0 : 128 + SIGKILL) << ann.output();
    // Told (SIGTERM) or noticed within the link's time-out (SIGKILL), both come back through
    // the resume path to Bo's game, with the ids they had.
    ASSERT_TRUE(bo.ReadFor(60, "Back in session \"Orvane\" as player 2")) << bo.output();
    ASSERT_TRUE(cy.ReadFor(60, "Back in session \"Orvane\" as player 3")) << cy.output();
    {
        // How long the move took, as Cy's game counted it.
        const auto at = cy.output().find("Back in session \"Orvane\" as player 3");
        const auto end = cy.output().find('\n', at);
        RecordProperty("cyBack", cy.output().substr(at, end - at));
        std::printf("[ measured ] %s\n", cy.output().substr(at, end - at).c_str());
    }
    EXPECT_NE(
        bo.output().find("Took the battle over: hosting it on port " + std::to_string(heirPort)),
        std::string::npos)
        << bo.output();
    EXPECT_NE(cy.output().find(signal == SIGTERM ? "The host left: moving to 127.0.0.1:"
                                                 : "Connection lost: reconnecting to"),
              std::string::npos)
        << cy.output();

    // A late joiner finds the battle at the heir's game.
    ASSERT_TRUE(di.Start(Args("Di", false, 6, heirPort)));
    ASSERT_TRUE(di.ReadFor(30, "In battle as player 4")) << di.output();
    EXPECT_EQ(di.Wait(60), 0) << di.output();
    const auto diReport = ReadReport("Di");
    ASSERT_FALSE(diReport.is_discarded()) << di.output();
    for (int player : {2, 3, 4}) {
        const auto* ship = ShipOf(diReport, player);
        ASSERT_NE(ship, nullptr) << player << diReport.dump(2);
        EXPECT_GT((*ship)["health"].get<double>(), 0.0);
    }
    EXPECT_EQ(ShipOf(diReport, 1), nullptr);  // the old host's ship left with it

    cy.Signal(SIGTERM);
    EXPECT_EQ(cy.Wait(20), 0) << cy.output();
    bo.Signal(SIGTERM);
    EXPECT_EQ(bo.Wait(20), 0) << bo.output();
    const auto boReport = ReadReport("Bo"), cyReport = ReadReport("Cy");
    ASSERT_FALSE(boReport.is_discarded()) << bo.output();
    ASSERT_FALSE(cyReport.is_discarded()) << cy.output();
    EXPECT_EQ(boReport["scene"], 2);
    EXPECT_EQ(cyReport["scene"], 2);
    const auto* boShip = ShipOf(boReport, 2);
    ASSERT_NE(boShip, nullptr) << boReport.dump(2);
    EXPECT_GE((*boShip)["Coins"].get<double>(), 250.0);  // its coins came along
    const auto* cyShip = ShipOf(cyReport, 3);
    ASSERT_NE(cyShip, nullptr) << cyReport.dump(2);
    EXPECT_GT((*cyShip)["health"].get<double>(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Signals, HandOverOverEnet, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "Sigterm" : "Sigkill");
                         });

class OtherVersion : public HandOverOverEnet {};

TEST_F(OtherVersion, AJoinerIsToldWhichProtocolVersionTheServerRunsAndAHostSaysItsOwn) {
    ASSERT_EQ(enet_initialize(), 0);
    // A server of a later version, answering as this game's relays answer one of another.
    ENetAddress at{};
    enet_address_set_host(&at, "127.0.0.1");
    at.port = static_cast<enet_uint16>(port_);
    ENetHost* server = enet_host_create(&at, 4, 1, 0, 0);
    ASSERT_NE(server, nullptr);
    const std::uint32_t later = net::kProtocolVersion + 5;
    ChildProcess bo;
    ASSERT_TRUE(bo.Start(Args("Bo", false, 60, 0, {"--set", "SessionJoinTimeout=20"})));
    int code = -1;
    for (int i = 0; i < 600 && code < 0; ++i) {
        ENetEvent e;
        while (enet_host_service(server, &e, 20) > 0) {
            if (e.type == ENET_EVENT_TYPE_CONNECT)
                enet_peer_disconnect_now(e.peer, net::kOtherVersionCode | later);
            if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
        }
        code = bo.Wait(0.02);
    }
    enet_host_destroy(server);
    EXPECT_EQ(code, 5) << bo.output();  // the battle never started
    const std::string line = "Could not join: The server runs protocol version " +
                             std::to_string(later) + "; this game speaks " +
                             std::to_string(net::kProtocolVersion);
    EXPECT_NE(bo.output().find(line), std::string::npos) << bo.output();
    const auto report = ReadReport("Bo");
    ASSERT_FALSE(report.is_discarded()) << bo.output();
    EXPECT_NE(report["sessionMessage"].get<std::string>().find(line), std::string::npos)
        << report["sessionMessage"];

    // The other way: this game's host turns an older joiner away, naming its own version.
    ChildProcess ann;
    ASSERT_TRUE(ann.Start(Args("Ann", true, 60)));
    ASSERT_TRUE(ann.ReadFor(30, "Hosting battle as player 1")) << ann.output();
    ENetHost* old = enet_host_create(nullptr, 1, 1, 0, 0);
    ASSERT_NE(old, nullptr);
    ENetPeer* peer = enet_host_connect(old, &at, 1, net::kProtocolVersion - 1);
    ASSERT_NE(peer, nullptr);
    std::uint32_t told = 0;
    for (int i = 0; i < 500 && told == 0; ++i) {
        ENetEvent e;
        while (enet_host_service(old, &e, 20) > 0)
            if (e.type == ENET_EVENT_TYPE_DISCONNECT) told = e.data;
    }
    enet_host_destroy(old);
    EXPECT_EQ(told, net::kOtherVersionCode | net::kProtocolVersion);
    ann.Signal(SIGTERM);
    EXPECT_EQ(ann.Wait(20), 0) << ann.output();
    enet_deinitialize();
}

}  // namespace
}  // namespace orv::test
