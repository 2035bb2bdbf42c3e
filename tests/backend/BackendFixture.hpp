#pragma once
// A backend on an ephemeral loopback port with a fresh SQLite database, and a plain HTTP
// client to talk to it.
#include <httplib.h>

#include <memory>
#include <string>

#include "TempDir.hpp"
#include "backend/BackendServer.hpp"
#include "core/Log.hpp"

namespace orv::test {

class BackendFixture {
public:
    explicit BackendFixture(BackendConfig config = {}) {
        log_.AddSink(capture_);
        config.listenHost = "127.0.0.1";
        config.listenPort = 0;
        if (config.database == BackendConfig{}.database)
            config.database = "sqlite:" + (dir_.path() / "backend.sqlite3").string();
        config.hashCost = HashCost::Minimum;
        config.threads = 4;
        server_ = std::make_unique<BackendServer>(std::move(config), log_);
        started_ = server_->Start();
    }

    bool started() const { return started_; }
    BackendServer& server() { return *server_; }
    std::string BaseUrl() const { return server_->BaseUrl(); }
    const CaptureLogSink& log() const { return *capture_; }

    /// A fresh client (its own connection); `cookie` is sent as the Cookie header when given.
    httplib::Result Post(const std::string& path, const std::string& body,
                         const std::string& cookie = {}) {
        httplib::Client client("127.0.0.1", server_->port());
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", cookie);
        return client.Post(path.c_str(), headers, body, "application/x-www-form-urlencoded");
    }
    httplib::Result Get(const std::string& path, const std::string& cookie = {}) {
        httplib::Client client("127.0.0.1", server_->port());
        httplib::Headers headers;
        if (!cookie.empty()) headers.emplace("Cookie", cookie);
        return client.Get(path.c_str(), headers);
    }

    /// Registers and returns the reply body.
    std::string Register(const std::string& email, const std::string& password,
                         const std::string& name) {
        auto r = Post("/Orvane/CreateNewUser.php",
                      "EmailPost=" + email + "&PasswordPost=" + password +
                          "&playernamePost=" + name + "&dateofbirthPost=2000-01-01");
        return r ? r->body : "<no reply>";
    }
    /// Logs in; returns the "orvane_session=..." pair of the Set-Cookie header, or "".
    std::string Login(const std::string& email, const std::string& password,
                      std::string* body = nullptr) {
        auto r = Post("/Orvane/checkpass.php", "EmailPost=" + email + "&PasswordPost=" + password);
        if (!r) return {};
        if (body) *body = r->body;
        const std::string setCookie = r->get_header_value("Set-Cookie");
        return setCookie.substr(0, setCookie.find(';'));
    }

private:
    TempDir dir_;
    Log log_;
    std::shared_ptr<CaptureLogSink> capture_ = std::make_shared<CaptureLogSink>();
    std::unique_ptr<BackendServer> server_;
    bool started_ = false;
};

}  // namespace orv::test
