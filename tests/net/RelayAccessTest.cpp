// The operator's say over who joins a relay: a private battle's password proven without being
// sent, bans at the handshake, players removed with a reason, and lines for the pilots' logs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "NetTestWorld.hpp"
#include "TempDir.hpp"
#include "net/RelayAccess.hpp"

namespace orv::test {
namespace {

using namespace net;

// The caller keeps its own pointer to the access rules, so a test can still ban an address while
// the relay that shares them is running.
NetTestOptions Dedicated(int peers, std::shared_ptr<RelayAccess> access) {
    NetTestOptions o;
    o.peers = peers;
    o.dedicated = true;
    o.relay.access = std::move(access);
    return o;
}

/// Runs until peer i is in or its session closed.
bool Join(NetTestWorld& w, int i, const std::string& name, const std::string& password) {
    Session& s = w.session(i);
    s.SetJoinIdentity(name, password);
    s.StartJoin("127.0.0.1", NetTestWorld::kPort);
    // Stops on either outcome, so a refusal does not use up the five seconds. False can mean
    // refused or still unanswered, which is why the tests also look at closeReason.
    w.world().RunUntil([&s] { return s.IsConnected() || s.state() == ConnectionState::Closed; },
                       5.0);
    return s.IsConnected();
}

TEST(RelayAccess, APrivateBattleAdmitsTheRightPasswordOnlyAndNeverSeesItOnTheWire) {
    auto access = std::make_shared<RelayAccess>();
    ASSERT_TRUE(access->SetPassword("correct horse"));
    NetTestWorld w(Dedicated(4, access));
    struct Case {
        const char* pilot;
        const char* password;
        bool admitted;
        const char* reason;
    };
    // The wrong tries are near misses: one drops the last letter and one differs only in the case
    // of the first, so neither a prefix nor a case-blind match may pass. An empty password has a
    // reason of its own.
    const Case cases[] = {
        {"Ann", "correct horse", true, ""},
        {"Bo", "correct hors", false, "wrong password"},
        {"Cy", "", false, "this battle is private: a password is needed"},
        {"Di", "Correct horse", false, "wrong password"},
    };
    // Each pilot uses a fresh peer. Di must still hear "wrong password" after Bo's failed try, so
    // the default allowance for wrong guesses has to cover both.
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.pilot);
        EXPECT_EQ(Join(w, i, c.pilot, c.password), c.admitted);
        if (!c.admitted) {
            EXPECT_TRUE(w.session(i).refused());
            EXPECT_NE(w.session(i).closeReason().find(c.reason), std::string::npos)
                << w.session(i).closeReason();
        }
    }
    // Only Ann is listed. The three refusals are Bo, Cy and Di, so giving no password counts as a
    // password refusal too.
    ASSERT_EQ(w.relay()->Peers().size(), 1u);
    EXPECT_EQ(w.relay()->Peers()[0].name, "Ann");
    EXPECT_EQ(w.relay()->stats().refusedPassword, 3u);
    // The password appears in no log line of the relay or of any peer.
    EXPECT_EQ(w.relayLogs().Text().find("horse"), std::string::npos);
    // The word searched for is part of both Ann's right password and Di's wrong one, so neither an
    // accepted nor a refused attempt may leak into a log.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w.logs(i).Text().find("horse"), std::string::npos);
}

TEST(RelayAccess, GuessingThePasswordIsSlowedPerAddress) {
    auto access = std::make_shared<RelayAccess>();
    ASSERT_TRUE(access->SetPassword("swordfish"));
    NetTestOptions o = Dedicated(4, access);
    // Two wrong guesses use up the allowance, so the third join is turned away whatever it offers.
    // Each try comes from a different session, which shows that the count follows the address and
    // not the connection.
    o.relay.wrongPasswordsPerMinute = 2;
    NetTestWorld w(o);
    EXPECT_FALSE(Join(w, 0, "Eve", "guess1"));
    EXPECT_FALSE(Join(w, 1, "Eve", "guess2"));
    // Even the right password waits now, with the reason.
    EXPECT_FALSE(Join(w, 2, "Eve", "swordfish"));
    EXPECT_NE(w.session(2).closeReason().find("too many wrong passwords"), std::string::npos)
        << w.session(2).closeReason();
    // Simulated time, just past the minute over which wrong guesses are counted.
    w.RunSeconds(61.0);
    EXPECT_TRUE(Join(w, 3, "Eve", "swordfish"));
}

TEST(RelayAccess, APublicBattleAsksForNoPassword) {
    // No SetPassword call, which is what makes the battle public; a password offered anyway is
    // ignored and not counted as a refusal.
    NetTestWorld w(Dedicated(1, std::make_shared<RelayAccess>()));
    ASSERT_TRUE(Join(w, 0, "Ann", "a password nobody asked for"));
    EXPECT_EQ(w.relay()->stats().refusedPassword, 0u);
}

TEST(RelayAccess, JoinAndLeaveLinesNameThePilotAndItsAddress) {
    // Peer 2 tries first and is refused, yet Ann and Bo are expected to become players 1 and 2: a
    // refused join uses up no player number.
    NetTestWorld w(Dedicated(3, std::make_shared<RelayAccess>()));
    // A name that would forge a line of its own is refused, and its refusal forges none.
    ASSERT_FALSE(Join(w, 2, "Ann\n[Relay] Player 9 joined", ""));
    EXPECT_EQ(w.session(2).closeReason(),
              "The session host refused to let this peer in: this pilot name cannot be used: a "
              "pilot name may not hold control or invisible characters");
    EXPECT_EQ(w.relayLogs().Count("Player 9 joined"), 0);
    ASSERT_TRUE(Join(w, 0, "Ann", ""));
    ASSERT_TRUE(Join(w, 1, "Bo", ""));
    // Taken while both are in, because Bo's address is still needed for the leave line after the
    // relay has dropped him.
    const auto peers = w.relay()->Peers();
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0].name, "Ann");
    EXPECT_FALSE(peers[0].address.empty());
    EXPECT_TRUE(w.relayLogs().Contains("Player 2 joined: \"Bo\" from " + peers[1].address));
    w.session(1).Shutdown("bye");
    // Gives the goodbye time to reach the relay before its log is read.
    w.RunSeconds(0.5);
    EXPECT_TRUE(w.relayLogs().Contains("Player 2 left: \"Bo\" (" + peers[1].address + ")"))
        << w.relayLogs().Text();
}

TEST(RelayAccess, ARemovedPlayerIsToldWhyAndABannedAddressIsRefusedOnReturn) {
    auto access = std::make_shared<RelayAccess>();
    NetTestWorld w(Dedicated(3, access));
    ASSERT_TRUE(Join(w, 0, "Ann", ""));
    ASSERT_TRUE(Join(w, 1, "Bo", ""));
    const auto peers = w.relay()->Peers();
    ASSERT_EQ(peers.size(), 2u);

    // The list copied above supplies both the player to remove here and the address to ban later,
    // when Bo is no longer among the relay's peers.
    ASSERT_TRUE(w.relay()->RemovePlayer(peers[1].player, "kicked by the operator"));
    w.RunSeconds(1.5);
    EXPECT_EQ(w.session(1).state(), ConnectionState::Closed);
    EXPECT_EQ(w.session(1).closeReason(), "Removed from the battle: kicked by the operator");
    EXPECT_TRUE(w.relayLogs().Contains("Player 2 was removed (kicked by the operator): \"Bo\""));
    EXPECT_EQ(w.relay()->Peers().size(), 1u);
    EXPECT_TRUE(w.session(0).IsConnected());  // the others play on
    // Ann's own session has to learn of the removal too: two players become one.
    EXPECT_EQ(w.session(0).Players().size(), 1u);

    // Banned by the address it had (the hub's links all come from one machine, as a player's
    // would): the next link from there is refused at the handshake.
    std::string problem;
    EXPECT_FALSE(access->Ban("not an address", problem));
    EXPECT_TRUE(access->Ban(peers[1].address, problem)) << problem;
    EXPECT_TRUE(access->IsBanned("127.0.0.1:1"));
    EXPECT_FALSE(access->IsBanned("127.0.0.2:1"));
    EXPECT_FALSE(Join(w, 2, "Cy", ""));
    EXPECT_NE(w.session(2).closeReason().find("banned"), std::string::npos)
        << w.session(2).closeReason();
    EXPECT_TRUE(w.session(0).IsConnected());  // a ban turns away arrivals; kick removes
    EXPECT_TRUE(access->Unban("127.0.0.1", problem));
    // The second call finds nothing left to lift and reports false.
    EXPECT_FALSE(access->Unban("127.0.0.1", problem));
    // One refusal for Cy and one removal for Bo: banning an address adds nothing to the removed
    // count.
    EXPECT_EQ(w.relay()->stats().refusedBanned, 1u);
    EXPECT_EQ(w.relay()->stats().removed, 1u);
}

TEST(RelayAccess, TheMessageOfTheDayAndTheOperatorsWordReachThePilotsSanitised) {
    auto access = std::make_shared<RelayAccess>();
    access->SetMessageOfTheDay("  Welcome to <b>Orvane</b>\r\n night  ");
    NetTestWorld w(Dedicated(2, access));
    ASSERT_TRUE(Join(w, 0, "Ann", ""));
    w.RunSeconds(0.2);
    ASSERT_EQ(w.session(0).notices().size(), 1u);
    // The outer spaces are trimmed, the angle brackets dropped but the letters between them kept,
    // and the line break removed, leaving just the one space before "night".
    EXPECT_EQ(w.session(0).notices()[0], "Welcome to bOrvane/b night");
    ASSERT_TRUE(Join(w, 1, "Bo", ""));
    w.relay()->Notify("Restart in 5 minutes");
    w.RunSeconds(0.2);
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(w.session(i).notices().empty());
        EXPECT_EQ(w.session(i).notices().back(), "Restart in 5 minutes");
    }
    // Bo joined after the greeting was set and before the notice went out, so he has both, with
    // the notice last.
    EXPECT_EQ(w.session(1).noticeCount(), 2u);  // its own greeting, then the word to all
    EXPECT_TRUE(w.logs(1).Contains("From the server: Restart in 5 minutes"));
}

TEST(RelayAccess, LinesAndAddressesAreCheckedBeforeUse) {
    struct Line {
        const char* in;
        std::size_t max;
        const char* out;
    };
    // Control characters vanish without leaving a space, so "a\nb\rc" becomes "abc". The limit
    // counts bytes but never splits a character: two 2-byte letters cut at 3 bytes leave one whole
    // letter of 2.
    for (const Line& c :
         {Line{"plain", 64, "plain"}, Line{" \tpad \x7f ", 64, "pad"},
          Line{"<color=red>x</color>", 64, "color=redx/color"}, Line{"a\nb\rc", 64, "abc"},
          Line{"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"}, Line{"abcdef", 4, "abcd"}}) {
        EXPECT_EQ(SanitiseLine(c.in, c.max), c.out) << c.in;
    }
    // A port is accepted and stripped. The rejected list covers too few and too many groups, a
    // group above 255, IPv6, host names and trailing text.
    EXPECT_EQ(ParseIpv4("127.0.0.1:5000"), "127.0.0.1");
    EXPECT_EQ(ParseIpv4("10.1.2.3"), "10.1.2.3");
    for (const char* bad : {"", "localhost", "1.2.3", "1.2.3.4.5", "256.1.1.1", "::1", "a; rm"})
        EXPECT_FALSE(ParseIpv4(bad)) << bad;
}

TEST(RelayAccess, BansOutliveTheServerInTheirFile) {
    TempDir dir("bans");
    const std::string path = (dir.path() / "bans.txt").string();
    {
        // This object is gone before the file is read again, so the bans found later can only come
        // from disk. No save is called for: Ban alone has to be enough.
        RelayAccess access;
        std::string error;
        ASSERT_TRUE(access.UseBanFile(path, error)) << error;  // not there yet: no bans
        EXPECT_TRUE(access.bans().empty());
        std::string problem;
        access.Ban("192.0.2.7:4000", problem);
        access.Ban("198.51.100.1", problem);
        EXPECT_TRUE(problem.empty()) << problem;
    }
    RelayAccess again;
    std::string error;
    ASSERT_TRUE(again.UseBanFile(path, error)) << error;
    // The first ban was given with a port and comes back without it.
    EXPECT_EQ(again.bans(), (std::vector<std::string>{"192.0.2.7", "198.51.100.1"}));
    std::ofstream(path, std::ios::app) << "not-an-address\n";
    RelayAccess broken;
    EXPECT_FALSE(broken.UseBanFile(path, error));
    EXPECT_NE(error.find(":4: \"not-an-address\" is not an IPv4 address"), std::string::npos)
        << error;
}

}  // namespace
}  // namespace orv::test
