#pragma once
// Drives a game window under Xvfb as a player does: real SDL key, text and mouse events, frames
// in real time, and screenshots named after the screen, the window size and the graphics API.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "GraphicsApiTesting.hpp"
#include "LocalBackendConfig.hpp"
#include "backend/BackendServer.hpp"
#include "content/Content.hpp"
#include "core/Log.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/http/HttpService.hpp"
#include "engine/ui/RectTransform.hpp"
#include "platform/audio/Mpg123AudioDecoder.hpp"
#include "platform/desktop/DesktopApp.hpp"
#include "platform/http/CurlHttpClient.hpp"

namespace orv {

std::string OutputPath(const std::string& file) {
    const char* dir = std::getenv("ORVANE_TEST_OUTPUT");
    return std::string(dir ? dir : "/tmp") + "/" + file;
}

// An object's rectangle on the 2560×1080 reference canvas.
Vec4 ReferenceRect(GameObject& object) {
    Transform* parent = object.transform().parent();
    const Vec4 outer = parent ? ReferenceRect(parent->gameObject()) : Vec4(0, 0, 2560, 1080);
    const RectTransform* rt = object.GetComponent<RectTransform>();
    return rt ? rt->RectIn(outer) : outer;
}

/// A window size and the graphics API a screen test runs on.
struct Size {
    int width, height;
    GraphicsApi api = GraphicsApi::Gl33;
};

/// The window a screen test drives: the game with its content, against a backend of its own on
/// a free port. The test sets `size_`, calls StartGame, prepares the profile and scene, then
/// OpenWindow; StopGame in its TearDown.
class ScreenDriver {
protected:
    explicit ScreenDriver(std::string shotPrefix) : shotPrefix_(std::move(shotPrefix)) {}

    void StartGame() {
        std::string templ = "/tmp/orvane-" + shotPrefix_ + "-desktop-XXXXXX";
        ASSERT_TRUE(mkdtemp(templ.data()));
        dir_ = templ;
        BackendConfig config = test::LocalBackendConfig(dir_);
        server_ = std::make_unique<BackendServer>(config, serverLog_);
        ASSERT_TRUE(server_->Start());

        RuntimeOptions ro;
        ro.headless = false;
        ro.settings.Set("BackendBaseUrl", server_->BaseUrl());
        runtime_ = std::make_unique<Runtime>(std::move(ro));
        HttpService::Install(*runtime_, std::make_unique<CurlHttpClient>());
        runtime_->audio().SetDecoder(std::make_unique<Mpg123AudioDecoder>());
        RegisterContent(*runtime_);
    }
    /// The window at `size_`, raised; false (the test skipped) when none can be opened.
    bool OpenWindow() {
        app_ = std::make_unique<DesktopApp>(*runtime_);
        DesktopOptions options;
        options.width = size_.width;
        options.height = size_.height;
        options.vsync = false;
        options.antialiasing = 0;
        options.graphicsApi = size_.api;
        if (!OpenWindowOrSkip(*app_, options)) return false;
        SDL_RaiseWindow(window());
        return true;
    }
    void StopGame() {
        app_.reset();
        runtime_.reset();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    SDL_Window* window() { return app_->window().window(); }
    std::string Shot(const std::string& page) {
        const std::string path = OutputPath(
            shotPrefix_ + "-" + page + "-" + std::to_string(size_.width) + "x" +
            std::to_string(size_.height) + "-" + std::string(GraphicsApiName(size_.api)) + ".png");
        app_->Frame(1.0 / 60.0, &path);
        EXPECT_TRUE(app_->screenshotSaved()) << path;
        return path;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) app_->Frame(1.0 / 60.0);
    }
    /// Frames in real time (transfers take wall-clock time) until `done`.
    bool FramesUntil(const std::function<bool()>& done, double seconds = 15.0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app_->Frame(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void Key(SDL_Scancode code, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = SDL_GetModState();
        e.key.windowID = SDL_GetWindowID(window());
        SDL_PushEvent(&e);
    }
    /// A key tapped: down and up within a frame or two, as fingers do.
    void Tap(SDL_Scancode code) {
        Key(code, true);
        Frames(1);
        Key(code, false);
        Frames(2);
    }
    void Type(const std::string& text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window());
        std::snprintf(e.text.text, sizeof(e.text.text), "%s", text.c_str());
        SDL_PushEvent(&e);
        Frames(2);
    }
    void Click(GameObject& object) {
        const Vec4 r = ReferenceRect(object);
        const float sx = static_cast<float>(size_.width) / 2560.0f;
        const float sy = static_cast<float>(size_.height) / 1080.0f;
        const int x = static_cast<int>((r.x + r.z * 0.5f) * sx);
        const int y = static_cast<int>(static_cast<float>(size_.height) - (r.y + r.w * 0.5f) * sy);
        SDL_WarpMouseInWindow(window(), x, y);
        const Vec2 target(r.x + r.z * 0.5f, r.y + r.w * 0.5f);
        auto arrived = [&] {
            return Distance(Vec3(runtime_->input().mousePosition(), 0), Vec3(target, 0)) <= 4.0f;
        };
        for (int i = 0; i < 3 || (i < 300 && !arrived()); ++i) Frames(1);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = x;
        e.button.y = y;
        e.button.windowID = SDL_GetWindowID(window());
        SDL_PushEvent(&e);
        Frames(1);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        Frames(3);
    }
    GameObject& Find(const char* name) {
        GameObject* o = runtime_->scene().Find(name);
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }

    std::string shotPrefix_;
    Size size_;
    std::filesystem::path dir_;
    Log serverLog_;
    std::unique_ptr<BackendServer> server_;
    std::unique_ptr<Runtime> runtime_;
    std::unique_ptr<DesktopApp> app_;
};

}  // namespace orv
