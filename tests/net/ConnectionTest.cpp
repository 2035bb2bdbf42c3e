// The reliable ordered channel and acknowledgements, over a bad link.
#include <gtest/gtest.h>

#include "net/Connection.hpp"
#include "net/LoopbackHub.hpp"

namespace orv::net {
namespace {

/// Two connections over the hub, stepped at 50 Hz.
struct Link {
    explicit Link(LinkConditions c, std::uint64_t seed = 3) : hub(seed, c) {
        std::string error;
        // The server has to listen on port 1 before the client connects to it. Neither side counts
        // as connected yet: the polling in Step picks up those events.
        server = hub.Listen(1, 4, error);
        client = hub.Connect("127.0.0.1", 1, error);
    }
    void Step(const std::function<void(std::vector<std::uint8_t>&)>& onServerMessage,
              const std::function<void(std::vector<std::uint8_t>&)>& onClientMessage = {}) {
        // Time is simulated, so 50 steps make one second and a long exchange needs no real
        // waiting.
        now += 0.02;
        TransportEvent e;
        // Both ends read before either writes, so what a side sends at the end of a step can
        // already acknowledge what it read in that step.
        while (server->Poll(now, e)) {
            if (e.type == TransportEvent::Type::Connected) serverPeer = e.peer;
            if (e.type != TransportEvent::Type::Received) continue;
            std::vector<std::vector<std::uint8_t>> messages;
            // The result is ignored because a link that duplicates datagrams delivers stale ones
            // as a matter of course. One datagram may yield no message or several, as when it
            // fills a gap.
            serverSide.ReadPacket(e.data, now, messages, nullptr);
            for (auto& m : messages) onServerMessage(m);
        }
        while (client->Poll(now, e)) {
            if (e.type == TransportEvent::Type::Connected) connected = true;
            if (e.type != TransportEvent::Type::Received) continue;
            std::vector<std::vector<std::uint8_t>> messages;
            clientSide.ReadPacket(e.data, now, messages, nullptr);
            for (auto& m : messages)
                if (onClientMessage) onClientMessage(m);
        }
        // Written on every step, even with no new message: these datagrams also carry
        // acknowledgements and repeat what was lost.
        if (connected) client->Send(0, clientSide.WritePacket(now, nullptr));
        if (serverPeer) server->Send(*serverPeer, serverSide.WritePacket(now, nullptr));
    }
    // Declared before the transports it hands out, so it is destroyed after them.
    LoopbackHub hub;
    std::unique_ptr<Transport> server, client;
    Connection clientSide, serverSide;
    std::optional<PeerHandle> serverPeer;
    bool connected = false;
    double now = 0.0;
};

std::vector<std::uint8_t> Numbered(std::uint32_t n, std::size_t size) {
    // The size must be at least 4, for the number goes in the first four bytes, lowest first.
    // Number 300 gives 2C 01 00 00 and then filler bytes of 34, the low byte of 2100.
    std::vector<std::uint8_t> bytes(size, static_cast<std::uint8_t>(n * 7));
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    return bytes;
}

std::uint32_t NumberOf(const std::vector<std::uint8_t>& b) {
    // The top byte is widened to unsigned first, because a value of 128 or more shifted by 24 does
    // not fit a signed int. Needs at least four bytes.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

TEST(Connection, EveryReliableMessageArrivesOnceAndInOrderOverABadLink) {
    // 200 ms round trip, 20 % loss, 4 % reordering and duplicates, some jitter.
    Link link({.latency = 0.1, .jitter = 0.01, .loss = 0.2, .duplicate = 0.04, .reorder = 0.04});
    std::vector<std::uint32_t> got;
    const std::uint32_t total = 3000;
    std::uint32_t sent = 0;
    // Three messages a step queue all 3000 within the first 1000 steps. The remaining 2000, or 40
    // simulated seconds, are there for repeats, and the limit keeps a stuck channel from looping
    // forever.
    for (int step = 0; step < 3000 && got.size() < total; ++step) {
        // Bursts of messages of varied sizes, some as large as a message may be.
        for (int k = 0; k < 3 && sent < total; ++k, ++sent) {
            // Never below 4, so the number always fits. Message 1 has 4 + 37 = 41 bytes and
            // message 4 has 4 + 148 % 120 = 32; each fiftieth draws from the much wider range.
            const std::size_t size =
                4 + (sent * 37) % (sent % 50 == 0 ? kMaxMessageBytes - 4 : 120);
            ASSERT_TRUE(link.clientSide.SendMessage(Numbered(sent, size)));
        }
        link.Step([&](std::vector<std::uint8_t>& m) {
            const std::uint32_t n = NumberOf(m);
            // Rebuilds the message from its own number and length, so a changed byte shows. A
            // failure here leaves only the lambda, but the message is then not counted and the
            // size check below fails as well.
            ASSERT_EQ(m, Numbered(n, m.size()));
            got.push_back(n);
        });
    }
    ASSERT_EQ(got.size(), total);
    for (std::uint32_t i = 0; i < total; ++i) ASSERT_EQ(got[i], i);
    // Makes sure the link really was bad; without losses the test would prove little.
    EXPECT_GT(link.hub.stats().dropped, 100u);
    // Twice the one-way latency of 0.1 s, with room for jitter and for the 0.02 s steps.
    EXPECT_NEAR(link.clientSide.rtt(), 0.2, 0.08);
    // Once everything is through, nothing stays queued.
    for (int i = 0; i < 200; ++i) link.Step([](auto&) {});
    EXPECT_TRUE(link.clientSide.Idle());
}

TEST(Connection, RejectsDatagramsThatNoHonestSenderWrites) {
    // One connection takes all the datagrams of this test, so the refused ones must also leave it
    // fit to accept the good one at the end.
    Connection c;
    std::vector<std::vector<std::uint8_t>> out;
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // wrong magic
        {kWireMagic, 1},                    // truncated header
        std::vector<std::uint8_t>(kMaxDatagramBytes + 1, kWireMagic),
    };
    for (const auto& d : bad)
        EXPECT_EQ(c.ReadPacket(d, 0.0, out, nullptr), Connection::ReadResult::Malformed);
    // One message (id, long form, length), one byte of it, no state.
    auto datagram = [](std::uint16_t id, bool longForm, std::uint64_t length) {
        WriteStream w;
        w.Bits(kWireMagic, 8);
        w.Bits(5, 16);
        w.Bits(0, 1);  // nothing received yet
        w.Bits(1, 1);
        w.Bits(1, 7);
        w.Bits(id, 16);
        w.Bits(longForm ? 1 : 0, 1);
        // The field holds the length less one: 0 goes with the single byte 0xAB that follows. It
        // takes 6 bits in the short form and 11 in the long.
        w.Bits(length, longForm ? 11 : 6);
        w.Bits(0xAB, 8);
        w.Bits(0, 1);
        return w.Take();
    };
    EXPECT_EQ(c.ReadPacket(datagram(30000, false, 0), 0.0, out, nullptr),
              Connection::ReadResult::Malformed)
        << "a message id far beyond the window";
    // The value 1 fits in the 6 bits of the short form, so a length has just one valid encoding.
    EXPECT_EQ(c.ReadPacket(datagram(0, true, 1), 0.0, out, nullptr),
              Connection::ReadResult::Malformed)
        << "a short message's length in the long form";
    EXPECT_TRUE(out.empty());
    // The same builder with proper values is accepted, so the refusals above came from the id and
    // the length form and not from the rest of the layout.
    ASSERT_EQ(c.ReadPacket(datagram(0, false, 0), 0.0, out, nullptr), Connection::ReadResult::Ok);
    EXPECT_EQ(out, std::vector<std::vector<std::uint8_t>>{{0xAB}});
}

TEST(Connection, ALateDatagramIsTakenOnceAndFillsTheGapInOrder) {
    Connection a, b;
    a.SendMessage({1});
    auto first = a.WritePacket(0.0, nullptr);
    a.SendMessage({2});
    // Nothing has come back from the other side, so message 1 is still unacknowledged 0.2 s later
    // and goes out again.
    auto second = a.WritePacket(0.2, nullptr);  // carries message 1 again, and 2
    std::vector<std::vector<std::uint8_t>> out;
    // The second arrives first: both messages are delivered, in order.
    ASSERT_EQ(b.ReadPacket(second, 0.0, out, nullptr), Connection::ReadResult::Ok);
    const std::uint64_t secondNumber = b.lastReadNumber();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], std::vector<std::uint8_t>{1});
    // The late first is still taken (numbered before the second), its message not repeated.
    out.clear();
    EXPECT_EQ(b.ReadPacket(first, 0.0, out, nullptr), Connection::ReadResult::Ok);
    // The number belongs to the datagram read last, not to the highest one seen, so it steps back
    // by one here.
    EXPECT_EQ(b.lastReadNumber() + 1, secondNumber);
    EXPECT_TRUE(out.empty());
    // Repeats are stale.
    EXPECT_EQ(b.ReadPacket(first, 0.0, out, nullptr), Connection::ReadResult::Stale);
    EXPECT_EQ(b.ReadPacket(second, 0.0, out, nullptr), Connection::ReadResult::Stale);
}

TEST(Connection, DatagramNumbersKeepCountingAcrossTheSequenceWrap) {
    Connection a, b;
    std::vector<std::vector<std::uint8_t>> out;
    std::uint64_t last = 0;
    // 70000 datagrams take the 16-bit sequence past 65536 and round once, while the number the
    // reader reports must go on rising by one.
    for (int i = 0; i < 70000; ++i) {
        auto d = a.WritePacket(i * 0.02, nullptr);
        ASSERT_EQ(b.ReadPacket(d, i * 0.02, out, nullptr), Connection::ReadResult::Ok) << i;
        // The first datagram has no predecessor to compare with.
        if (i > 0) {
            ASSERT_EQ(b.lastReadNumber(), last + 1) << i;
        }
        last = b.lastReadNumber();
    }
}

}  // namespace
}  // namespace orv::net
