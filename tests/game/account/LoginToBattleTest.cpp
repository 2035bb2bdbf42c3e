// From the login screen into the battle over the real built-in backend: a new player
// registers and logs in through scene 0, flies, and the ship's timed save lands in the
// backend's row; logging in on a second device (its own data directory) brings the coins.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "LocalBackendConfig.hpp"
#include "TestWorld.hpp"
#include "backend/AccountStore.hpp"
#include "backend/BackendServer.hpp"
#include "content/Content.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/http/HttpService.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/LoginManager.hpp"
#include "game/hangar/LoginManager1.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/LoopbackHub.hpp"
#include "net/NetworkObject.hpp"
#include "net/SessionLauncher.hpp"
#include "platform/http/CurlHttpClient.hpp"
#include "platform/store/PlatformStores.hpp"

namespace orv::test {
namespace {

// Runs a real backend server and two game runtimes in one process, each runtime standing for one
// device. SetUp gives each device its own stores and HTTP client, while both share the server and
// one loopback hub. The test drives the screens on device 0 until its coins reach the server's
// store, then logs in on device 1 to read them back. Replies take real time and the world moves
// only when stepped, so such waits go through StepUntil.
class LoginToBattle : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/orvane-login-battle-XXXXXX";
        ASSERT_TRUE(mkdtemp(templ));
        dir_ = templ;
        BackendConfig config = LocalBackendConfig(dir_);
        server_ = std::make_unique<BackendServer>(config, serverLog_);
        ASSERT_TRUE(server_->Start());

        TestWorldOptions o;
        // The stores, HTTP client and session network go in below, after the world is built, so
        // loading scene 0 is left to OpenLoginScreen.
        o.startScene = -1;
        o.settings.Set("BackendBaseUrl", server_->BaseUrl());
        o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
        world_ = std::make_unique<TestWorld>(2, o);
        for (int device = 0; device < 2; ++device) {
            Runtime& rt = world_->runtime(device);
            Log quiet;
            // Separate directories keep device 1 from finding device 0's profile on disk;
            // otherwise the final coin check would prove nothing about the backend.
            PlatformStores stores =
                OpenPlatformStores((dir_ / ("device" + std::to_string(device))).string(),
                                   [](std::string_view) { return std::optional<std::string>(); },
                                   quiet, {.useSecretService = false});
            rt.SetProfileStore(std::move(stores.profile));
            rt.SetCredentialStore(std::move(stores.credentials));
            HttpService::Install(rt, std::make_unique<CurlHttpClient>());
            rt.SetService(std::make_unique<SessionNetwork>(SessionNetwork{hub_}));
            rt.settings().Set("SessionMode", "host");
        }
    }
    void TearDown() override {
        // The world goes first because its clients talk to the server, and the directory last
        // because both keep files under it.
        world_.reset();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The condition is tested before the deadline, so one that already holds costs no step. The
    // limit is wall-clock time, not game time, and the short sleep leaves room for the HTTP
    // exchange between steps.
    bool StepUntil(const std::function<bool()>& done, double seconds = 15.0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world_->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    LoginManager& OpenLoginScreen(int device) {
        Runtime& rt = world_->runtime(device);
        EXPECT_TRUE(rt.LoadSceneNow(0));
        world_->Step();
        const double t = world_->now();
        world_->input(device).KeyDown(t, Key::Escape);  // past the film
        // Released one and a half steps after the press, so the key is held across a step
        // boundary; the three steps that follow cover both events.
        world_->input(device).KeyUp(t + 1.5 * world_->stepSeconds(), Key::Escape);
        world_->RunSteps(3);
        LoginManager* screen = rt.scene().FindObjectOfType<LoginManager>();
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    // The email and password must match those the test registers. A failed assertion here only
    // leaves this helper, and the test body carries on. Success means scene 1 has replaced the
    // login scene, so don't use the screen afterwards.
    void LogIn(int device, LoginManager& screen) {
        screen.emailInput->SetText("nova@example.org");
        screen.passwordInput->SetText("hunter2!");
        screen.OnLoginButtonClick();
        ASSERT_TRUE(StepUntil([&] { return world_->runtime(device).scene().buildIndex() == 1; }))
            << screen.messageText->text;
    }
    SpaceshipController* OwnShip(int device) {
        Runtime& rt = world_->runtime(device);
        for (auto* s : rt.scene().FindObjectsOfType<SpaceshipController>())
            if (s->HasInputAuthority() && s->MaxHealth != 0.0f) return s;
        return nullptr;
    }
    double StoredMoney() {
        FindResult found = server_->store()->FindByPlayerName("Nova");
        // With no such account the result is -1, which can't match the positive coin count the
        // test waits for.
        return found.account ? found.account->progress.money : -1.0;
    }

    std::filesystem::path dir_;
    // Declared before the server that is handed it, so it is destroyed after it.
    Log serverLog_;
    std::unique_ptr<BackendServer> server_;
    std::shared_ptr<net::LoopbackHub> hub_ = std::make_shared<net::LoopbackHub>(5);
    std::unique_ptr<TestWorld> world_;
};

TEST_F(LoginToBattle, TimedSaveLandsAndASecondDeviceGetsTheSameCoins) {
    LoginManager& screen = OpenLoginScreen(0);
    screen.GoToRegisty();
    screen.RemailInput->SetText("nova@example.org");
    screen.RpasswordInput->SetText("hunter2!");
    screen.confirmpasswordInput->SetText("hunter2!");
    screen.playerNameInput->SetText("Nova");
    screen.OnRegistyButtonClick();
    ASSERT_TRUE(StepUntil([&] { return screen.loginPage->activeSelf(); }))
        << screen.messageText->text;
    LogIn(0, screen);
    Runtime& device0 = world_->runtime(0);
    EXPECT_EQ(device0.profile().GetString("PlayerName"), "Nova");

    // Into the battle from the hangar screen, with a coin picked up.
    world_->Step();  // the hangar screen starts
    LoginManager1* hangar = device0.scene().FindObjectOfType<LoginManager1>();
    ASSERT_NE(hangar, nullptr);
    hangar->ChangeScene();
    SpaceshipController* ship = nullptr;
    ASSERT_TRUE(StepUntil([&] { return (ship = OwnShip(0)) != nullptr; }))
        << world_->logs(0).Text();
    // Shortened so that a timed save falls well within the 15-second wait below.
    ship->saveInterval = 1.0f;
    ship->AddCoins(1);
    const float coins = device0.profile().GetFloat("Money");
    ASSERT_GT(coins, 0.0f);
    // The profile holds a float and the row is compared as a double, hence the tolerance.
    ASSERT_TRUE(StepUntil([&] { return std::abs(StoredMoney() - coins) < 1e-3; }))
        << "stored " << StoredMoney() << ", flown " << coins << "\n"
        << world_->logs(0).Text();
    // The row can change before the reply is back at the ship, so its message needs a wait of its
    // own.
    EXPECT_TRUE(
        StepUntil([&] { return ship->logs->text.find("Data Saved") != std::string::npos; }, 5.0))
        << "the ship reports the save";

    // Another device logs in and gets the coins from the backend.
    LoginManager& other = OpenLoginScreen(1);
    // Starting from zero shows that the coins seen after login came with the login reply.
    EXPECT_EQ(world_->runtime(1).profile().GetFloat("Money"), 0.0f) << "reset at start";
    LogIn(1, other);
    EXPECT_FLOAT_EQ(world_->runtime(1).profile().GetFloat("Money"), coins);
}

}  // namespace
}  // namespace orv::test
