#pragma once
// One end of a link between a peer and the relay, over unreliable datagrams: sequence
// numbers and acknowledgements, a reliable ordered message channel (messages are resent in
// later datagrams until acknowledged, and delivered once, in order), round-trip time, and
// the unreliable state block that each datagram carries after the messages.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "net/Stream.hpp"
#include "net/Wire.hpp"

namespace orv::net {

/// Wrapping comparison of 16-bit sequence numbers.
constexpr bool SequenceGreater(std::uint16_t a, std::uint16_t b) {
    return ((a > b) && (a - b <= 32768)) || ((a < b) && (b - a > 32768));
}

struct ConnectionConfig {
    double resendInterval = 0.1;     ///< seconds before an unacknowledged message goes again
    double timeout = 5.0;            ///< seconds of silence before the link counts as lost
    std::size_t maxBacklog = 16384;  ///< queued messages before the link is given up
    /// Pace of first sends of messages (0: unpaced). A peer keeps under the relay's limit this
    /// way: a burst of calls (coins from a crowd of monsters dying at once) is spread out
    /// instead of earning the link a disconnect.
    double messagesPerSecond = 0.0;
    double messageBurst = 0.0;
};

/// The pace of a peer's messages towards the relay: below the relay's own limit
/// (`RelayConfig::messagesPerSecond` and `messageBurst`), so late deliveries after a loss
/// never add up to more than the relay allows.
inline constexpr double kPeerMessagesPerSecond = 400.0;
inline constexpr double kPeerMessageBurst = 2000.0;

class Connection {
public:
    static constexpr std::uint16_t kWindow = 1024;

    explicit Connection(ConnectionConfig config = {}, double now = 0.0);

    /// Queues a reliable message; its id, or none when the backlog is full (drop the link).
    std::optional<std::uint16_t> SendMessage(std::vector<std::uint8_t> bytes);

    /// Builds the next datagram: acks, due messages, then whatever `writeState` adds (it may
    /// write nothing). `writeState` gets the stream and this datagram's sequence.
    std::vector<std::uint8_t> WritePacket(
        double now, const std::function<void(WriteStream&, std::uint16_t)>& writeState);

    enum class ReadResult { Ok, Stale, Malformed };
    /// Reads a datagram: acknowledged datagrams and messages are reported through the
    /// callbacks, newly deliverable messages appended to `messages`, and the state block given
    /// to `readState`, which returns false to reject it (the datagram is then not acknowledged).
    /// A datagram that arrives late, behind newer ones, is still taken (its messages fill gaps,
    /// its state is judged field by field by the caller); only a repeat, or one too old to
    /// tell from a repeat, is Stale.
    ReadResult ReadPacket(std::span<const std::uint8_t> datagram, double now,
                          std::vector<std::vector<std::uint8_t>>& messages,
                          const std::function<bool(ReadStream&)>& readState);

    /// The templates each direction's spawns have spelled out so far (see EncodeMessage).
    SpawnTemplateTable sentTemplates;
    SpawnTemplateTable heardTemplates;

    std::function<void(std::uint16_t sequence)> onPacketAcked;
    std::function<void(std::uint16_t messageId)> onMessageAcked;

    /// The datagram last taken by ReadPacket, numbered without wrapping: a receiver compares
    /// these to keep the newest value of each field when datagrams arrive out of order.
    std::uint64_t lastReadNumber() const { return lastReadNumber_; }

    double rtt() const { return rtt_; }
    /// Share of recent datagrams sent here that the other end never acknowledged (smoothed).
    double loss() const { return loss_; }
    bool TimedOut(double now) const { return now - lastReceive_ > config_.timeout; }
    std::size_t pendingMessages() const { return sendQueue_.size(); }
    /// True once every queued message has been acknowledged.
    bool Idle() const { return sendQueue_.empty(); }

private:
    struct Outgoing {
        std::uint16_t id;
        std::vector<std::uint8_t> bytes;
        double lastSent = -1.0;
        bool acked = false;
    };
    struct SentPacket {
        std::uint16_t sequence = 0;
        bool valid = false;
        bool acked = false;
        double time = 0.0;
        std::vector<std::uint16_t> messageIds;
    };
    void Ack(std::uint16_t sequence, double now, bool sampleRtt);

    ConnectionConfig config_;
    std::uint16_t nextSequence_ = 0;
    std::uint16_t nextMessageId_ = 0;
    std::deque<Outgoing> sendQueue_;  // oldest first; acked ones are popped from the front
    double messageTokens_ = 0.0;      // first sends still allowed now, when paced
    double tokensAt_ = 0.0;
    std::vector<SentPacket> sent_;
    // Receive side.
    bool receivedAny_ = false;
    std::uint16_t newestReceived_ = 0;
    std::uint64_t newestNumber_ = 0;  // newestReceived_ without wrapping
    std::uint64_t lastReadNumber_ = 0;
    std::vector<std::int32_t> receivedRing_;  // sequence stored at sequence % size, or -1
    std::uint16_t nextDeliver_ = 0;
    std::vector<std::optional<std::vector<std::uint8_t>>> receiveBuffer_;
    double lastReceive_;
    double rtt_ = 0.2;
    double loss_ = 0.0;
};

}  // namespace orv::net
