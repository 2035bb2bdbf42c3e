/*
 * Turns arbitrary bytes into traffic for the network decoders, the relay and a joining session,
 * and traps when a decoder breaks one of its promises. The relay and session runs cut the input
 * into chunks, wrap each as the next datagram from a peer, queue it on a scripted transport and
 * advance the target once before the next chunk. One Connection plays the sending side for the
 * whole run, so later packets build on its earlier state. The handshake has to be queued and
 * processed before the first fuzzed chunk.
 */
#include "FuzzTargets.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/Connection.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/Relay.hpp"
#include "net/Session.hpp"
#include "net/StateSender.hpp"
#include "net/Wire.hpp"

namespace orv::fuzz {

namespace {

using namespace net;

/// Splits input into chunks: a length byte, then that many bytes.
std::vector<std::span<const std::uint8_t>> Chunks(const std::uint8_t* data, std::size_t size) {
    std::vector<std::span<const std::uint8_t>> out;
    std::size_t i = 0;
    // Stops at 64 chunks, which bounds the steps one input can cost. A zero length byte yields an
    // empty chunk, and a length running past the end is cut: for the bytes 3, a, b, n is min(3, 2)
    // = 2 and the loop ends at i = 3. The spans point into `data`, so that buffer must outlive
    // them.
    while (i < size && out.size() < 64) {
        const std::size_t n = std::min<std::size_t>(data[i], size - i - 1);
        out.emplace_back(data + i + 1, n);
        i += 1 + n;
    }
    return out;
}

/// A transport whose events the harness queues.
class ScriptedTransport final : public Transport {
public:
    bool Poll(double, TransportEvent& out) override {
        // Events come out in the order they were queued, whatever time is passed in; false tells
        // the caller that the queue is empty for now.
        if (events.empty()) return false;
        out = std::move(events.front());
        events.pop_front();
        return true;
    }
    void Send(PeerHandle, std::span<const std::uint8_t> d) override {
        sent.emplace_back(d.begin(), d.end());
    }
    void Disconnect(PeerHandle) override { disconnected = true; }
    std::deque<TransportEvent> events;
    std::vector<std::vector<std::uint8_t>> sent;
    bool disconnected = false;
};

// Hands the joining session a scripted transport and keeps a plain pointer to it, so the harness
// can queue events after ownership has passed to the caller. `last` is usable just as long as that
// owner keeps the transport.
class ScriptedNetwork final : public Network {
public:
    std::unique_ptr<Transport> Listen(std::uint16_t, int, std::string&) override { return nullptr; }
    std::unique_ptr<Transport> Connect(const std::string&, std::uint16_t, std::string&) override {
        auto t = std::make_unique<ScriptedTransport>();
        last = t.get();
        return t;
    }
    ScriptedTransport* last = nullptr;
};

// The networked component that fuzzed spawns, calls and state entries aim at. Its fields and calls
// are repeated by hand in ProbeLayout, so adding, removing or reordering one here needs the same
// change there.
class FuzzProbe : public NetworkBehaviour {
public:
    Networked<float> health{this, 100.0f};
    Networked<FixedString32> name{this, &FuzzProbe::Changed};
    Networked<Vec3> aim{this};
    Rpc<std::string> RPC_Say{this, &FuzzProbe::Say, RpcSources::InputAuthority, RpcTargets::All};
    Rpc<Vec3, int, bool> RPC_Many{this, &FuzzProbe::Many, RpcSources::All,
                                  RpcTargets::StateAuthority};
    void Changed() {}
    void Say(const std::string&) {}
    void Many(Vec3, int, bool) {}
};

/// The layout the "Probe" template has (NetworkTransform, then FuzzProbe), so fuzzed spawns
/// of it are built and attached rather than refused for a layout mismatch.
ObjectLayout ProbeLayout() {
    ObjectLayout l;
    // The first two formats belong to NetworkTransform; the other three are health, name and aim,
    // in that order.
    l.fields = {NetCodec<NetMotion>::kFormat, NetCodec<NetRotation>::kFormat,
                NetCodec<float>::kFormat, NetCodec<FixedString32>::kFormat,
                NetCodec<Vec3>::kFormat};
    // Position is the call index: 0 is RPC_Say, 1 is RPC_Many.
    l.rpcs = {{RpcSources::InputAuthority, RpcTargets::All},
              {RpcSources::All, RpcTargets::StateAuthority}};
    return l;
}

/// Reads `bits` from the chunk, zeros once it runs out.
class ChunkBits {
public:
    explicit ChunkBits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t Byte() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
    std::span<const std::uint8_t> Rest() const {
        return pos_ < bytes_.size() ? bytes_.subspan(pos_) : std::span<const std::uint8_t>();
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

/// A field value of `format` taken from fuzzed bytes (so its length prefix is honest).
FieldValue FieldFrom(ChunkBits& in, const FieldFormat& format) {
    // As many bytes as the field can take: a short string uses few.
    std::size_t n = format.isString ? 2 : (format.size + 7) / 8 + 1;
    std::vector<std::uint8_t> raw(format.isString ? format.size + 4 : n, 0);
    for (std::size_t i = 0; i < n; ++i) raw[i] = in.Byte();
    if (format.isString) {
        // Folds the first byte into 0..size, so the length never exceeds the field. With a size of
        // 32, a byte of 70 becomes 70 % 33 = 4, and raw[2] to raw[5] are then filled with text.
        const std::size_t length = raw[0] % (format.size + 1);
        raw[0] = static_cast<std::uint8_t>(length);
        for (std::size_t i = 2; i < length + 2 && i < raw.size(); ++i) raw[i] = in.Byte();
    }
    ReadStream r(raw);
    FieldValue v;
    // A value that ReadField rejects is replaced by an empty one, so no half-read value goes into
    // the message.
    if (!ReadField(r, format, v)) v = {};
    return v;
}

/// Wraps a chunk as the other side's next datagram. Its first byte picks how:
/// 0 raw bytes; 1 the rest as one reliable message; 2 the rest as a raw state block;
/// 3 a well-formed spawn of a probe with fuzzed id, authorities and values; 4 a remote call
/// on a probe with fuzzed sender and arguments; 5 a state block with one framed entry.
std::vector<std::uint8_t> Wrap(Connection& c, std::span<const std::uint8_t> chunk, double now) {
    // An empty chunk has no byte to choose a form, so it becomes an empty datagram.
    if (chunk.empty()) return {};
    const std::uint8_t how = chunk[0] % 6;
    auto body = chunk.subspan(1);
    ChunkBits in(body);
    // Raw bytes bypass the Connection; the other forms go through WritePacket and get its valid
    // framing.
    if (how == 0) return {body.begin(), body.end()};
    if (how == 1 && !body.empty()) c.SendMessage({body.begin(), body.end()});
    if (how == 3) {
        net::Message m;
        m.type = MessageType::Spawn;
        // Creators 1 to 3 and numbers 1 to 8 leave 24 possible ids, few enough that later chunks
        // often hit an object spawned earlier. Braces evaluate left to right, so the creator takes
        // the first byte.
        m.spawn.id = {PlayerId{static_cast<std::uint16_t>(1 + in.Byte() % 3)},
                      static_cast<std::uint32_t>(1 + in.Byte() % 8)};
        m.spawn.templateName = "Probe";
        m.spawn.inputAuthority = PlayerId{static_cast<std::uint16_t>(in.Byte() % 4)};
        m.spawn.stateAuthority = m.spawn.id.creator;
        m.spawn.position = {static_cast<float>(in.Byte()), 0.0f, 0.0f};
        m.spawn.layout = ProbeLayout();
        for (const FieldFormat& f : m.spawn.layout.fields)
            m.spawn.values.push_back(FieldFrom(in, f));
        c.SendMessage(EncodeMessage(m));
    }
    if (how == 4) {
        net::Message m;
        m.type = MessageType::Rpc;
        m.rpc.id = {PlayerId{static_cast<std::uint16_t>(1 + in.Byte() % 3)},
                    static_cast<std::uint32_t>(1 + in.Byte() % 8)};
        // Index 2 is one past the probe's two calls, so an unknown call is tried as well.
        m.rpc.index = static_cast<std::uint8_t>(in.Byte() % 3);
        m.rpc.sender = PlayerId{static_cast<std::uint16_t>(in.Byte() % 4)};
        auto rest = in.Rest();
        m.rpc.args.assign(rest.begin(), rest.begin() + std::min<std::size_t>(rest.size(), 64));
        c.SendMessage(EncodeMessage(m));
    }
    return c.WritePacket(now, [&](WriteStream& w, std::uint16_t) {
        // The const_cast is there because Bytes takes a non-const pointer.
        if (how == 2) w.Bytes(const_cast<std::uint8_t*>(body.data()), body.size());
        if (how == 5) {
            NetworkId id{PlayerId{static_cast<std::uint16_t>(1 + in.Byte() % 3)},
                         static_cast<std::uint32_t>(1 + in.Byte() % 8)};
            auto rest = in.Rest();
            // The block is a 32-bit tick, a 1 bit announcing an entry, the id, the entry's length
            // in bits, its bytes, and a 0 bit that ends the list. Ten bytes of payload announce a
            // length of 80.
            w.Bits(in.Byte(), 32);
            w.Bits(1, 1);
            SerializeId(w, id);
            w.Bits(rest.size() * 8, kStateEntryLengthBits);
            w.Bytes(const_cast<std::uint8_t*>(rest.data()), rest.size());
            w.Bits(0, 1);
        }
    });
}

}  // namespace

int Message(const std::uint8_t* data, std::size_t size) {
    // The type needs its `net::` here because the function Message in this namespace hides it;
    // Relay and Session are qualified for the same reason.
    net::Message m;
    if (DecodeMessage(std::span(data, size), m)) {
        auto again = EncodeMessage(m);
        net::Message back;
        // Whatever decodes must decode again after encoding; an empty encoding is let through. The
        // trap aborts the process, which a fuzzer reports as a crash.
        if (!again.empty() && !DecodeMessage(again, back)) __builtin_trap();
    }
    // The same bytes as one link's messages in order (each a length byte, then the message),
    // read with the link's table, so every reference a spawn makes to earlier ones (template,
    // recent values, serial) meets what came before; what decodes goes round a second link.
    SpawnTemplateTable heard, sent, mirror;
    for (std::size_t at = 0; at < size;) {
        // Unlike in Chunks, a length byte b stands for b + 1 bytes, so a message has at least one.
        // n is 0 just when the length byte is the last byte of the input.
        const std::size_t n = std::min<std::size_t>(1u + data[at], size - at - 1);
        ++at;
        if (n == 0) break;
        net::Message one;
        if (DecodeMessage(std::span(data + at, n), one, &heard)) {
            auto again = EncodeMessage(one, &sent);
            net::Message back;
            if (!again.empty() && !DecodeMessage(again, back, &mirror)) __builtin_trap();
        }
        at += n;
    }
    return 0;
}

int Datagram(const std::uint8_t* data, std::size_t size) {
    Connection c;
    ObjectLayout layout;
    // A made-up layout mixing a string with plain fields of 32, 130 and 1 bits, so entries are
    // decoded against quite different widths.
    layout.fields = {{false, 32}, {true, 64}, {false, 130}, {false, 1}};
    std::vector<std::vector<std::uint8_t>> messages;
    std::vector<StateEntry> entries;
    const auto result = c.ReadPacket(std::span(data, size), 0.0, messages, [&](ReadStream& r) {
        std::uint32_t tick;
        return ReadStateBlock(r, tick, entries);
    });
    if (result == Connection::ReadResult::Ok)
        for (const StateEntry& e : entries) {
            StateUpdate u;
            if (DecodeStateEntry(e, layout, u))
                for (const auto& [field, value] : u.fields)
                    if (field >= layout.fields.size() || value.bitCount > 4096) __builtin_trap();
        }
    // Messages are replayed whatever ReadPacket returned, so those handed out before a failure are
    // tried too.
    for (auto& m : messages) Message(m.data(), m.size());
    return 0;
}

int Relay(const std::uint8_t* data, std::size_t size) {
    Log log;
    auto transport = std::make_unique<ScriptedTransport>();
    // Taken before the move: the relay then owns the transport, and this reference lasts as long
    // as the relay does.
    ScriptedTransport& t = *transport;
    net::Relay relay(std::move(transport), RelayConfig{}, log);
    // An honest peer with an object, and the fuzzed one.
    Connection honest, fuzzed;
    double now = 0.0;
    t.events.push_back({TransportEvent::Type::Connected, 1, {}});
    t.events.push_back({TransportEvent::Type::Connected, 2, {}});
    net::Message hello;
    hello.type = MessageType::Hello;
    hello.version = kProtocolVersion;
    hello.text = "Honest";
    honest.SendMessage(EncodeMessage(hello));
    hello.text = "Fuzzed";
    fuzzed.SendMessage(EncodeMessage(hello));
    net::Message spawn;
    spawn.type = MessageType::Spawn;
    spawn.spawn.id = {PlayerId{1}, 1};
    spawn.spawn.templateName = "Probe";
    spawn.spawn.inputAuthority = PlayerId{1};
    spawn.spawn.layout = ProbeLayout();
    {
        // Zero bytes give strings of length 0, since 0 % (size + 1) is 0, so the honest spawn
        // carries one plain value for each field of its layout.
        const std::uint8_t zeros[kMaxStringFieldBytes + 40] = {};
        ChunkBits none(zeros);
        for (const FieldFormat& f : spawn.spawn.layout.fields)
            spawn.spawn.values.push_back(FieldFrom(none, f));
    }
    honest.SendMessage(EncodeMessage(spawn));
    // The honest packet holds the Hello and then the spawn, and is queued ahead of the other
    // peer's, so its object is offered to the relay before any fuzzed chunk arrives.
    t.events.push_back({TransportEvent::Type::Received, 1, honest.WritePacket(now, nullptr)});
    t.events.push_back({TransportEvent::Type::Received, 2, fuzzed.WritePacket(now, nullptr)});
    relay.Receive(now);
    relay.Send(now);
    for (auto chunk : Chunks(data, size)) {
        // Time moves 0.02 s a chunk, at most 1.28 s for 64 chunks. Sending after each receive also
        // runs the relay's outgoing side on whatever state the chunk left behind.
        now += 0.02;
        auto d = Wrap(fuzzed, chunk, now);
        t.events.push_back({TransportEvent::Type::Received, 2, std::move(d)});
        relay.Receive(now);
        relay.Send(now);
    }
    return 0;
}

int Session(const std::uint8_t* data, std::size_t size) {
    SessionRemoteObjects(data, size);
    // The count is dropped because a libFuzzer entry point returns 0 for a normal run.
    return 0;
}

std::size_t SessionRemoteObjects(const std::uint8_t* data, std::size_t size) {
    RuntimeOptions ro;
    ro.logToStderr = false;
    Runtime runtime(std::move(ro));
    runtime.templates().Register("Probe", [](Scene& s) -> GameObject& {
        GameObject& o = s.CreateObject("Probe");
        // The transform must be added before the probe, as ProbeLayout lists its fields first.
        o.AddComponent<NetworkObject>();
        o.AddComponent<NetworkTransform>();
        o.AddComponent<FuzzProbe>();
        return o;
    });
    runtime.templates().RegisterScene(0, "Battle", [](Scene& s) {
        GameObject& o = s.CreateObject("Area");
        o.AddComponent<NetworkObject>();
        o.AddComponent<FuzzProbe>();
    });
    runtime.LoadSceneNow(0);
    auto network = std::make_shared<ScriptedNetwork>();
    orv::Session& session = runtime.SetService(std::make_unique<orv::Session>(runtime, network));
    session.StartJoin("127.0.0.1", 1);
    // `last` is set inside Connect, so this relies on StartJoin having called it by the time it
    // returns.
    ScriptedTransport& t = *network->last;
    Connection relaySide;
    t.events.push_back({TransportEvent::Type::Connected, 0, {}});
    net::Message welcome;
    welcome.type = MessageType::Welcome;
    // The session is player 2 and the master is player 1, so a fuzzed spawn created by 1 or 3
    // names a state authority other than this session, and one created by 2 names the session
    // itself.
    welcome.player = PlayerId{2};
    welcome.master = PlayerId{1};
    relaySide.SendMessage(EncodeMessage(welcome));
    t.events.push_back({TransportEvent::Type::Received, 0, relaySide.WritePacket(0.0, nullptr)});
    runtime.RunSteps(1);
    std::size_t mostRemote = 0;
    for (auto chunk : Chunks(data, size)) {
        if (session.state() == ConnectionState::Closed) break;
        // Packets are stamped with the runtime's own clock, which keeps the scripted relay in step
        // with the session.
        auto d = Wrap(relaySide, chunk, runtime.time().unscaledTime);
        t.events.push_back({TransportEvent::Type::Received, 0, std::move(d)});
        runtime.RunSteps(1);
        std::size_t remote = 0;
        for (NetworkObject* o : session.Objects())
            if (!o->HasStateAuthority() && o->gameObject().GetComponent<FuzzProbe>()) ++remote;
        // Keeps the peak rather than the final count, since a later chunk may remove objects or
        // close the session.
        mostRemote = std::max(mostRemote, remote);
    }
    return mostRemote;
}

}  // namespace orv::fuzz
