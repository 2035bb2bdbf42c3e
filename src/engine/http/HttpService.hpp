#pragma once
// A runtime's HTTP: the client behind an interface, polled once a frame (after the routines),
// handing each routine an Async result to `co_await`. One per runtime, and with it one
// cookie jar.
//
//     HttpResult r = co_await HttpService::Of(runtime())->Post(url, form);
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "engine/FrameSystem.hpp"
#include "engine/Routine.hpp"
#include "engine/http/HttpClient.hpp"

namespace orv {

class Runtime;

class HttpService final : public FrameSystem {
public:
    /// Installs `client` as `runtime`'s HTTP service and polls it every frame.
    static HttpService& Install(Runtime& runtime, std::unique_ptr<HttpClient> client);
    /// The runtime's service, or null when none is installed.
    static HttpService* Of(Runtime& runtime);

    HttpService(Runtime& runtime, std::unique_ptr<HttpClient> client);
    ~HttpService() override;
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    /// Sends the form now; the result completes in the frame the transfer finishes. A routine
    /// destroyed while it waits simply never sees the result.
    [[nodiscard]] Async<HttpResult> Post(std::string_view url, const HttpForm& form);
    /// Sends the form once every earlier in-order post has finished, so the receiver sees
    /// them in the order they were made (a later save never overtaken by an earlier one).
    /// The post is sent even when the routine waiting for it is destroyed first.
    [[nodiscard]] Async<HttpResult> PostInOrder(std::string_view url, const HttpForm& form);
    /// Sends a GET now; the body holds the raw bytes.
    [[nodiscard]] Async<HttpResult> Get(std::string_view url);

    HttpClient& client() { return *client_; }
    void FrameEnd(double frameDt) override;

private:
    struct QueuedPost {
        std::string url;
        HttpForm form;
        Async<HttpResult> result;
    };
    void SendNextInOrder();

    Runtime& runtime_;
    std::deque<QueuedPost> inOrder_;  // the front one is in flight; outlives the client
    std::unique_ptr<HttpClient> client_;
};

}  // namespace orv
