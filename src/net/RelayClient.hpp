#pragma once
// The relay's record of one peer's link, shared by the relay's source files.
#include <deque>
#include <optional>

#include "net/Connection.hpp"
#include "net/Relay.hpp"
#include "net/StateSender.hpp"

namespace orv::net {

struct Relay::Client {
    PeerHandle peer = 0;
    PlayerId player;
    bool welcomed = false;
    bool closing = false;
    double closeAt = 0.0;
    double strikes = 0.0;
    double strikesAt = 0.0;
    bool kick = false;
    double messageTokens = 0.0;
    double datagramTokens = 0.0;
    double lastRefill = 0.0;
    double connectedAt = 0.0;
    std::uint64_t bytesSent = 0;
    std::uint64_t datagramsSent = 0;
    std::string name;      // the pilot's, from its Hello
    std::string joinName;  // the Hello's name as sent, for the name rule
    std::string address;   // the transport's, at connect
    double joinedAt = 0.0;
    std::uint32_t heardAtTick = 0;    // the relay's step when its last datagram came
    std::vector<std::uint8_t> nonce;  // of the challenge it must answer; empty: none asked
    std::string farewell;             // why it leaves once its last message is through
    bool resume = false;              // its Hello asked for a held player back, once admitted
    PlayerId resumePlayer;
    std::optional<Message> waitingHello;  // sent to a standby relay: answered at TakeOver
    bool toldHeir = false;                // knows an heir it can reach
    ResumeToken resumeToken{};
    Connection connection;
    StateSender state;
    double linkTokens = 0.0;     // bytes the link may still send now (negative: in debt)
    double linkAt = -1.0;        // when they were last topped up; negative: never
    NetworkId eye;               // the object it flies, as last found
    double refusedSpawns = 0.0;  // refused spawns not yet forgiven (see RelayConfig)
    double refusedSpawnsAt = 0.0;
    std::uint32_t clock = 0;  // its session tick, from its latest datagram
    struct Held {
        StateEntry entry;
        std::uint64_t number = 0;
        double at = 0.0;
    };
    std::deque<Held> held;  // state for objects whose spawn has not arrived yet

    Client(PeerHandle p, ConnectionConfig cc, double now)
        : peer(p), lastRefill(now), connectedAt(now), connection(cc, now) {}
};

}  // namespace orv::net
