/*
 * Builds and reads the datagrams of one end of a link. WritePacket numbers a datagram, adds acks
 * for what was received, picks due messages from the send queue and notes their ids in sent_.
 * ReadPacket parses a whole datagram before it changes any member, then passes the other end's
 * acks to Ack, which uses sent_ to retire queued messages, and releases buffered messages in id
 * order. Acks travel only inside datagrams, so an end with nothing to say must still call
 * WritePacket. Sequences and ids wrap at 16 bits, so their differences are cast back to 16 bits.
 */
#include "net/Connection.hpp"

#include <algorithm>

namespace orv::net {

namespace {
// Both ring sizes divide 65536, so slots stay in step when a sequence wraps: 65535 uses slot 1023
// and the next, 0, uses slot 0.
constexpr std::size_t kSentRing = 1024;
constexpr std::size_t kReceivedRing = 256;
// Datagram numbers start high so a late datagram's number never goes below zero.
constexpr std::uint64_t kFirstNumber = std::uint64_t{1} << 32;
// The message count is written in 7 bits, which hold at most 127.
constexpr std::size_t kMaxMessagesPerPacket = 127;
// Room kept for the header (at its longest) and the state block's framing.
constexpr std::size_t kHeaderBits = 8 + 16 + 1 + 16 + 1 + 32 + 1 + 1;
// A message's length: short ones (most) take the short form.
constexpr std::size_t kShortMessageBytes = 64;
// Six bits hold 0 to 63, so the short form stores the length minus one: 64 bytes is written as 63.
constexpr int kShortLengthBits = 6;
constexpr int kLongLengthBits = 11;

std::size_t LengthBits(std::size_t bytes) {
    return 1 + static_cast<std::size_t>(bytes <= kShortMessageBytes ? kShortLengthBits
                                                                    : kLongLengthBits);
}
// A datagram this many sends old is judged for the loss figure: its ack had time to come.
constexpr std::uint16_t kLossHorizon = 64;
constexpr double kLossSmoothing = 0.02;
}  // namespace

// The received ring starts at -1, which no 16-bit sequence equals; with 0 there, sequence 0 would
// look already received.
Connection::Connection(ConnectionConfig config, double now)
    : config_(config),
      sent_(kSentRing),
      receivedRing_(kReceivedRing, -1),
      receiveBuffer_(kWindow),
      lastReceive_(now) {
    messageTokens_ = config_.messageBurst;
    tokensAt_ = now;
}

std::optional<std::uint16_t> Connection::SendMessage(std::vector<std::uint8_t> bytes) {
    // An empty message has no encoding, as the short form would store its length as -1.
    if (bytes.empty() || bytes.size() > kMaxMessageBytes) return std::nullopt;
    if (sendQueue_.size() >= config_.maxBacklog) return std::nullopt;
    // Ids are handed out in queue order without gaps; Ack relies on this to turn an id into a
    // queue index.
    const std::uint16_t id = nextMessageId_++;
    sendQueue_.push_back({id, std::move(bytes)});
    return id;
}

std::vector<std::uint8_t> Connection::WritePacket(
    double now, const std::function<void(WriteStream&, std::uint16_t)>& writeState) {
    const std::uint16_t sequence = nextSequence_++;
    // Judges the datagram sent 64 sends ago: writing sequence 100 judges 36. If 36 was never
    // acknowledged, a loss of 0.10 becomes 0.10 + 0.90 * 0.02 = 0.118. The sequence comparison
    // skips slots not yet filled by that datagram.
    if (const SentPacket& old =
            sent_[static_cast<std::uint16_t>(sequence - kLossHorizon) % kSentRing];
        old.valid && old.sequence == static_cast<std::uint16_t>(sequence - kLossHorizon))
        loss_ += ((old.acked ? 0.0 : 1.0) - loss_) * kLossSmoothing;
    WriteStream w(kMaxDatagramBytes);
    w.Bits(kWireMagic, 8);
    w.Bits(sequence, 16);
    // Bit i stands for the datagram i + 1 before the newest: with 500 newest, bit 0 is 499 and bit
    // 31 is 468.
    std::uint32_t ackBits = 0;
    if (receivedAny_) {
        for (int i = 0; i < 32; ++i) {
            const std::uint16_t s = static_cast<std::uint16_t>(newestReceived_ - 1 - i);
            if (receivedRing_[s % kReceivedRing] == s) ackBits |= 1u << i;
        }
    }
    w.Bits(receivedAny_ ? 1 : 0, 1);
    if (receivedAny_) {
        w.Bits(newestReceived_, 16);
        const bool all = ackBits == 0xFFFFFFFFu;
        w.Bits(all ? 1 : 0, 1);
        if (!all) w.Bits(ackBits, 32);
    }

    const bool paced = config_.messagesPerSecond > 0.0;
    if (paced) {
        // Tokens build up with time but never beyond the burst, so a long quiet spell cannot save
        // up a larger one.
        messageTokens_ = std::min(config_.messageBurst,
                                  messageTokens_ + (now - tokensAt_) * config_.messagesPerSecond);
        tokensAt_ = now;
    }
    // Due messages, oldest first, within the window the receiver can buffer.
    std::vector<Outgoing*> due;
    // The extra 7 bits are the message count, written once if there are messages.
    std::size_t bits = kHeaderBits + 7;
    std::optional<std::uint16_t> previous;
    if (!sendQueue_.empty()) {
        const std::uint16_t oldest = sendQueue_.front().id;
        for (Outgoing& m : sendQueue_) {
            // Ids 1024 or more past the oldest unacknowledged one wait, since the receiver might
            // refuse them as outside its window.
            if (static_cast<std::uint16_t>(m.id - oldest) >= kWindow) break;
            if (m.acked) continue;
            if (m.lastSent >= 0.0 && now - m.lastSent < config_.resendInterval) continue;
            // Every message after the first unsent one is unsent too: wait for the pace.
            if (paced && m.lastSent < 0.0 && messageTokens_ < 1.0) break;
            const bool follows = previous && static_cast<std::uint16_t>(*previous + 1) == m.id;
            const std::size_t need =
                (follows ? 1 : 1 + 16) + LengthBits(m.bytes.size()) + m.bytes.size() * 8;
            // Skips instead of stopping, because a smaller message later in the queue may still
            // fit.
            if (bits + need > kMaxDatagramBytes * 8 - 64) continue;
            previous = m.id;
            bits += need;
            // Only a first send costs a token; resends are free.
            if (paced && m.lastSent < 0.0) messageTokens_ -= 1.0;
            due.push_back(&m);
            if (due.size() == kMaxMessagesPerPacket) break;
        }
    }
    // Replaces the record from 1024 sends ago. An ack for that older datagram then fails the
    // sequence check in Ack and is ignored.
    SentPacket& record = sent_[sequence % kSentRing];
    record = SentPacket{sequence, true, false, now, {}};
    w.Bits(due.empty() ? 0 : 1, 1);
    if (!due.empty()) {
        w.Bits(due.size(), 7);
        for (std::size_t i = 0; i < due.size(); ++i) {
            Outgoing* m = due[i];
            if (i > 0) {
                const bool follows = static_cast<std::uint16_t>(due[i - 1]->id + 1) == m->id;
                w.Bits(follows ? 1 : 0, 1);
                if (!follows) w.Bits(m->id, 16);
            } else {
                w.Bits(m->id, 16);
            }
            const bool isShort = m->bytes.size() <= kShortMessageBytes;
            w.Bits(isShort ? 0 : 1, 1);
            if (isShort)
                w.Bits(m->bytes.size() - 1, kShortLengthBits);
            else
                w.Bits(m->bytes.size(), kLongLengthBits);
            w.Bytes(m->bytes.data(), m->bytes.size());
            m->lastSent = now;
            record.messageIds.push_back(m->id);
        }
    }
    // The state block follows a presence bit; an empty one costs that bit alone.
    const std::size_t room = w.bitsLeft() > 1 ? w.bitsLeft() - 1 : 0;
    // The state is written to a stream of its own, limited to the whole bytes left, so a block
    // that overflows is dropped entirely and never sent cut short.
    WriteStream bounded(room / 8);
    if (writeState) writeState(bounded, sequence);
    if (bounded.bitCount() > 0 && !bounded.overflow()) {
        w.Bits(1, 1);
        w.CopyBits(bounded.bytes(), bounded.bitCount());
    } else {
        w.Bits(0, 1);
    }
    return w.Take();
}

// Marks one sent datagram as received and retires the messages it carried. Each datagram is
// reported in many ack fields, so repeats return early and the callbacks fire once for it.
void Connection::Ack(std::uint16_t sequence, double now, bool sampleRtt) {
    SentPacket& p = sent_[sequence % kSentRing];
    if (!p.valid || p.sequence != sequence || p.acked) return;
    p.acked = true;
    // Only the newest acknowledged datagram is timed; the ack bits may report arrivals from long
    // before. A sample of 0.1 moves an estimate of 0.2 to 0.19.
    if (sampleRtt) {
        const double sample = now - p.time;
        if (sample >= 0.0) rtt_ += (sample - rtt_) * 0.1;
    }
    for (std::uint16_t id : p.messageIds) {
        if (sendQueue_.empty()) break;
        // Queue ids are consecutive, so the distance from the front is the index. A message
        // already popped through another datagram wraps to a large offset: id 5 with 7 in front
        // gives 65534, which is past the queue's end.
        const std::uint16_t offset = static_cast<std::uint16_t>(id - sendQueue_.front().id);
        if (offset >= sendQueue_.size()) continue;
        Outgoing& m = sendQueue_[offset];
        if (m.id != id || m.acked) continue;
        m.acked = true;
        if (onMessageAcked) onMessageAcked(id);
    }
    while (!sendQueue_.empty() && sendQueue_.front().acked) sendQueue_.pop_front();
    // Runs for datagrams without messages too, after the acknowledged front of the queue has been
    // popped.
    if (onPacketAcked) onPacketAcked(sequence);
}

Connection::ReadResult Connection::ReadPacket(std::span<const std::uint8_t> datagram, double now,
                                              std::vector<std::vector<std::uint8_t>>& messages,
                                              const std::function<bool(ReadStream&)>& readState) {
    if (datagram.size() > kMaxDatagramBytes) return ReadResult::Malformed;
    ReadStream r(datagram);
    std::uint64_t magic, sequence64, hasAck, ack64 = 0, ackBits64 = 0, hasMessages;
    if (!r.Bits(magic, 8) || magic != kWireMagic) return ReadResult::Malformed;
    if (!r.Bits(sequence64, 16) || !r.Bits(hasAck, 1)) return ReadResult::Malformed;
    if (hasAck) {
        std::uint64_t all;
        if (!r.Bits(ack64, 16) || !r.Bits(all, 1)) return ReadResult::Malformed;
        if (all)
            ackBits64 = 0xFFFFFFFFu;
        else if (!r.Bits(ackBits64, 32))
            return ReadResult::Malformed;
    }
    if (!r.Bits(hasMessages, 1)) return ReadResult::Malformed;
    const auto sequence = static_cast<std::uint16_t>(sequence64);
    // Late datagrams are taken as long as the ring can tell them from repeats.
    std::uint64_t number = kFirstNumber + sequence;
    // Extends the 16-bit sequence to a number that never wraps. With 65535 newest, sequence 2 is 3
    // ahead and gets newestNumber_ + 3; with 10 newest, sequence 8 is 2 behind and gets
    // newestNumber_ - 2.
    if (receivedAny_) {
        const auto behind = static_cast<std::uint16_t>(newestReceived_ - sequence);
        if (SequenceGreater(sequence, newestReceived_)) {
            number = newestNumber_ + static_cast<std::uint16_t>(sequence - newestReceived_);
        } else if (behind == 0 || behind >= kReceivedRing ||
                   receivedRing_[sequence % kReceivedRing] == sequence) {
            return ReadResult::Stale;
        } else {
            number = newestNumber_ - behind;
        }
    }

    struct Incoming {
        std::uint16_t id;
        std::vector<std::uint8_t> bytes;
    };
    // Messages wait here until the datagram has parsed to its end, so a malformed tail cannot
    // leave half of them delivered.
    std::vector<Incoming> incoming;
    if (hasMessages) {
        std::uint64_t count;
        if (!r.Bits(count, 7) || count == 0) return ReadResult::Malformed;
        std::uint64_t id = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            std::uint64_t follows = 0, isLong, length;
            if (i > 0 && !r.Bits(follows, 1)) return ReadResult::Malformed;
            if (follows)
                id = (id + 1) & 0xFFFF;
            else if (!r.Bits(id, 16))
                return ReadResult::Malformed;
            if (!r.Bits(isLong, 1)) return ReadResult::Malformed;
            if (isLong) {
                // A length of 64 or less must use the short form, so the long form is refused for
                // it.
                if (!r.Bits(length, kLongLengthBits) || length <= kShortMessageBytes ||
                    length > kMaxMessageBytes)
                    return ReadResult::Malformed;
            } else {
                if (!r.Bits(length, kShortLengthBits)) return ReadResult::Malformed;
                ++length;
            }
            Incoming m{static_cast<std::uint16_t>(id), std::vector<std::uint8_t>(length)};
            if (!r.Bytes(m.bytes.data(), m.bytes.size())) return ReadResult::Malformed;
            // A message beyond the window cannot come from an honest sender.
            const std::uint16_t ahead = static_cast<std::uint16_t>(m.id - nextDeliver_);
            // Distances 0 to 1023 are new or buffered messages, and the top 1024 values are
            // resends of delivered ones: with 10 next, id 8 gives 65534 and passes, to be dropped
            // below.
            if (ahead >= kWindow && ahead < 65536 - kWindow) return ReadResult::Malformed;
            incoming.push_back(std::move(m));
        }
    }
    std::uint64_t hasState;
    if (!r.Bits(hasState, 1)) return ReadResult::Malformed;
    // A rejected state block refuses the messages with it; nothing is acknowledged, so the sender
    // will send them again.
    if (hasState && readState && !readState(r)) return ReadResult::Malformed;
    // Up to 7 bits may remain as padding of the last byte; a whole spare byte means trailing data.
    if (r.bitsLeft() >= 8) return ReadResult::Malformed;

    // The datagram is good: take it.
    lastReceive_ = now;
    // A late datagram leaves the newest sequence alone; its ring entry below is what gets it into
    // the next ack bits.
    if (!receivedAny_ || number > newestNumber_) {
        newestReceived_ = sequence;
        newestNumber_ = number;
    }
    receivedAny_ = true;
    lastReadNumber_ = number;
    receivedRing_[sequence % kReceivedRing] = sequence;
    const auto ack = static_cast<std::uint16_t>(ack64);
    if (hasAck) {
        Ack(ack, now, true);
        for (int i = 0; i < 32; ++i)
            if (ackBits64 & (1ull << i)) Ack(static_cast<std::uint16_t>(ack - 1 - i), now, false);
    }
    for (Incoming& m : incoming) {
        const std::uint16_t ahead = static_cast<std::uint16_t>(m.id - nextDeliver_);
        if (ahead >= kWindow) continue;  // already delivered
        auto& slot = receiveBuffer_[m.id % kWindow];
        // The first copy is kept; a resend of a message still waiting behind a gap is dropped.
        if (!slot) slot = std::move(m.bytes);
    }
    // Delivers up to the first gap: if 5 and 6 were waiting, the arrival of 4 releases all three.
    // Each slot must be emptied, because the id 1024 later uses it again.
    while (receiveBuffer_[nextDeliver_ % kWindow]) {
        auto& slot = receiveBuffer_[nextDeliver_ % kWindow];
        messages.push_back(std::move(*slot));
        slot.reset();
        ++nextDeliver_;
    }
    return ReadResult::Ok;
}

}  // namespace orv::net
