// The account's loop over the real backend: a new account registers and logs in on the login
// screen, buys a ship and upgrades in the hangar, and flies that ship in a battle run by the
// game's own runner, whose report shows the upgraded stats. The backend is restarted and a
// second device (another data directory) logs in: the purchase and the coins are still there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "ChildProcess.hpp"
#include "TempDir.hpp"
#include "TestWorld.hpp"
#include "backend/BackendServer.hpp"
#include "content/Content.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/http/HttpService.hpp"
#include "engine/store/MemoryProfileStore.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/LoginManager.hpp"
#include "game/account/OwnershipText.hpp"
#include "game/hangar/LoginManager1.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "platform/http/CurlHttpClient.hpp"
#include "platform/store/PlatformStores.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEmail = "kim@example.org";
constexpr const char* kPassword = "correct horse";
constexpr float kStartingCoins = 2500.0f;

/// One start of the game on a data directory: its stores, HTTP and the content.
class Device {
public:
    Device(const fs::path& dataDir, const std::string& backendUrl) {
        TestWorldOptions o;
        o.startScene = -1;
        o.settings.Set("BackendBaseUrl", backendUrl);
        o.echoLogs = std::getenv("ORVANE_TEST_ECHO") != nullptr;
        o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
        world_ = std::make_unique<TestWorld>(1, o);
        Log quiet;
        PlatformStores stores = OpenPlatformStores(
            dataDir.string(), [](std::string_view) { return std::optional<std::string>(); }, quiet,
            {.useSecretService = false});
        rt().SetProfileStore(std::move(stores.profile));
        rt().SetCredentialStore(std::move(stores.credentials));
        HttpService::Install(rt(), std::make_unique<CurlHttpClient>());
    }
    ~Device() { rt().profile().Flush(); }
    Runtime& rt() { return world_->runtime(); }
    TestWorld& world() { return *world_; }

    void Press(const std::string& name) {
        Button* found = nullptr;
        for (Button* b : rt().scene().FindObjectsOfType<Button>(true))
            if (b->gameObject().name() == name) found = b;
        ASSERT_NE(found, nullptr) << name;
        found->Press();
        world_->Step();
    }
    /// Steps in real time until `done`, transfers included.
    bool StepUntil(const std::function<bool()>& done, double seconds = 20.0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world_->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool Settle() {
        HttpClient& http = HttpService::Of(rt())->client();
        int quiet = 0;
        return StepUntil([&] {
            quiet = http.InFlight() == 0 ? quiet + 1 : 0;
            return quiet > 5;
        });
    }
    /// The login screen from its start: optionally registers, then logs in; true once the
    /// hangar has started.
    bool LogIn(bool registerFirst) {
        if (!rt().LoadSceneNow(0)) return false;
        world_->Step();
        auto* login = rt().scene().FindObjectOfType<LoginManager>();
        if (!login) return false;
        auto failed = [&](const char* step) {
            ADD_FAILURE() << step << ": \"" << login->messageText->text << "\"\n"
                          << world_->logs().Text();
            return false;
        };
        login->RemoveVideo();
        // The screen's canvas comes back once the film's last frame has passed.
        if (!Settle()) return failed("the version check never finished");
        if (registerFirst) {
            Press("GoToRegister");
            login->RemailInput->SetText(kEmail);
            login->RpasswordInput->SetText(kPassword);
            login->confirmpasswordInput->SetText(kPassword);
            login->playerNameInput->SetText("Kim");
            Press("RegisterButton");
            if (!Settle()) return failed("registration never finished");
            if (!login->loginPage->activeSelf()) return failed("registration refused");
        }
        login->emailInput->SetText(kEmail);
        login->passwordInput->SetText(kPassword);
        Press("LoginButton");
        if (!StepUntil([&] { return rt().scene().buildIndex() == 1; }))
            return failed("login refused");
        world_->Step();
        if (!Settle()) return failed("the hangar's requests never finished");
        return hangar() != nullptr;
    }
    LoginManager1* hangar() { return rt().scene().FindObjectOfType<LoginManager1>(); }

private:
    std::unique_ptr<TestWorld> world_;
};

class HangarLoop : public ::testing::Test {
protected:
    void SetUp() override { backendLog_.AddSink(backendLines_); }
    void TearDown() override {
        if (HasFailure()) std::fprintf(stderr, "backend:\n%s\n", backendLines_->Text().c_str());
    }
    void StartBackend() {
        backend_.reset();
        Log& log = backendLog_;
        BackendConfig config;
        config.listenPort = 0;
        config.threads = 4;
        config.database = "sqlite:" + (dir_ / "backend.sqlite3").string();
        config.hashCost = HashCost::Minimum;
        config.startingMoney = kStartingCoins;
        backend_ = std::make_unique<BackendServer>(std::move(config), log);
        ASSERT_TRUE(backend_->Start());
    }
    /// Runs the game's battle runner on `dataDir` and returns its report of our ship.
    nlohmann::json FlyBattle(const fs::path& dataDir) {
        const std::string report = (dir_ / "report.json").string();
        ChildProcess p;
        EXPECT_TRUE(p.Start(
            {ORVANE_GAME_BINARY, "--headless", "--battle", "--fast", "--data-dir", dataDir.string(),
             "--session", "host", "--set", "SessionPort=" + std::to_string(FreeUdpPort()), "--set",
             "BackendBaseUrl=" + backend_->BaseUrl(), "--steps", "100", "--report", report}));
        EXPECT_EQ(p.Wait(60), 0) << p.output();
        std::ifstream in(report);
        const auto r = nlohmann::json::parse(in, nullptr, false);
        if (r.is_discarded() || r["ships"].size() != 1u) {
            ADD_FAILURE() << "no report of one ship:\n" << p.output();
            return {};
        }
        return r["ships"][0];
    }

    TempDir dir_{"hangar-loop"};
    Log backendLog_;
    std::shared_ptr<CaptureLogSink> backendLines_ = std::make_shared<CaptureLogSink>();
    std::unique_ptr<BackendServer> backend_;
};

TEST_F(HangarLoop, ANewAccountBuysFliesAndKeepsItAll) {
    StartBackend();
    const fs::path phone = dir_ / "phone", tablet = dir_ / "tablet";
    float coins = 0;
    {
        Device device(phone, backend_->BaseUrl());
        ASSERT_TRUE(device.LogIn(/*registerFirst=*/true));
        LoginManager1& hangar = *device.hangar();
        ProfileStore& profile = device.rt().profile();
        EXPECT_EQ(profile.GetFloat("Money"), kStartingCoins);
        // An X-wing at level 20, then two upgrades.
        device.Press("ChangeShip");
        hangar.dropdown->SetValue(1);
        device.Press("LVL20");
        device.Press("Buy");
        device.Press("Select");
        device.Press("BuyMAXHPLVL");
        device.Press("BuyDAMAGELVL");
        ASSERT_TRUE(device.Settle());
        coins = kStartingCoins - 2000 - 20 - 20;
        EXPECT_EQ(profile.GetFloat("Money"), coins);
        EXPECT_EQ(LookUpOwnership(profile.GetString("AllShipBuyChecker"), 20, 1).owned, 1);
        EXPECT_EQ(device.world().logs().Count("Saved to PHP done"),
                  device.world().logs().Count("Saved to phpmyadmin"));
        EXPECT_FALSE(device.world().logs().Contains("Error Saved to PHP done"))
            << device.world().logs().Text();
    }

    // The battle reads the same profile on the same device and flies the bought ship.
    const nlohmann::json ship = FlyBattle(phone);
    MemoryProfileStore upgraded;
    upgraded.SetFloat("MAXHPLVL", 1);
    upgraded.SetFloat("DAMAGELVL", 1);
    const ShipStats expected = ComputeShipStats(20, 1, upgraded, 10.0f);
    const ShipStats plain = ComputeShipStats(20, 1, MemoryProfileStore(), 10.0f);
    EXPECT_EQ(ship.value("template", ""), "Xwing20");
    EXPECT_EQ(ship.value("object", ""), "Kim");
    EXPECT_EQ(ship.value("MaxHealth", 0.0), expected.maxHealth);
    EXPECT_EQ(ship.value("laserDamage", 0.0), expected.laserDamage);
    EXPECT_NE(expected.maxHealth, plain.maxHealth);
    EXPECT_NE(expected.laserDamage, plain.laserDamage);

    // A restart of the backend and of the game, on the same device and on a second one.
    StartBackend();
    for (const fs::path& dataDir : {phone, tablet}) {
        Device device(dataDir, backend_->BaseUrl());
        ASSERT_TRUE(device.LogIn(/*registerFirst=*/false)) << dataDir;
        ProfileStore& profile = device.rt().profile();
        EXPECT_EQ(profile.GetFloat("Money"), coins) << dataDir;
        EXPECT_EQ(profile.GetFloat("choosechar"), 1.0f) << dataDir;
        EXPECT_EQ(profile.GetFloat("SLVL"), 20.0f) << dataDir;
        EXPECT_EQ(profile.GetFloat("MAXHPLVL"), 1.0f) << dataDir;
        EXPECT_EQ(LookUpOwnership(profile.GetString("AllShipBuyChecker"), 20, 1).owned, 1)
            << dataDir;
        LoginManager1& hangar = *device.hangar();
        EXPECT_TRUE(hangar.displays[1][1]->activeSelf()) << "the X-wing 20 on the lobby stand";
        EXPECT_EQ(hangar.BuyText->text, "Already Purchased") << dataDir;
    }
}

}  // namespace
}  // namespace orv::test
