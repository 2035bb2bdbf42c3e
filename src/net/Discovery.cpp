/*
 * Finds battles over UDP: a browser sends small queries, and a responder answers each with its
 * battle's details. The Encode and Decode functions fix the byte layout, and both classes read and
 * write it through non-blocking ENet sockets, so Poll has to be called regularly. The query's
 * nonce is copied into the answer, which lets the browser drop answers to earlier queries. ENet
 * must be initialised before a socket is opened on platforms whose socket library needs it.
 */
#include "net/Discovery.hpp"

#include <enet/enet.h>

#include <algorithm>
#include <cstring>

#include "net/ResumeTable.hpp"

namespace orv::net {

namespace {
// A source can get 4 answers at once, then 2 per second.
constexpr double kAnswersPerSecond = 2.0;
constexpr double kAnswerBurst = 4.0;
constexpr std::size_t kMaxSources = 1024;

// Writes the lowest byte first by shifting, so the layout does not depend on the machine's byte
// order; Get32 mirrors it.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
    return v;
}

// On failure it sets the error, leaves no socket open and returns ENET_SOCKET_NULL. Port 0 lets
// the system pick a free port.
ENetSocket OpenSocket(std::uint16_t port, std::string& error) {
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL) {
        error = "cannot open a UDP socket";
        return s;
    }
    enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1);
    enet_socket_set_option(s, ENET_SOCKOPT_BROADCAST, 1);
    // Must be set before the bind, or a second responder on this machine could not share the port.
    enet_socket_set_option(s, ENET_SOCKOPT_REUSEADDR, 1);
    ENetAddress a;
    a.host = ENET_HOST_ANY;
    a.port = port;
    if (enet_socket_bind(s, &a) != 0) {
        enet_socket_destroy(s);
        error = "cannot listen on UDP port " + std::to_string(port);
        return ENET_SOCKET_NULL;
    }
    return s;
}

/// Reads one datagram; its size, 0 when none is waiting.
int ReceiveOne(ENetSocket s, ENetAddress& from, std::uint8_t* data, std::size_t size) {
    ENetBuffer buffer;
    buffer.data = data;
    buffer.dataLength = size;
    return enet_socket_receive(s, &from, &buffer, 1);
}

// ENetBuffer wants a non-const pointer, though sending only reads it. The result is ignored: a
// failed send looks like a lost datagram.
void SendOne(ENetSocket s, const ENetAddress& to, const std::vector<std::uint8_t>& bytes) {
    ENetBuffer buffer;
    buffer.data = const_cast<std::uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    enet_socket_send(s, &to, &buffer, 1);
}
}  // namespace

std::vector<std::uint8_t> EncodeQuery(std::uint32_t nonce) {
    std::vector<std::uint8_t> b = {'O', 'R', 'V', 'Q', kDiscoveryVersion, 0, 0, 0};
    Put32(b, nonce);
    // Padding to 64 bytes keeps the query longer than the largest answer, 14 + 48 = 62 bytes.
    b.resize(kQueryBytes, 0);
    return b;
}

bool DecodeQuery(std::span<const std::uint8_t> b, std::uint32_t& nonce) {
    if (b.size() != kQueryBytes || std::memcmp(b.data(), "ORVQ", 4) != 0 ||
        b[4] != kDiscoveryVersion)
        return false;
    nonce = Get32(b, 8);
    return true;
}

std::vector<std::uint8_t> EncodeAnswer(const DiscoveryInfo& info, std::uint32_t nonce) {
    const std::string name = info.name.substr(0, kMaxNameBytes);
    // Player counts are clamped to fit a byte, so 300 is sent as 255 and not wrapped to 44.
    std::vector<std::uint8_t> b = {'O',
                                   'R',
                                   'V',
                                   'A',
                                   kDiscoveryVersion,
                                   static_cast<std::uint8_t>(std::clamp(info.players, 0, 255)),
                                   static_cast<std::uint8_t>(std::clamp(info.maxPlayers, 0, 255)),
                                   static_cast<std::uint8_t>(name.size()),
                                   static_cast<std::uint8_t>(info.gamePort & 0xFF),
                                   static_cast<std::uint8_t>(info.gamePort >> 8)};
    Put32(b, nonce);
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

bool DecodeAnswer(std::span<const std::uint8_t> b, DiscoveryInfo& info, std::uint32_t& nonce) {
    constexpr std::size_t kHeader = 14;
    // The minimum size is tested first, so the fixed fields can be read. The total must then match
    // exactly: a 5-byte name needs 19 bytes.
    if (b.size() < kHeader || b.size() > kQueryBytes || std::memcmp(b.data(), "ORVA", 4) != 0 ||
        b[4] != kDiscoveryVersion || b[7] > kMaxNameBytes || b.size() != kHeader + b[7])
        return false;
    info.players = b[5];
    info.maxPlayers = b[6];
    // Low byte first: 0x61 and 0x1E give 0x1E61, port 7777.
    info.gamePort = static_cast<std::uint16_t>(b[8] | (b[9] << 8));
    nonce = Get32(b, 10);
    info.name.assign(reinterpret_cast<const char*>(b.data() + kHeader), b[7]);
    // A name from the network is shown in a list: printable characters only.
    for (char& c : info.name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    // Port 0 cannot be joined, so such an answer is refused, though the outputs are already filled
    // in.
    return info.gamePort != 0;
}

DiscoveryResponder::~DiscoveryResponder() {
    if (socket_ != -1) enet_socket_destroy(static_cast<ENetSocket>(socket_));
}

bool DiscoveryResponder::Open(std::uint16_t port, std::string& error) {
    const ENetSocket s = OpenSocket(port, error);
    if (s == ENET_SOCKET_NULL) return false;
    socket_ = static_cast<std::intptr_t>(s);
    return true;
}

void DiscoveryResponder::Poll(double now, const DiscoveryInfo& info) {
    if (socket_ == -1) return;
    const auto s = static_cast<ENetSocket>(socket_);
    // One byte more than a query, so a 65-byte datagram keeps its size and fails the length check.
    std::uint8_t data[kQueryBytes + 1];
    ENetAddress from;
    for (int n = 0; n < 256; ++n) {  // a flood waits for the next frame
        const int got = ReceiveOne(s, from, data, sizeof data);
        if (got <= 0) return;
        std::uint32_t nonce = 0;
        if (!DecodeQuery({data, static_cast<std::size_t>(got)}, nonce)) continue;
        const std::uint64_t key = (static_cast<std::uint64_t>(from.host) << 16) | from.port;
        // A new source that finds 1024 entries empties the table, which bounds its memory; sources
        // seen before then start again with a full burst.
        if (!sources_.contains(key) && sources_.size() >= kMaxSources) sources_.clear();
        Bucket& b = sources_[key];
        // A time of 0 marks a bucket just created by the lookup above.
        if (b.at == 0.0) b.tokens = kAnswerBurst;
        // A bucket emptied at second 10.0 holds 0.5 * 2 = 1 token at 10.5, enough for one answer.
        b.tokens = std::min(kAnswerBurst, b.tokens + (now - b.at) * kAnswersPerSecond);
        b.at = now;
        if (b.tokens < 1.0) {
            ++limited_;
            continue;
        }
        b.tokens -= 1.0;
        SendOne(s, from, EncodeAnswer(info, nonce));
        ++answered_;
    }
}

DiscoveryBrowser::~DiscoveryBrowser() {
    if (socket_ != -1) enet_socket_destroy(static_cast<ENetSocket>(socket_));
}

// Opens the socket on first use and keeps it for later queries. Each call takes a new nonce and
// clears the found list, so earlier results are gone even if a target turns out to be bad.
bool DiscoveryBrowser::Query(const std::vector<std::string>& targets, double now,
                             std::string& error) {
    if (socket_ == -1) {
        const ENetSocket s = OpenSocket(0, error);
        if (s == ENET_SOCKET_NULL) return false;
        socket_ = static_cast<std::intptr_t>(s);
    }
    ResumeToken random;
    ResumeTable::NewToken(random);
    std::memcpy(&nonce_, random.data(), sizeof nonce_);
    sentAt_ = now;
    found_.clear();
    const auto query = EncodeQuery(nonce_);
    for (const std::string& target : targets) {
        // Splits at the last colon; without one the default port is used. Text that is not a
        // number becomes port 0 and is refused below.
        const auto colon = target.rfind(':');
        ENetAddress to;
        const std::string host = colon == std::string::npos ? target : target.substr(0, colon);
        const long port = colon == std::string::npos ? kDefaultDiscoveryPort
                                                     : std::atol(target.c_str() + colon + 1);
        // A bad target ends the loop, but those before it have already been sent the query.
        if (port < 1 || port > 65535 || enet_address_set_host_ip(&to, host.c_str()) != 0) {
            error = "bad discovery target " + target;
            return false;
        }
        to.port = static_cast<std::uint16_t>(port);
        SendOne(static_cast<ENetSocket>(socket_), to, query);
    }
    return true;
}

void DiscoveryBrowser::Poll(double now) {
    if (socket_ == -1) return;
    std::uint8_t data[kQueryBytes + 1];
    ENetAddress from;
    for (int n = 0; n < 256; ++n) {
        const int got = ReceiveOne(static_cast<ENetSocket>(socket_), from, data, sizeof data);
        if (got <= 0) return;
        FoundBattle f;
        std::uint32_t nonce = 0;
        if (!DecodeAnswer({data, static_cast<std::size_t>(got)}, f.info, nonce) || nonce != nonce_)
            continue;  // junk, or an answer to an older query
        char ip[64] = {};
        enet_address_get_host_ip(&from, ip, sizeof ip);
        f.address = ip;
        // Measured to the time of this Poll, so it includes any wait between the answer's arrival
        // and the call.
        f.pingMs = (now - sentAt_) * 1000.0;
        // A host reached through two targets answers twice; the first answer stays, with its ping.
        const bool known = std::any_of(found_.begin(), found_.end(), [&](const FoundBattle& o) {
            return o.address == f.address && o.info.gamePort == f.info.gamePort;
        });
        if (!known) found_.push_back(std::move(f));
    }
}

}  // namespace orv::net
