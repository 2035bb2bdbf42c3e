/*
 * Runs HTTP requests through one libcurl multi handle without blocking the caller. Post and Get
 * each build a Transfer and pass it to Start, which sets the common options, files it in
 * transfers_ under its easy handle and sets it going. Poll moves the transfers on, takes the
 * finished ones out of the map and then calls their callbacks, so a callback runs inside Poll and
 * not inside Post or Get. Nothing completes unless the owner keeps calling Poll.
 */
#include "platform/http/CurlHttpClient.hpp"

#include <curl/curl.h>

#include <cassert>
#include <cctype>
#include <vector>

namespace orv {

// State of one request. libcurl keeps raw pointers to this object and its error buffer, so it
// lives on the heap and must stay at one address while its easy handle exists.
struct CurlHttpClient::Transfer {
    CURL* easy = nullptr;
    std::string url;
    HttpCallback done;
    std::string body;
    std::string statusLine;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
    }

    // Checks the limit before appending, so the body never exceeds maxBytes: with a limit of 10
    // and 8 bytes held, a chunk of 2 is kept and a chunk of 3 aborts.
    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        if (t->body.size() + n > t->maxBytes) {
            // CURLE_WRITE_ERROR alone does not say why the write stopped; this flag lets Poll
            // report the size limit.
            t->tooLarge = true;
            return 0;  // aborts the transfer with CURLE_WRITE_ERROR
        }
        t->body.append(data, n);
        return n;
    }

    // libcurl passes one header line per call. Each response in a redirect chain starts with its
    // own "HTTP/" line, so the final response's status line overwrites the earlier ones.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const size_t n = size * count;
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.remove_suffix(1);
            t->statusLine = std::string(line);
        }
        return n;
    }
};

CurlHttpClient::CurlHttpClient(CurlHttpClientOptions options) : options_(std::move(options)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);  // reference-counted by libcurl
    multi_ = curl_multi_init();
    share_ = curl_share_init();
    // No lock callbacks are set on the share, so transfers using it must all run on one thread.
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CurlHttpClient::~CurlHttpClient() {
    // The order matters: easy handles leave the multi handle before clear() frees them, and the
    // share goes only once no easy handle uses it. Callbacks of unfinished requests are dropped
    // uncalled.
    for (auto& [easy, transfer] : transfers_) curl_multi_remove_handle(multi_, easy);
    transfers_.clear();
    curl_multi_cleanup(multi_);
    curl_share_cleanup(share_);
    curl_global_cleanup();
}

void CurlHttpClient::Post(std::string_view url, const HttpForm& form, HttpCallback done) {
    auto t = std::make_unique<Transfer>();
    t->done = std::move(done);
    t->easy = curl_easy_init();
    const std::string body = form.Encode();
    t->url = std::string(url);
    curl_easy_setopt(t->easy, CURLOPT_URL, t->url.c_str());
    // The size must be set before COPYPOSTFIELDS, which copies that many bytes; otherwise libcurl
    // would measure with strlen and stop at a zero byte.
    curl_easy_setopt(t->easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    // Copied, so the body need not outlive this call. libcurl sets the form content type.
    curl_easy_setopt(t->easy, CURLOPT_COPYPOSTFIELDS, body.c_str());
    Start(std::move(t));
}

void CurlHttpClient::Get(std::string_view url, HttpCallback done) {
    auto t = std::make_unique<Transfer>();
    t->done = std::move(done);
    t->easy = curl_easy_init();
    t->url = std::string(url);
    curl_easy_setopt(t->easy, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(t->easy, CURLOPT_HTTPGET, 1L);
    Start(std::move(t));
}

void CurlHttpClient::Start(std::unique_ptr<Transfer> t) {
    assert(t->easy && "curl_easy_init failed");
    CURL* e = t->easy;
    t->maxBytes = options_.maxResponseBytes;
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A request sent over https is never redirected to plain http: the form (a password)
    // would follow in the clear.
    std::string scheme = t->url.substr(0, t->url.find(':'));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool https = scheme == "https";
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, options_.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, options_.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.caInfo.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caInfo.c_str());
    // An empty cookie file switches the cookie engine on without reading any file; the share
    // makes the jar common to this client's transfers.
    curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_multi_add_handle(multi_, e);
    transfers_.emplace(e, std::move(t));
    // Kick the transfer off now, so the request is on its way before the starter continues.
    int running = 0;
    curl_multi_perform(multi_, &running);
}

void CurlHttpClient::Poll() {
    if (transfers_.empty()) return;
    int running = 0;
    curl_multi_perform(multi_, &running);

    // Collect first, deliver after: a callback may start requests or poll again.
    std::vector<std::pair<std::unique_ptr<Transfer>, CURLcode>> finished;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = transfers_.find(msg->easy_handle);
        if (it == transfers_.end()) continue;
        // Read before the handle is removed, because removal invalidates what msg points to.
        const CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi_, msg->easy_handle);
        finished.emplace_back(std::move(it->second), code);
        transfers_.erase(it);
    }
    for (auto& [t, code] : finished) {
        HttpResult r;
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &r.status);
        r.body = std::move(t->body);
        if (code != CURLE_OK) {
            // A transfer that broke off midway may already have a status such as 200; zero keeps
            // it from passing for an answer.
            r.status = 0;
            if (t->tooLarge) {
                r.error = "Reply larger than " + std::to_string(t->maxBytes) + " bytes";
            } else {
                r.error = t->error[0] ? t->error : curl_easy_strerror(code);
                // Nobody answered at all: say so first, with what curl saw.
                if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
                    (code == CURLE_OPERATION_TIMEDOUT && r.status == 0))
                    r.error = "the backend cannot be reached (" + r.error + ")";
            }
        } else if (r.status >= 400) {
            // The body is still delivered with an error status, so the callback can read the
            // server's explanation.
            r.error =
                t->statusLine.empty() ? "HTTP error " + std::to_string(r.status) : t->statusLine;
        } else {
            r.succeeded = true;
        }
        if (t->done) t->done(r);
    }
}

}  // namespace orv
