/*
 * Turns the client's callbacks into awaitable results: each request gives the client a callback
 * that completes the Async returned to the caller, and FrameEnd polls the client to run them.
 * In-order posts queue in inOrder_, where the front entry is the one in flight.
 */
#include "engine/http/HttpService.hpp"

#include "engine/Runtime.hpp"

namespace orv {

HttpService& HttpService::Install(Runtime& runtime, std::unique_ptr<HttpClient> client) {
    return runtime.SetService(std::make_unique<HttpService>(runtime, std::move(client)));
}

HttpService* HttpService::Of(Runtime& runtime) {
    return runtime.Service<HttpService>();
}

HttpService::HttpService(Runtime& runtime, std::unique_ptr<HttpClient> client)
    : runtime_(runtime), client_(std::move(client)) {
    runtime_.AddSystem(this);
}

HttpService::~HttpService() {
    runtime_.RemoveSystem(this);
}

Async<HttpResult> HttpService::Post(std::string_view url, const HttpForm& form) {
    Async<HttpResult> result;
    client_->Post(url, form, [result](HttpResult& r) mutable { result.Complete(std::move(r)); });
    return result;
}

Async<HttpResult> HttpService::PostInOrder(std::string_view url, const HttpForm& form) {
    Async<HttpResult> result;
    inOrder_.push_back(QueuedPost{std::string(url), form, result});
    // A size of 1 means nothing was in flight; otherwise the callback of the post ahead sends this
    // one.
    if (inOrder_.size() == 1) SendNextInOrder();
    return result;
}

void HttpService::SendNextInOrder() {
    QueuedPost& next = inOrder_.front();
    client_->Post(next.url, next.form, [this](HttpResult& r) {
        // The result is copied out before the pop destroys its entry. Completing comes last, so
        // the queue is already up to date if that leads to another post.
        Async<HttpResult> done = inOrder_.front().result;
        inOrder_.pop_front();
        if (!inOrder_.empty()) SendNextInOrder();
        done.Complete(std::move(r));
    });
}

Async<HttpResult> HttpService::Get(std::string_view url) {
    Async<HttpResult> result;
    client_->Get(url, [result](HttpResult& r) mutable { result.Complete(std::move(r)); });
    return result;
}

void HttpService::FrameEnd(double) {
    client_->Poll();
}

}  // namespace orv
