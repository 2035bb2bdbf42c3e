/*
 * Wires a test backend, a stepped game world and a recording screen together for the account
 * tests. The backend starts first, because the world's settings need its URL; tests then make a
 * screen, start a routine on it and step the world until its HTTP transfers end. What the routine
 * did is read back from the screen's recorded lists. Servers run alongside the stepping, so
 * waiting is bounded by wall-clock time and not by a number of frames.
 */
#pragma once
// A runtime with the real HTTP client and MP3 decoder, talking to the real backend on an
// ephemeral loopback port, and a stand-in screen that records what the routines do to it.
// A second, scripted server answers with replies the real backend never sends.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "LocalBackendConfig.hpp"
#include "TempDir.hpp"
#include "TestWorld.hpp"
#include "backend/AccountStore.hpp"
#include "backend/BackendServer.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/http/HttpService.hpp"
#include "game/account/BackendOwner.hpp"
#include "game/account/BackendRoutines.hpp"
#include "game/account/BackendUrls.hpp"
#include "platform/audio/Mpg123AudioDecoder.hpp"
#include "platform/http/CurlHttpClient.hpp"

namespace orv::test {

// Is both the component that the routines run on and the owner they report to, so a test can start
// a routine and inspect its effects on one object.
struct Screen : Component, BackendOwner {
    std::vector<std::string> messages;
    std::vector<std::string> spoken;
    std::vector<int> scenesLoaded;
    std::string logText;
    int loginPageShown = 0;
    // While false, Speak only records the text; the base implementation runs only when this is
    // set.
    bool speakForReal = false;
    std::string emailField = "ann@example.org";
    std::string passwordField = "pw";
    Handle<AudioSource> voice;

    Component& routineOwner() override { return *this; }
    void UpdateMessage(const std::string& text) override { messages.push_back(text); }
    void AppendLog(const std::string& text) override { logText += text; }
    void Speak(const std::string& text) override {
        spoken.push_back(text);
        if (speakForReal) BackendOwner::Speak(text);
    }
    void LoadScene(int buildIndex) override { scenesLoaded.push_back(buildIndex); }
    void ShowLoginPage() override { ++loginPageShown; }
    std::string EmailFieldText() override { return emailField; }
    std::string PasswordFieldText() override { return passwordField; }
    AudioSource* VoiceSource() override { return voice.Get(); }
    // Gives the latest message, or an empty string when none has arrived, so it can be compared
    // without a check first.
    std::string message() const { return messages.empty() ? "" : messages.back(); }
};

// Answers every request with `body` (and `status`), like a backend gone wrong.
class ScriptedServer {
public:
    // The handler reads body and status on the server's thread when a request arrives, without a
    // lock, so set them before starting the routine that sends it.
    std::string body;
    int status = 200;
    ScriptedServer() {
        auto answer = [this](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "text/plain");
        };
        server_.set_keep_alive_max_count(1);  // no idle connection to wait for at shutdown
        server_.Post(".*", answer);
        server_.Get(".*", answer);
        // Binding before the thread starts fixes the port, so Url() is usable once the constructor
        // returns.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ScriptedServer() {
        server_.stop();
        // A std::thread that is still joinable when destroyed terminates the program, so the join
        // has to happen here.
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        BackendConfig config = LocalBackendConfig(dir_.path(), 4);
        config.authBurst = 1000;
        server_ = std::make_unique<BackendServer>(config, serverLog_);
        // A fatal failure here skips the test body but not TearDown, which then resets a world_
        // that is still null.
        ASSERT_TRUE(server_->Start());
        world_ = MakeWorld(server_->BaseUrl());
    }
    void TearDown() override {
        // The world holds the HTTP clients, so it goes before the server they talk to.
        world_.reset();
        server_.reset();
    }

    // Takes the URL as a parameter so that a world can also be pointed at a ScriptedServer. The
    // runtimes share that setting, but each gets its own client and decoder.
    static std::unique_ptr<TestWorld> MakeWorld(const std::string& baseUrl, int runtimes = 1) {
        TestWorldOptions options;
        options.settings.Set(kBackendBaseUrlSetting, baseUrl);
        auto world = std::make_unique<TestWorld>(runtimes, options);
        for (int i = 0; i < runtimes; ++i) {
            HttpService::Install(world->runtime(i), std::make_unique<CurlHttpClient>());
            world->runtime(i).audio().SetDecoder(std::make_unique<Mpg123AudioDecoder>());
        }
        return world;
    }

    Screen& NewScreen(int runtime = 0) {
        GameObject& object = world_->scene(runtime).CreateObject("LoginManager");
        Screen& screen = object.AddComponent<Screen>();
        screen.voice = &object.AddComponent<AudioSource>();
        return screen;
    }

    std::string Url(std::string_view path, int runtime = 0) {
        return BackendUrl(world_->runtime(runtime), path);
    }

    /// Steps every runtime in real time (transfers take wall-clock time) until `done`.
    bool StepUntil(const std::function<bool()>& done, double seconds = 10.0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested before the deadline, so one that already holds returns true
        // without a step, even with zero seconds.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world_->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    /// Steps until no transfer of runtime `i` is in flight, then one frame more.
    bool Settle(int i = 0) {
        HttpClient& http = HttpService::Of(world_->runtime(i))->client();
        // With nothing in flight yet this returns at once, having stepped nothing.
        const bool ok = StepUntil([&] { return http.InFlight() == 0; });
        // These steps run after a timeout too, and a transfer that starts during them is not
        // waited for.
        world_->Step();
        world_->Step();
        return ok;
    }

    /// Registers through the routine and waits for the reply.
    void RegisterAccount(Screen& s, const std::string& email, const std::string& name) {
        // The URL and the wait both use runtime 0, so the screen must belong to it. A failed
        // ASSERT leaves only this helper; the calling test carries on.
        s.StartRoutine(
            RegisterNewPlayerContinu(s, Url(kRegistrationPath), email, "pw", name, "2000-01-01"));
        ASSERT_TRUE(Settle());
        ASSERT_EQ(s.message(), "New User created successfully");
    }
    // Checks only that the transfer ended, not that the login succeeded, so it also serves for
    // rejected passwords; the caller inspects the screen. It too works on runtime 0 only.
    void Login(Screen& s, const std::string& email, const std::string& password = "pw") {
        s.StartRoutine(AuthenticateRoutine(s, Url(kLoginPath), email, password));
        ASSERT_TRUE(Settle());
    }

    // Members are destroyed in reverse order, so the directory and the log outlive the server and
    // the world.
    TempDir dir_{"account"};
    Log serverLog_;
    std::unique_ptr<BackendServer> server_;
    std::unique_ptr<TestWorld> world_;
};

}  // namespace orv::test
