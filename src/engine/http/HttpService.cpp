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

Async<HttpResult> HttpService::Get(std::string_view url) {
    Async<HttpResult> result;
    client_->Get(url, [result](HttpResult& r) mutable { result.Complete(std::move(r)); });
    return result;
}

void HttpService::FrameEnd(double) {
    client_->Poll();
}

}  // namespace orv
