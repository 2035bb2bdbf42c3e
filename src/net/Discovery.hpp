#pragma once
// Finding a battle on the local network. A browser sends a query datagram (to the broadcast
// address, or to given hosts); listen hosts and orvane-server answer with their name, player
// count and game port. Both datagrams are small, versioned and bounded, and an answer is
// never larger than the query it answers, with a per-source rate limit on top, so a
// responder cannot be used to amplify traffic towards a forged source.
//
// Query  (kQueryBytes): "ORVQ", u8 version, u8 0, u16 0, u32 nonce, zero padding.
// Answer (<= kQueryBytes): "ORVA", u8 version, u8 players, u8 max players, u8 name length,
//        u16 game port, u32 nonce, name (at most kMaxNameBytes).
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::net {

inline constexpr std::size_t kQueryBytes = 64;
inline constexpr std::size_t kMaxNameBytes = 48;
inline constexpr std::uint8_t kDiscoveryVersion = 1;
inline constexpr std::uint16_t kDefaultDiscoveryPort = 7776;

struct DiscoveryInfo {
    std::string name;
    int players = 0;
    int maxPlayers = 0;
    std::uint16_t gamePort = 0;
};

std::vector<std::uint8_t> EncodeQuery(std::uint32_t nonce);
[[nodiscard]] bool DecodeQuery(std::span<const std::uint8_t> bytes, std::uint32_t& nonce);
std::vector<std::uint8_t> EncodeAnswer(const DiscoveryInfo& info, std::uint32_t nonce);
[[nodiscard]] bool DecodeAnswer(std::span<const std::uint8_t> bytes, DiscoveryInfo& info,
                                std::uint32_t& nonce);

/// Answers queries on a UDP port. Poll it once a frame.
class DiscoveryResponder {
public:
    DiscoveryResponder() = default;
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    /// Listens on `port` (shared with other responders on this machine); false with `error`.
    [[nodiscard]] bool Open(std::uint16_t port, std::string& error);
    /// Answers what arrived, as `info` says now; `now` in seconds drives the rate limit.
    void Poll(double now, const DiscoveryInfo& info);
    std::uint64_t answered() const { return answered_; }
    std::uint64_t limited() const { return limited_; }

private:
    struct Bucket {
        double tokens = 0.0;
        double at = 0.0;
    };
    std::intptr_t socket_ = -1;
    std::map<std::uint64_t, Bucket> sources_;  // by address and port
    std::uint64_t answered_ = 0;
    std::uint64_t limited_ = 0;
};

/// One battle that answered.
struct FoundBattle {
    std::string address;  ///< where it answered from
    DiscoveryInfo info;
    double pingMs = 0.0;
};

/// Asks and collects the answers.
class DiscoveryBrowser {
public:
    DiscoveryBrowser() = default;
    ~DiscoveryBrowser();
    DiscoveryBrowser(const DiscoveryBrowser&) = delete;
    DiscoveryBrowser& operator=(const DiscoveryBrowser&) = delete;

    /// Sends a query to each "host:port" target (a broadcast address works too).
    [[nodiscard]] bool Query(const std::vector<std::string>& targets, double now,
                             std::string& error);
    /// Takes in answers that arrived by `now`.
    void Poll(double now);
    /// Every battle that answered the last query, one per address and game port.
    const std::vector<FoundBattle>& found() const { return found_; }

private:
    std::intptr_t socket_ = -1;
    std::uint32_t nonce_ = 0;
    double sentAt_ = 0.0;
    std::vector<FoundBattle> found_;
};

}  // namespace orv::net
