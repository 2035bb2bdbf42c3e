// Who can take a listen battle over, and who can follow it there: players on the host's own
// network can; a player that reaches the host from the internet sits behind a router nobody
// else can pass, so its battle ends with the host, saying so. The keys the heir is given
// check a returning player without letting the heir be one.
#include <gtest/gtest.h>

#include <set>

#include "NetTestWorld.hpp"
#include "net/HostedRelay.hpp"
#include "net/ResumeTable.hpp"

namespace orv::test {
namespace {

using namespace net;

TEST(Succession, OnlyLoopbackPrivateAndLinkLocalAddressesCanServeOthers) {
    const struct {
        const char* address;
        bool local;
    } cases[] = {
        {"127.0.0.1:7777", true},     {"127.255.255.255", true}, {"126.255.255.255", false},
        {"10.0.0.0", true},           {"10.255.255.255", true},  {"11.0.0.0", false},
        {"9.255.255.255", false},     {"172.15.255.255", false}, {"172.16.0.0", true},
        {"172.31.255.255", true},     {"172.32.0.0", false},     {"192.167.255.255", false},
        {"192.168.0.0", true},        {"192.168.255.255", true}, {"192.169.0.0", false},
        {"169.254.0.1", true},        {"169.255.0.0", false},    {"100.64.0.1", false},
        {"203.0.113.7:40000", false}, {"8.8.8.8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const auto ip = Ipv4Number(c.address);
        ASSERT_TRUE(ip.has_value());
        EXPECT_EQ(OnLocalNetwork(*ip), c.local);
    }
    EXPECT_FALSE(Ipv4Number("localhost").has_value());
    EXPECT_EQ(Ipv4Text(*Ipv4Number("192.168.1.7:9")), "192.168.1.7");
}

TEST(Succession, AKeyGivenToTheHeirAsItsHashTakesOnlyItsPlayerBack) {
    ResumeTable table;
    ResumeToken key{}, other{};
    ResumeTable::NewToken(key);
    ResumeTable::NewToken(other);
    const PlayerId bo{2}, cy{3};
    table.Expect(bo, ResumeTable::Hash(key), 10.0, 60.0);
    EXPECT_EQ(table.Redeem(bo, key), ResumeTable::Verdict::Resumed);
    EXPECT_EQ(table.Redeem(bo, other), ResumeTable::Verdict::BadToken);
    // What the heir holds is no key: the hash shown as a token does not pass.
    EXPECT_EQ(table.Redeem(bo, ResumeTable::Hash(key)), ResumeTable::Verdict::BadToken);
    EXPECT_EQ(table.Redeem(cy, key), ResumeTable::Verdict::Unknown);
    // Held for the window, from the moment of the take-over.
    EXPECT_TRUE(table.Expire(69.9).empty());
    EXPECT_EQ(table.Expire(70.0), std::vector<PlayerId>{bo});
    // Once back, the player gets an ordinary token again.
    table.Expect(bo, ResumeTable::Hash(key), 0.0, 60.0);
    table.Release(bo);
    const ResumeToken fresh = table.Issue(bo);
    table.Hold(bo, 1.0, 60.0);
    EXPECT_EQ(table.Redeem(bo, fresh), ResumeTable::Verdict::Resumed);
    EXPECT_EQ(table.Redeem(bo, key), ResumeTable::Verdict::BadToken);
}

/// The hub, with the relay seeing the links in `publicLinks` as coming from the internet.
class AddressedNetwork final : public Network {
public:
    AddressedNetwork(std::shared_ptr<Network> inner, std::set<PeerHandle> publicLinks)
        : inner_(std::move(inner)), public_(std::move(publicLinks)) {}
    std::unique_ptr<Transport> Listen(std::uint16_t port, int maxPeers,
                                      std::string& error) override {
        auto t = inner_->Listen(port, maxPeers, error);
        return t ? std::make_unique<Seen>(std::move(t), public_) : nullptr;
    }
    std::unique_ptr<Transport> Connect(const std::string& address, std::uint16_t port,
                                       std::string& error) override {
        return inner_->Connect(address, port, error);
    }

private:
    class Seen final : public Transport {
    public:
        Seen(std::unique_ptr<Transport> inner, std::set<PeerHandle> publicLinks)
            : inner_(std::move(inner)), public_(std::move(publicLinks)) {}
        bool Poll(double now, TransportEvent& out) override { return inner_->Poll(now, out); }
        void Send(PeerHandle p, std::span<const std::uint8_t> d) override { inner_->Send(p, d); }
        void Disconnect(PeerHandle p) override { inner_->Disconnect(p); }
        void Drop(PeerHandle p) override { inner_->Drop(p); }
        std::uint16_t LocalPort() const override { return inner_->LocalPort(); }
        std::string PeerAddress(PeerHandle p) const override {
            return public_.contains(p) ? "203.0.113." + std::to_string(p) + ":40000"
                                       : inner_->PeerAddress(p);
        }

    private:
        std::unique_ptr<Transport> inner_;
        std::set<PeerHandle> public_;
    };
    std::shared_ptr<Network> inner_;
    std::set<PeerHandle> public_;
};

struct FromAfar {
    std::set<PeerHandle> publicLinks;  ///< the host's own link is 1, then peers 1 and 2
    bool oneTakesOver;
};

class ThroughTheInternet : public ::testing::TestWithParam<FromAfar> {};

TEST_P(ThroughTheInternet, APlayerTheHeirCannotServeIsToldItsBattleEndsWithTheHost) {
    NetTestWorld w(3);
    auto hub = std::shared_ptr<LoopbackHub>(&w.hub(), [](LoopbackHub*) {});
    w.runtime(0)
        .SetService(std::make_unique<Session>(
            w.runtime(0), std::make_shared<AddressedNetwork>(hub, GetParam().publicLinks)))
        .SetJoinIdentity("Peer 0", "");
    ASSERT_TRUE(w.ConnectAll());
    w.RunSeconds(1.5);
    const bool peer1Public = GetParam().publicLinks.contains(2);
    EXPECT_EQ(w.session(1).heir().IsValid(), !peer1Public);
    EXPECT_FALSE(w.session(2).heir().IsValid());  // public, or the heir itself is out of reach
    w.session(0).Shutdown("The game was stopped");
    HostedRelay::For(w.runtime(0)).HandOver();
    w.RunSeconds(3.0);
    EXPECT_EQ(w.session(2).state(), ConnectionState::Closed);
    EXPECT_NE(w.session(2).closeReason().find(GetParam().oneTakesOver
                                                  ? "cannot move to another player across the "
                                                    "internet"
                                                  : "no other player could take the battle over"),
              std::string::npos)
        << w.session(2).closeReason();
    EXPECT_EQ(w.session(1).IsConnected() && w.session(1).IsServer(), GetParam().oneTakesOver);
}

INSTANTIATE_TEST_SUITE_P(Players, ThroughTheInternet,
                         ::testing::Values(FromAfar{{3}, true}, FromAfar{{2, 3}, false}));

}  // namespace
}  // namespace orv::test
