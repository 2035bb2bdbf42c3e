#pragma once
// HttpClient on libcurl's multi interface: every transfer runs inside the one multi handle,
// moved on by Poll from the thread that owns the client; nothing here starts a thread.
// Each client has its own cookie jar (shared by its transfers, by no other client), so a
// session cookie set at login goes with that runtime's later requests only.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "engine/http/HttpClient.hpp"

namespace orv {

struct CurlHttpClientOptions {
    /// CA bundle for TLS verification; empty means the system's. Verification is always on.
    std::string caInfo;
    /// A reply body larger than this fails the transfer.
    std::size_t maxResponseBytes = 16 * 1024 * 1024;
    /// Time to open the connection (TLS handshake included), and for the whole transfer: a
    /// server that accepts and never answers fails the request instead of holding it.
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
};

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(CurlHttpClientOptions options = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void Post(std::string_view url, const HttpForm& form, HttpCallback done) override;
    void Get(std::string_view url, HttpCallback done) override;
    void Poll() override;
    std::size_t InFlight() const override { return transfers_.size(); }

private:
    struct Transfer;
    void Start(std::unique_ptr<Transfer> transfer);

    CurlHttpClientOptions options_;
    // libcurl's handles, kept opaque so that users of this header need no curl include.
    void* multi_ = nullptr;
    void* share_ = nullptr;
    std::map<void*, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace orv
