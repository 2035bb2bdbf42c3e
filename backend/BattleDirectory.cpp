/*
 * Picks a battle server address, either by stepping round a fixed list or by POSTing an allocation
 * request. Next chooses the source; Allocate makes one blocking libcurl call, gathers the reply
 * through Collect and hands it to ParseAllocation, which builds an address that ValidAddress must
 * accept. Entries of the fixed list are handed out as given, without that check. Apart from the
 * atomic turn counter, no member changes after construction.
 */
#include "backend/BattleDirectory.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/Log.hpp"

namespace orv {
namespace {

constexpr std::size_t kMaxReplyBytes = 64 * 1024;

// libcurl takes a return value other than the byte count as a write error, so a reply growing past
// 65536 bytes makes curl_easy_perform fail and Allocate returns nothing.
size_t Collect(char* data, size_t size, size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    const size_t n = size * count;
    if (out->size() + n > kMaxReplyBytes) return 0;  // aborts the transfer
    out->append(data, n);
    return n;
}

}  // namespace

BattleDirectory::BattleDirectory(std::vector<std::string> servers, std::string allocatorUrl,
                                 std::string fleet, Log& log, std::chrono::milliseconds timeout)
    : servers_(std::move(servers)),
      allocatorUrl_(std::move(allocatorUrl)),
      fleet_(std::move(fleet)),
      log_(log),
      timeout_(timeout) {
    if (!allocatorUrl_.empty()) curl_global_init(CURL_GLOBAL_DEFAULT);  // reference-counted
}

BattleDirectory::~BattleDirectory() {
    // The URL never changes after construction, so this test agrees with the constructor's and the
    // init gets its one cleanup.
    if (!allocatorUrl_.empty()) curl_global_cleanup();
}

bool BattleDirectory::ValidAddress(const std::string& hostPort) {
    // The last colon splits host from port; an earlier one then fails the character test, so
    // "a:b:80" and "[::1]:80" are both refused.
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon > 253) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = hostPort[i];
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
    }
    int port = 0;
    const char* first = hostPort.data() + colon + 1;
    const char* last = hostPort.data() + hostPort.size();
    auto [end, ec] = std::from_chars(first, last, port);
    // Overflow and an empty port show up in ec, and end == last refuses trailing text such as
    // "80x". A minus sign does parse, so it is the range test that rejects "-1".
    return ec == std::errc() && end == last && first != last && port >= 1 && port <= 65535;
}

std::optional<std::string> BattleDirectory::ParseAllocation(const std::string& body) {
    const auto j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    const auto address = j.find("address");
    const auto ports = j.find("ports");
    if (address == j.end() || !address->is_string() || ports == j.end() || !ports->is_array() ||
        ports->empty() || !(*ports)[0].is_object())
        return std::nullopt;
    const auto port = (*ports)[0].find("port");
    if (port == (*ports)[0].end() || !port->is_number_integer()) return std::nullopt;
    // The number goes back to text so that ValidAddress judges host and port together: 70000
    // becomes "host:70000" and is refused there.
    const std::string hostPort =
        address->get<std::string>() + ":" + std::to_string(port->get<long long>());
    if (!ValidAddress(hostPort)) return std::nullopt;
    return hostPort;
}

std::optional<std::string> BattleDirectory::Next() {
    if (!allocatorUrl_.empty()) return Allocate();
    if (servers_.empty()) return std::nullopt;
    // The atomic increment gives concurrent callers successive slots: three servers come out as 0,
    // 1, 2, 0.
    return servers_[next_++ % servers_.size()];
}

std::optional<std::string> BattleDirectory::Allocate() {
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    const nlohmann::json request = {
        {"gameServerSelectors", {{{"matchLabels", {{"agones.dev/fleet", fleet_}}}}}}};
    const std::string body = request.dump();
    std::string reply;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, allocatorUrl_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer, so body must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count()));
    // Keeps libcurl from using signals for timeouts, which a program with several threads must
    // avoid.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        log_.Warning(std::string("battle allocator did not answer: ") + curl_easy_strerror(rc));
        return std::nullopt;
    }
    if (status != 200) {
        log_.Warning("battle allocator answered " + std::to_string(status) +
                     " (no ready battle server?)");
        return std::nullopt;
    }
    auto address = ParseAllocation(reply);
    if (!address) log_.Warning("battle allocator's reply names no usable battle server");
    return address;
}

}  // namespace orv
