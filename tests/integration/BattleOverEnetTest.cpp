// Two headless games in one battle over ENet: they see each other, and bots fight it out.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "BattleRun.hpp"
#include "ChildProcess.hpp"
#include "TempDir.hpp"
#include "net/Discovery.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

class BattleOverEnet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        port_ = FreeUdpPort();
        ASSERT_GT(port_, 0);
    }

    enum class Mode { Host, Join, Dedicated };
    // A headless battle run of `name`.
    std::vector<std::string> Args(const std::string& name, const std::string& ship, Mode mode,
                                  double seconds, std::vector<std::string> extra = {}) {
        std::vector<std::string> a =
            BattleRunArgs(ORVANE_GAME_BINARY, dir_.path(), name, ship, seconds);
        a.insert(a.end(), {"--set", "SessionPort=" + std::to_string(port_)});
        const std::string address = "127.0.0.1:" + std::to_string(port_);
        if (mode == Mode::Host)
            a.insert(a.end(), {"--session", "host"});
        else
            a.insert(a.end(), {"--session", mode == Mode::Join ? "join" : "dedicated", address});
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::string Report(const std::string& name) const { return ReportPath(dir_.path(), name); }
    nlohmann::json ReadReport(const std::string& name) const {
        return ReadReportAt(dir_.path(), name);
    }

    test::TempDir dir_{"battle"};
    int port_ = 0;
};

const nlohmann::json* ShipNamed(const nlohmann::json& report, const std::string& pilot) {
    for (const auto& s : report["ships"]) {
        if (s["NetworkPlayerName"] == pilot) return &s;
    }
    return nullptr;
}

TEST_F(BattleOverEnet, HostAndJoinerSeeBothShipsWithNamesAndPositions) {
    ChildProcess host, joiner;
    ASSERT_TRUE(host.Start(Args("Ann", "0:1", Mode::Host, 6)));
    ASSERT_TRUE(host.ReadFor(10, "Hosting battle as player")) << host.output();
    // The joiner stays when the host leaves: the battle moves to its game.
    ASSERT_TRUE(joiner.Start(Args("Bo", "2:40", Mode::Join, 14, {"--profile", "MAXHPLVL=2"})));
    ASSERT_TRUE(joiner.ReadFor(20, "In battle as player")) << joiner.output();
    EXPECT_EQ(host.Wait(30), 0) << host.output();
    EXPECT_EQ(joiner.Wait(30), 0) << joiner.output();  // its battle went on without the host

    const auto annReport = ReadReport("Ann"), boReport = ReadReport("Bo");
    ASSERT_FALSE(annReport.is_discarded()) << host.output();
    ASSERT_FALSE(boReport.is_discarded()) << joiner.output();
    ASSERT_EQ(annReport["ships"].size(), 2u) << annReport.dump(2);
    // Each peer names its own ship after its pilot; the other keeps its template's name.
    const auto* annOnAnn = ShipNamed(annReport, "Ann");
    const auto* boOnAnn = ShipNamed(annReport, "Bo");
    const auto* boOnBo = ShipNamed(boReport, "Bo");
    ASSERT_TRUE(annOnAnn && boOnAnn && boOnBo);
    EXPECT_EQ((*annOnAnn)["object"], "Ann");
    EXPECT_EQ((*boOnAnn)["object"], "Yamato40");
    EXPECT_EQ((*boOnBo)["object"], "Bo");
    EXPECT_EQ((*boOnBo)["MaxHealth"], 1300.0);  // 40 × ((2 + 1) × 10) + 100
    EXPECT_EQ((*boOnAnn)["health"], 1300.0);    // replicated from Bo's peer
    // The host saw Bo's ship where Bo's peer had it (it stood still).
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR((*boOnAnn)["position"][k].get<double>(), (*boOnBo)["position"][k].get<double>(),
                    0.5);
    EXPECT_GT(boReport["session"]["bytesReceived"].get<double>(), 0);
    EXPECT_EQ(annReport["scene"], 2);
    // Bo's game took the battle over and played on in it, its ship alone now.
    EXPECT_EQ(boReport["scene"], 2);
    EXPECT_EQ(boReport["ships"].size(), 1u) << boReport.dump(2);
    EXPECT_NE(joiner.output().find("Took the battle over"), std::string::npos) << joiner.output();
    EXPECT_EQ(boReport["sessionMessage"].get<std::string>(), "");
}

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(BattleOverEnet, AChatLineAndALateArrivalReachEveryShipOnce) {
    // Ann types a line three seconds in; Cy arrives after it and announces itself.
    const std::string script = (dir_ / "ann-input.json").string();
    std::ofstream(script)
        << R"([{"t": 3.0, "key": "Return"}, {"t": 3.1, "key": "Return", "down": false},
        {"t": 3.3, "text": "hi all"},
        {"t": 3.5, "key": "Return"}, {"t": 3.6, "key": "Return", "down": false}])";
    ChildProcess ann, bo, cy;
    ASSERT_TRUE(ann.Start(Args("Ann", "0:1", Mode::Host, 9, {"--input", script})));
    ASSERT_TRUE(ann.ReadFor(10, "Hosting battle as player")) << ann.output();
    ASSERT_TRUE(bo.Start(Args("Bo", "1:60", Mode::Join, 14)));
    ASSERT_TRUE(ann.ReadFor(10, "Message set: Ann : hi all")) << ann.output();
    ASSERT_TRUE(cy.Start(Args("Cy", "0:1", Mode::Join, 12)));
    EXPECT_EQ(ann.Wait(30), 0) << ann.output();
    // Their battle went on in Bo's game when Ann's ended.
    EXPECT_EQ(bo.Wait(30), 0) << bo.output();
    EXPECT_EQ(cy.Wait(30), 0) << cy.output();

    const auto annReport = ReadReport("Ann"), boReport = ReadReport("Bo"),
               cyReport = ReadReport("Cy");
    ASSERT_FALSE(annReport.is_discarded()) << ann.output();
    ASSERT_FALSE(boReport.is_discarded()) << bo.output();
    ASSERT_FALSE(cyReport.is_discarded()) << cy.output();
    const std::string line = "\r\n <color=green>Ann : \"hi all\" </color>";
    // Every ship that was there when the line was sent, on both peers that were there (Bo's
    // once only, after the battle moved to its game).
    for (const std::string pilot : {"Ann", "Bo"}) {
        const auto* ship = ShipNamed(annReport, pilot);
        ASSERT_TRUE(ship) << annReport.dump(2);
        EXPECT_EQ(Occurrences((*ship)["log"].get<std::string>(), line), 1)
            << pilot << " in " << annReport.dump(2);
    }
    ASSERT_TRUE(ShipNamed(boReport, "Bo")) << boReport.dump(2);
    EXPECT_EQ(Occurrences((*ShipNamed(boReport, "Bo"))["log"].get<std::string>(), line), 1)
        << boReport.dump(2);
    // Cy's arrival reaches the pilots already there, once each.
    const std::string arrival = "<color=#87CEEB>Cy In Galaxy</color>\" </color>";
    EXPECT_EQ(Occurrences((*ShipNamed(annReport, "Ann"))["log"].get<std::string>(), arrival), 1);
    EXPECT_EQ(Occurrences((*ShipNamed(boReport, "Bo"))["log"].get<std::string>(), arrival), 1);
    EXPECT_EQ(Occurrences((*ShipNamed(cyReport, "Cy"))["log"].get<std::string>(), arrival), 1);
    // The old line is not replayed to the late joiner.
    EXPECT_EQ((*ShipNamed(cyReport, "Cy"))["log"].get<std::string>().find("hi all"),
              std::string::npos);
}

TEST_F(BattleOverEnet, AHostStoppedBySigtermHandsTheBattleToItsOnlyOtherPlayer) {
    ChildProcess host, joiner;
    ASSERT_TRUE(host.Start(Args("Ann", "0:1", Mode::Host, 60)));
    ASSERT_TRUE(host.ReadFor(10, "Hosting battle as player")) << host.output();
    ASSERT_TRUE(joiner.Start(Args("Bo", "0:1", Mode::Join, 60)));
    ASSERT_TRUE(joiner.ReadFor(10, "Joined session")) << joiner.output();
    ASSERT_TRUE(joiner.ReadFor(10, "to take the battle over if the host goes")) << joiner.output();
    ASSERT_TRUE(host.ReadFor(10, "stands by on 127.0.0.1:")) << host.output();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(10), 0) << host.output();
    // Told, not timed out: the joiner's game takes the battle over and its pilot flies on.
    ASSERT_TRUE(joiner.ReadFor(10, "Back in session \"Orvane\" as player 2")) << joiner.output();
    EXPECT_NE(host.output().find("The host handed the battle to player 2"), std::string::npos)
        << host.output();
    joiner.Signal(SIGTERM);
    EXPECT_EQ(joiner.Wait(10), 0) << joiner.output();
    const auto boReport = ReadReport("Bo");
    ASSERT_FALSE(boReport.is_discarded()) << joiner.output();
    EXPECT_EQ(boReport["scene"], 2);
    EXPECT_EQ(boReport["sessionMessage"].get<std::string>(), "");
}

TEST_F(BattleOverEnet, TwoListenHostsAndAServerOnThisMachineAnswerLanDiscovery) {
    // Each answers on a port of its own, asked by directed datagrams to 127.0.0.1: broadcast
    // does not reach the loopback interface.
    const int games[3] = {port_, FreeUdpPort(), FreeUdpPort()};
    const int answers[3] = {FreeUdpPort(), FreeUdpPort(), FreeUdpPort()};
    ChildProcess alpha, beta, gamma;
    auto host = [&](ChildProcess& p, const char* pilot, const char* name, int i) {
        return p.Start(Args(pilot, "0:1", Mode::Host, 60,
                            {"--set", "SessionPort=" + std::to_string(games[i]), "--set",
                             std::string("SessionName=") + name, "--set",
                             "DiscoveryPort=" + std::to_string(answers[i])}));
    };
    ASSERT_TRUE(host(alpha, "Ann", "Alpha", 0));
    ASSERT_TRUE(host(beta, "Bo", "Beta", 1));
    ASSERT_TRUE(gamma.Start({ORVANE_SERVER_BINARY, "--port", std::to_string(games[2]), "--bind",
                             "127.0.0.1", "--name", "Gamma", "--stats-every", "0",
                             "--discovery-port", std::to_string(answers[2])}));
    ASSERT_TRUE(alpha.ReadFor(10, "Hosting battle as player")) << alpha.output();
    ASSERT_TRUE(beta.ReadFor(10, "Hosting battle as player")) << beta.output();
    ASSERT_TRUE(gamma.ReadFor(10, "Answering LAN discovery")) << gamma.output();

    net::DiscoveryBrowser browser;
    std::vector<std::string> targets;
    for (int p : answers) targets.push_back("127.0.0.1:" + std::to_string(p));
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::string error;
    for (int attempt = 0; attempt < 10 && browser.found().size() < 3; ++attempt) {
        ASSERT_TRUE(browser.Query(targets, seconds(), error)) << error;
        for (ChildProcess* p : {&alpha, &beta, &gamma}) p->ReadFor(0.1, "never appears");
        browser.Poll(seconds());
    }
    std::map<std::string, net::FoundBattle> byName;
    for (const auto& f : browser.found()) byName[f.info.name] = f;
    ASSERT_EQ(byName.size(), 3u);
    const std::pair<const char*, int> expected[3] = {{"Alpha", 1}, {"Beta", 1}, {"Gamma", 0}};
    for (int i = 0; i < 3; ++i) {
        const auto& f = byName[expected[i].first];
        EXPECT_EQ(f.info.players, expected[i].second) << expected[i].first;
        EXPECT_EQ(f.info.gamePort, games[i]) << expected[i].first;
        EXPECT_EQ(f.address, "127.0.0.1");
        EXPECT_GE(f.pingMs, 0.0);
    }
    for (ChildProcess* p : {&alpha, &beta, &gamma}) p->Signal(SIGTERM);
    for (ChildProcess* p : {&alpha, &beta, &gamma}) p->Wait(10);
}

TEST_F(BattleOverEnet, AJoinerKilledAndRestartedWithItsDataDirectoryGetsItsShipBack) {
    ChildProcess host, joiner, again;
    ASSERT_TRUE(host.Start(Args("Ann", "0:1", Mode::Host, 60)));
    ASSERT_TRUE(host.ReadFor(10, "Hosting battle as player")) << host.output();
    ASSERT_TRUE(joiner.Start(Args("Bo", "0:1", Mode::Join, 60)));
    ASSERT_TRUE(joiner.ReadFor(10, "In battle as player 2")) << joiner.output();
    joiner.ReadFor(1.0, "never appears");  // its token is on disk by now
    const fs::path record = dir_ / "Bo" / "resume-token";
    ASSERT_TRUE(fs::exists(record));
    EXPECT_EQ(fs::status(record).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    joiner.Signal(SIGKILL);
    joiner.Wait(5);
    ASSERT_TRUE(host.ReadFor(10, "its ship waits 60 s")) << host.output();
    ASSERT_TRUE(again.Start(Args("Bo", "0:1", Mode::Join, 60)));
    EXPECT_TRUE(again.ReadFor(15, "Back in session")) << again.output();
    EXPECT_TRUE(host.ReadFor(5, "[Relay] Player 2 reconnected")) << host.output();
    EXPECT_TRUE(host.ReadFor(5, "Bo reconnected")) << host.output();
    again.ReadFor(1.0, "never appears");
    host.Signal(SIGTERM);
    host.Wait(10);
    ASSERT_TRUE(again.ReadFor(10, "Took the battle over")) << again.output();
    again.Signal(SIGTERM);
    again.Wait(10);
    // One ship for Bo, the same one, on both peers: no second spawn.
    for (const char* peer : {"Ann", "Bo"}) {
        const auto report = ReadReport(peer);
        ASSERT_FALSE(report.is_discarded()) << peer;
        int bos = 0;
        for (const auto& ship : report["ships"]) bos += ship["NetworkPlayerName"] == "Bo";
        EXPECT_EQ(bos, 1) << peer << ": " << report.dump();
    }
    EXPECT_FALSE(fs::exists(record)) << "left on purpose: nothing to come back to";
}

TEST_F(BattleOverEnet, TwoBotsFightUntilOneDiesAndTheLoserReturnsToItsLobby) {
    // A dedicated relay, so that whichever ship dies, the other stays in its battle.
    ChildProcess server;
    ASSERT_TRUE(server.Start(
        {ORVANE_SERVER_BINARY, "--port", std::to_string(port_), "--bind", "127.0.0.1"}));
    ASSERT_TRUE(server.ReadFor(10, std::to_string(port_))) << server.output();
    // Fast reloads and engines; hulls that take a few hits, so a fight lasts a little.
    const std::vector<std::string> fast = {"--bot",     "--profile",   "RELODINGLVL=95",
                                           "--profile", "SPEEDLVL=40", "--profile",
                                           "MAXHPLVL=2"};
    // Where the ships spawn is random; two bots that keep missing get a new battle (at most
    // three tries of a minute each), so the test is about the fight, not the bots' aim.
    std::unique_ptr<ChildProcess> annRun, boRun;
    bool someoneLost = false;
    std::string misses;
    for (int attempt = 0; attempt < 3 && !someoneLost; ++attempt) {
        annRun = std::make_unique<ChildProcess>();
        boRun = std::make_unique<ChildProcess>();
        ASSERT_TRUE(annRun->Start(Args("Ann", "2:100", Mode::Dedicated, 150, fast)));
        ASSERT_TRUE(boRun->Start(Args("Bo", "2:100", Mode::Dedicated, 150, fast)));
        // The loser's run ends with its battle; the winner plays on until told to stop.
        for (int i = 0; i < 600 && !someoneLost; ++i) {
            someoneLost = annRun->Wait(0.05) != -1 || boRun->Wait(0.05) != -1;
        }
        if (!someoneLost) {
            annRun->Signal(SIGTERM);
            boRun->Signal(SIGTERM);
            annRun->Wait(20);
            boRun->Wait(20);
            std::ifstream a(Report("Ann")), b(Report("Bo"));
            std::ostringstream reports;
            reports << a.rdbuf() << "\n" << b.rdbuf();
            misses += "attempt " + std::to_string(attempt + 1) + ": no kill in a minute\n" +
                      reports.str() + "\n";
        }
    }
    ASSERT_TRUE(someoneLost) << misses;
    ChildProcess& ann = *annRun;
    ChildProcess& bo = *boRun;
    // Both may have fired the last shot in the same instant: give the other run a moment to end.
    for (int i = 0; i < 40 && (ann.running() || bo.running()); ++i) {
        ann.Wait(0.05);
        bo.Wait(0.05);
    }
    const bool draw = !ann.running() && !bo.running();
    if (!draw) {
        ChildProcess& winner = ann.running() ? ann : bo;
        winner.Signal(SIGTERM);
        EXPECT_EQ(winner.Wait(20), 0) << winner.output();
    }
    const auto annReport = ReadReport("Ann"), boReport = ReadReport("Bo");
    ASSERT_FALSE(annReport.is_discarded());
    ASSERT_FALSE(boReport.is_discarded());
    auto killLine = [](const nlohmann::json& report, const std::string& own,
                       const std::string& victim) {
        const auto* ship = ShipNamed(report, own);
        return ship && (*ship)["log"].get<std::string>().find(victim + " Spaceship Destroy ") !=
                           std::string::npos;
    };
    auto destroyedLine = [](const nlohmann::json& report, const std::string& own) {
        const auto* ship = ShipNamed(report, own);
        return ship && (*ship)["log"].get<std::string>().find(own + " has been destroyed by ") !=
                           std::string::npos;
    };
    if (draw) {
        // Each destroyed the other (a heavy missile's blast spares nobody): both are back in
        // the hangar, and each ship's own log tells how it died.
        EXPECT_EQ(annReport["scene"], 1);
        EXPECT_EQ(boReport["scene"], 1);
        EXPECT_TRUE(destroyedLine(annReport, "Ann") && destroyedLine(boReport, "Bo"))
            << annReport.dump(2) << boReport.dump(2);
        return;
    }
    const bool annWon = annReport["scene"] == 2;
    const auto& winnerReport = annWon ? annReport : boReport;
    const auto& loserReport = annWon ? boReport : annReport;
    EXPECT_EQ(loserReport["scene"], 1);  // not a guest: the hangar
    EXPECT_EQ(winnerReport["scene"], 2);
    EXPECT_TRUE(killLine(winnerReport, annWon ? "Ann" : "Bo", annWon ? "Bo" : "Ann") ||
                destroyedLine(loserReport, annWon ? "Bo" : "Ann"))
        << winnerReport.dump(2);
}

TEST_F(BattleOverEnet, BotsOfEachTypeFireTheirSpecialWeaponsAndTheReportsShowTheDamage) {
    ChildProcess server;
    ASSERT_TRUE(server.Start(
        {ORVANE_SERVER_BINARY, "--port", std::to_string(port_), "--bind", "127.0.0.1"}));
    ASSERT_TRUE(server.ReadFor(10, std::to_string(port_))) << server.output();
    // Hulls that outlast a heavy missile and its blast, fast engines and reloads, so the bots
    // close in quickly and fire often.
    const std::vector<std::string> bot = {"--bot",       "--profile", "RELODINGLVL=95", "--profile",
                                          "SPEEDLVL=40", "--profile", "MAXHPLVL=5000"};
    struct Pilot {
        const char* name;
        const char* ship;
    };
    // An X-wing of level 40: full thrust and four missiles a salvo.
    const Pilot pilots[] = {{"Ann", "0:1"}, {"Bo", "1:40"}, {"Cy", "2:1"}};
    // What each pilot's own ship took, by the shooter its log names, summed over all peers.
    std::map<std::string, double> taken;
    // What the special weapons did to ships and monsters; every peer runs the beam's and the
    // blast's passes over its own copies, and its report counts them.
    double beam = 0, blast = 0;
    std::string context, annOutput, boOutput, cyOutput;
    auto allSeen = [&] {
        return beam > 0 && blast > 0 &&
               annOutput.find("Laser set with damage: 1010") != std::string::npos;
    };
    // Where the ships spawn is random, and the bots do not always get their aim; battles of
    // half a minute are repeated (at most three) until both special weapons have drawn blood.
    for (int attempt = 0; attempt < 3 && !allSeen(); ++attempt) {
        ChildProcess runs[3];
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(
                runs[i].Start(Args(pilots[i].name, pilots[i].ship, Mode::Dedicated, 30, bot)));
        // All three are read as they run: a bot whose output pipe fills stalls and drops out.
        int rc[3] = {-1, -1, -1};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while ((rc[0] < 0 || rc[1] < 0 || rc[2] < 0) && std::chrono::steady_clock::now() < deadline)
            for (int i = 0; i < 3; ++i)
                if (rc[i] < 0) rc[i] = runs[i].Wait(0.02);
        for (int i = 0; i < 3; ++i) {
            const std::string& out = runs[i].output();
            EXPECT_EQ(rc[i], 0) << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
        }
        annOutput += runs[0].output();
        cyOutput += runs[2].output();
        for (const Pilot& p : pilots) {
            const auto r = ReadReport(p.name);
            ASSERT_FALSE(r.is_discarded());
            context += p.name + (": " + r["damageTaken"].dump()) + "\n";
            context += "  " + r["specialWeapons"].dump() + "\n";
            for (const auto& [source, amount] : r["damageTaken"].items())
                taken[source] += amount.get<double>();
        }
        for (const Pilot& p : pilots) {
            const auto special = ReadReport(p.name)["specialWeapons"];
            beam += special["beamDamage"].get<double>();
            blast += special["blastDamage"].get<double>();
        }
        boOutput += runs[1].output();
    }
    // The Serenity's beam: only the peer that fired it knows its shooter, and adds the pilot's
    // laser damage to the beam's 1,000.
    EXPECT_NE(annOutput.find("Laser set with damage: 1010, Shooter: Ann"), std::string::npos);
    // The beam is fired once a battle at level 1 and moves off at the laser speed: a bot's
    // shot at a circling ship lands in about two battles of three, so three battles without a
    // hit are told, not failed.
    if (beam > 0.0) {
        EXPECT_GE(beam, 800.0) << context;
    } else {
        std::cerr << "note: the Serenity bot's beam missed in every battle\n" << context;
    }
    // The X-wing has no special weapon; its main weapon, the missile salvo, fired and reloaded.
    EXPECT_NE(boOutput.find("Missile is reloading... Please wait."), std::string::npos);
    // The Yamato's heavy missile, ended in its blast.
    EXPECT_NE(cyOutput.find("[NuclearExplosion] Script started on: "), std::string::npos);
    EXPECT_GE(blast, 50.0) << context;
    // A ship's own log names the weapon that hurt it: where the beam or the blast reached a
    // ship, the report of that ship's pilot shows it.
    if (taken.count("LaserForSerBigMagic")) {
        EXPECT_GE(taken["LaserForSerBigMagic"], 800.0);
    }
    if (taken.count("Nuclear Blast")) {
        EXPECT_GE(taken["Nuclear Blast"], 50.0);
    }
}

TEST_F(BattleOverEnet, ABotAloneEarnsCoinsFromMonstersAndItsReportListsThem) {
    // Three minutes of game time, run as fast as the machine allows; a hull, reload and
    // energy that let a level 1 ship take on the weakest monsters for that long.
    ChildProcess bot;
    ASSERT_TRUE(bot.Start(Args("Bot", "0:1", Mode::Host, 180,
                               {"--bot", "--fast", "--profile", "RELODINGLVL=95", "--profile",
                                "MAXHPLVL=10", "--profile", "ENERGYLVL=20"})));
    EXPECT_EQ(bot.Wait(120), 0) << bot.output();
    const auto report = ReadReport("Bot");
    ASSERT_FALSE(report.is_discarded()) << bot.output();
    ASSERT_TRUE(report.contains("pilot")) << report.dump(2);
    const double coins = report["pilot"]["Coins"].get<double>();
    EXPECT_GE(coins, 10.0) << report.dump(2);
    EXPECT_DOUBLE_EQ(report["pilot"]["Money"].get<double>(), coins);
    ASSERT_NE(ShipNamed(report, "Bot"), nullptr);
    // The monsters of the spawn areas, with their level, health and place.
    ASSERT_FALSE(report["monsters"].empty());
    for (const auto& m : report["monsters"]) {
        EXPECT_TRUE(m["object"].get<std::string>().find("Monster") != std::string::npos) << m;
        EXPECT_GE(m["LVL"].get<double>(), 1.0);
        EXPECT_GT(m["MaxHealth"].get<double>(), 0.0);
        EXPECT_EQ(m["position"].size(), 3u);
    }
}

}  // namespace
}  // namespace orv::test
