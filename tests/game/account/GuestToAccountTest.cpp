// A guest who registers keeps the coins, ships and upgrades earned as a guest, once: through
// the real login screen and hangar, against the real built-in backend behind a gate that can
// turn progress saves away, on a profile kept on disk across restarts of the game.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "LocalBackendConfig.hpp"
#include "TestWorld.hpp"
#include "backend/AccountStore.hpp"
#include "backend/BackendServer.hpp"
#include "content/Content.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/http/HttpService.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/GuestProgress.hpp"
#include "game/account/GuestRegistration.hpp"
#include "game/account/LoginManager.hpp"
#include "game/account/OwnershipText.hpp"
#include "game/hangar/LoginManager1.hpp"
#include "platform/http/CurlHttpClient.hpp"
#include "platform/store/PlatformStores.hpp"

namespace orv::test {
namespace {

namespace K = ProfileKeys;

/// Passes every request to the backend, cookies both ways, and answers progress saves (or
/// logins) with 503 while `refuseSaves` (`refuseLogins`) is set, as a backend that is down
/// for them would.
class SaveGate {
public:
    std::atomic<bool> refuseSaves{false};
    std::atomic<bool> refuseLogins{false};
    std::atomic<int> savesRefused{0};

    explicit SaveGate(std::string backendUrl) : backend_(std::move(backendUrl)) {
        auto pass = [this](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/Orvane/SaveData.php" && refuseSaves) {
                ++savesRefused;
                res.status = 503;
                res.set_content("Server busy, try again", "text/plain");
                return;
            }
            if (req.path == "/Orvane/checkpass.php" && refuseLogins) {
                res.status = 503;
                res.set_content("Server busy, try again", "text/plain");
                return;
            }
            httplib::Client client(backend_);
            httplib::Headers headers;
            if (req.has_header("Cookie")) headers.emplace("Cookie", req.get_header_value("Cookie"));
            auto answer = req.method == "GET" ? client.Get(req.path, headers)
                                              : client.Post(req.path, headers, req.body,
                                                            req.get_header_value("Content-Type"));
            if (!answer) {
                res.status = 502;
                return;
            }
            res.status = answer->status;
            for (const auto& [name, value] : answer->headers)
                if (name == "Set-Cookie") res.headers.emplace(name, value);
            res.set_content(answer->body, answer->get_header_value("Content-Type"));
        };
        server_.set_keep_alive_max_count(1);
        server_.Post(".*", pass);
        server_.Get(".*", pass);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SaveGate() {
        server_.stop();
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string backend_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

/// What a guest earned: coins, two upgrade levels and a ship, chosen.
struct Earned {
    float coins;
    float damage;
    float hull;
};

class GuestToAccount : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/orvane-guest-account-XXXXXX";
        ASSERT_TRUE(mkdtemp(templ));
        dir_ = templ;
        BackendConfig config = LocalBackendConfig(dir_);
        config.authBurst = 1000;
        server_ = std::make_unique<BackendServer>(config, serverLog_);
        ASSERT_TRUE(server_->Start());
        gate_ = std::make_unique<SaveGate>(server_->BaseUrl());
        Restart();
    }
    void TearDown() override {
        world_.reset();
        gate_.reset();
        server_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    /// A start of the game on this device: its profile and credentials from disk.
    void Restart() {
        world_.reset();
        TestWorldOptions o;
        o.startScene = -1;
        o.settings.Set("BackendBaseUrl", gate_->Url());
        o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
        world_ = std::make_unique<TestWorld>(1, o);
        Log quiet;
        PlatformStores stores =
            OpenPlatformStores((dir_ / "device").string(),
                               [](std::string_view) { return std::optional<std::string>(); }, quiet,
                               {.useSecretService = false});
        rt().SetProfileStore(std::move(stores.profile));
        rt().SetCredentialStore(std::move(stores.credentials));
        HttpService::Install(rt(), std::make_unique<CurlHttpClient>());
    }
    Runtime& rt() { return world_->runtime(); }
    ProfileStore& profile() { return rt().profile(); }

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
    bool Settle() {
        HttpClient& http = HttpService::Of(rt())->client();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (int quiet = 0; quiet < 5;) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            world_->Step();
            quiet = http.InFlight() == 0 ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    Button* FindButton(const std::string& name) {
        for (Button* b : rt().scene().FindObjectsOfType<Button>(true))
            if (b->gameObject().name() == name) return b;
        return nullptr;
    }
    /// Clicks the named button as a player does: nothing when it is hidden.
    void Press(const std::string& name) {
        Button* b = FindButton(name);
        ASSERT_NE(b, nullptr) << name;
        b->Press();
        world_->Step();
    }
    bool Shown(const std::string& name) {
        GameObject* o = rt().scene().Find(name);
        return o && o->activeInHierarchy();
    }

    LoginManager& OpenLoginScreen() {
        EXPECT_TRUE(rt().LoadSceneNow(0));
        world_->Step();
        const double t = world_->now();
        world_->input().KeyDown(t, Key::Escape);  // past the film
        world_->input().KeyUp(t + 0.5 * world_->stepSeconds(), Key::Escape);
        world_->RunSteps(3);
        LoginManager* screen = rt().scene().FindObjectOfType<LoginManager>();
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    LoginManager1& Hangar() {
        LoginManager1* hangar = rt().scene().FindObjectOfType<LoginManager1>();
        EXPECT_NE(hangar, nullptr);
        return *hangar;
    }
    GuestRegistration& Registration() {
        GuestRegistration* r = rt().scene().FindObjectOfType<GuestRegistration>(true);
        EXPECT_NE(r, nullptr);
        return *r;
    }

    /// From the login screen into the hangar as a guest, who then earns coins in battle
    /// (written as the ship writes them) and spends some in the hangar: two levels, a ship.
    Earned PlayAsGuest(float battleCoins = 2400.0f) {
        OpenLoginScreen();
        Press("Guest");
        EXPECT_TRUE(StepUntil([&] { return rt().scene().buildIndex() == 1; }));
        world_->Step();
        EXPECT_EQ(profile().GetFloat(K::kMoney), 100.0f) << "a new guest starts with 100 coins";
        profile().SetFloat(K::kMoney, profile().GetFloat(K::kMoney) + battleCoins);
        Press("BuyDAMAGELVL");
        Press("BuyMAXHPLVL");
        Press("ChangeShip");
        Press("LVL20");
        Press("Buy");
        Press("Select");
        EXPECT_TRUE(Settle());
        return {profile().GetFloat(K::kMoney), profile().GetFloat(K::kDamageLevel),
                profile().GetFloat(K::kMaxHealthLevel)};
    }
    /// The guest's registration from the hangar, through its own view.
    void RegisterFromHangar(const std::string& email, const std::string& name) {
        ASSERT_TRUE(Shown("CreateAccount")) << "offered to a guest";
        Press("CreateAccount");
        GuestRegistration& r = Registration();
        ASSERT_TRUE(r.isOpen());
        r.RemailInput->SetText(email);
        r.RpasswordInput->SetText("hunter2!");
        r.confirmpasswordInput->SetText("hunter2!");
        r.playerNameInput->SetText(name);
        Press("GuestRegister");
        ASSERT_TRUE(StepUntil([&] { return profile().GetString(K::kPlayerName) == name; }))
            << r.messageText->text;
        ASSERT_TRUE(Settle());
    }
    std::optional<PlayerProgress> Stored(const std::string& name) {
        FindResult found = server_->store()->FindByPlayerName(name);
        if (!found.account) return std::nullopt;
        return found.account->progress;
    }
    static void ExpectCarried(const PlayerProgress& p, const Earned& e) {
        EXPECT_FLOAT_EQ(static_cast<float>(p.money), e.coins);
        EXPECT_EQ(p.DAMAGELVL, e.damage);
        EXPECT_EQ(p.MAXHPLVL, e.hull);
        EXPECT_EQ(LookUpOwnership(p.AllShipBuyChecker, 20, 0).owned, 1) << p.AllShipBuyChecker;
        EXPECT_EQ(p.choosechar, 0.0);
        EXPECT_EQ(p.SLVL, 20.0);
    }
    static void ExpectFresh(const std::optional<PlayerProgress>& p) {
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->money, 100.0) << "the backend's start";
        EXPECT_EQ(p->DAMAGELVL + p->MAXHPLVL, 0.0);
        EXPECT_NE(LookUpOwnership(OrDefaultText(p->AllShipBuyChecker), 20, 0).owned, 1);
    }
    static std::string OrDefaultText(const std::string& s) {
        return s.empty() ? std::string(kDefaultOwnership) : s;
    }

    std::filesystem::path dir_;
    Log serverLog_;
    std::unique_ptr<BackendServer> server_;
    std::unique_ptr<SaveGate> gate_;
    std::unique_ptr<TestWorld> world_;
};

TEST_F(GuestToAccount, AGuestWhoRegistersInTheHangarKeepsTheProgressOnce) {
    const Earned earned = PlayAsGuest();
    ASSERT_EQ(earned.coins, 100.0f + 2400.0f - 20 - 20 - 2000);
    const std::string guestName = profile().GetString(K::kPlayerName);
    const int guestPlay = profile().GetInt(K::kGuestPlay);

    RegisterFromHangar("nova@example.org", "Nova");
    EXPECT_EQ(rt().scene().buildIndex(), 1);
    EXPECT_EQ(Hangar().messageText->text, kGuestProgressKept);
    EXPECT_FALSE(Shown("CreateAccount")) << "an account is no guest";
    std::optional<PlayerProgress> nova = Stored("Nova");
    ASSERT_TRUE(nova.has_value());
    ExpectCarried(*nova, earned);
    EXPECT_FLOAT_EQ(profile().GetFloat(K::kMoney), earned.coins);
    EXPECT_EQ(profile().GetFloat(K::kShipLevel), 20.0f);

    // The same guest profile again, as a copy of the device's profile would bring it back:
    // its progress is in Nova's account already and goes nowhere else.
    profile().SetString(K::kPlayerName, guestName);
    profile().SetInt(K::kGuestPlay, guestPlay);
    ASSERT_TRUE(rt().LoadSceneNow(1));
    world_->Step();
    ASSERT_TRUE(Settle());
    RegisterFromHangar("bo@example.org", "Bo");
    ExpectFresh(Stored("Bo"));
    EXPECT_EQ(profile().GetFloat(K::kMoney), 100.0f);
    EXPECT_NE(Hangar().messageText->text, kGuestProgressKept);
    ExpectCarried(*Stored("Nova"), earned);

    // Restarted, the login screen offers nothing to keep, and a plain registration there
    // makes a plain account.
    Restart();
    LoginManager& screen = OpenLoginScreen();
    screen.GoToRegisty();
    EXPECT_FALSE(screen.keepGuestToggle->gameObject().activeSelf());
    screen.RemailInput->SetText("cy@example.org");
    screen.RpasswordInput->SetText("pw");
    screen.confirmpasswordInput->SetText("pw");
    screen.playerNameInput->SetText("Cy");
    screen.OnRegistyButtonClick();
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(screen.loginPage->activeSelf()) << "the usual way: back to the login page";
    EXPECT_EQ(rt().scene().buildIndex(), 0);
    ExpectFresh(Stored("Cy"));
}

TEST_F(GuestToAccount, BattleEarningsOutliveTheLoginScreensResetAndGoWithARegistrationThere) {
    const Earned earned = PlayAsGuest();
    // The guest's ship is destroyed: a guest goes back to the login screen, which wipes the
    // profile as it always does.
    LoginManager& screen = OpenLoginScreen();
    EXPECT_EQ(profile().GetFloat(K::kMoney), 0.0f);
    EXPECT_EQ(profile().GetString(K::kPlayerName), "");

    Press("GoToRegister");
    ASSERT_TRUE(screen.keepGuestToggle->gameObject().activeSelf()) << "offered";
    EXPECT_TRUE(screen.keepGuestToggle->isOn());
    EXPECT_EQ(screen.keepGuestText->text, "Your " + std::to_string(static_cast<int>(earned.coins)) +
                                              ".0 coins, 2 upgrade levels and 1 ship go with you");
    screen.RemailInput->SetText("nova@example.org");
    screen.RpasswordInput->SetText("hunter2!");
    screen.confirmpasswordInput->SetText("hunter2!");
    screen.playerNameInput->SetText("Nova");
    Press("RegisterButton");
    ASSERT_TRUE(StepUntil([&] { return rt().scene().buildIndex() == 1; }))
        << screen.messageText->text;
    ASSERT_TRUE(Settle());
    EXPECT_EQ(profile().GetString(K::kPlayerName), "Nova");
    EXPECT_EQ(profile().GetString(K::kUsername), "nova@example.org");
    EXPECT_EQ(Hangar().messageText->text, kGuestProgressKept);
    ExpectCarried(*Stored("Nova"), earned);

    // A second registration on the login screen finds nothing left to keep.
    Restart();
    LoginManager& again = OpenLoginScreen();
    Press("GoToRegister");
    EXPECT_FALSE(again.keepGuestToggle->gameObject().activeSelf());
    EXPECT_FALSE(again.keepGuestText->gameObject().activeSelf());

    // A new guest play starts from the guest values, not from the carried progress.
    Press("GoToLogin");
    Press("Guest");
    ASSERT_TRUE(StepUntil([&] { return rt().scene().buildIndex() == 1; }));
    EXPECT_EQ(profile().GetFloat(K::kMoney), 100.0f);
    EXPECT_EQ(profile().GetFloat(K::kDamageLevel), 0.0f);
}

TEST_F(GuestToAccount, ARegistrationWithoutKeepingTheGuestProgressMakesAPlainAccount) {
    PlayAsGuest();
    LoginManager& screen = OpenLoginScreen();
    Press("GoToRegister");
    ASSERT_TRUE(screen.keepGuestToggle->gameObject().activeSelf());
    screen.keepGuestToggle->SetIsOn(false);
    screen.RemailInput->SetText("nova@example.org");
    screen.RpasswordInput->SetText("pw");
    screen.confirmpasswordInput->SetText("pw");
    screen.playerNameInput->SetText("Nova");
    Press("RegisterButton");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(screen.loginPage->activeSelf());
    EXPECT_EQ(rt().scene().buildIndex(), 0);
    ExpectFresh(Stored("Nova"));
    // Logging in to it later carries nothing either: it was never promised.
    screen.emailInput->SetText("nova@example.org");
    screen.passwordInput->SetText("pw");
    Press("LoginButton");
    ASSERT_TRUE(StepUntil([&] { return rt().scene().buildIndex() == 1; }));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(profile().GetFloat(K::kMoney), 100.0f);
    ExpectFresh(Stored("Nova"));
}

TEST_F(GuestToAccount, ADamagedGuestProfileCarriesOnlyValuesTheAccountCanSave) {
    // What an edited or damaged profile file may hold for a guest: values a save would send
    // as they are, and the backend would refuse for ever.
    ProfileStore& p = profile();
    p.SetString(K::kPlayerName, "Guest5");
    p.SetFloat(K::kMoney, std::numeric_limits<float>::quiet_NaN());
    p.SetFloat(K::kDamageLevel, -3.0f);
    p.SetFloat(K::kMaxHealthLevel, std::numeric_limits<float>::infinity());
    p.SetFloat(K::kSpeedLevel, 2.5f);
    p.SetFloat(K::kShipType, 9.0f);
    p.SetFloat(K::kShipLevel, 7.0f);
    p.SetString(K::kShipOwnership, "0-1-1*x-y-z*2-100-1*");
    LoginManager& screen = OpenLoginScreen();
    Press("GoToRegister");
    ASSERT_TRUE(screen.keepGuestToggle->gameObject().activeSelf());
    screen.RemailInput->SetText("nova@example.org");
    screen.RpasswordInput->SetText("pw");
    screen.confirmpasswordInput->SetText("pw");
    screen.playerNameInput->SetText("Nova");
    Press("RegisterButton");
    ASSERT_TRUE(StepUntil([&] { return rt().scene().buildIndex() == 1; }))
        << screen.messageText->text;
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Hangar().messageText->text, kGuestProgressKept);
    std::optional<PlayerProgress> nova = Stored("Nova");
    ASSERT_TRUE(nova.has_value());
    EXPECT_EQ(nova->money, 0.0);
    EXPECT_EQ(nova->DAMAGELVL, 0.0);
    EXPECT_EQ(nova->MAXHPLVL, 0.0);
    EXPECT_EQ(nova->SPEEDLVL, 2.0) << "whole levels";
    EXPECT_EQ(nova->choosechar, 0.0);
    EXPECT_EQ(nova->SLVL, 1.0);
    // The readable entries count; the unreadable one ends the reading of that text, so the
    // Yamato after it is not taken.
    EXPECT_EQ(LookUpOwnership(nova->AllShipBuyChecker, 1, 0).owned, 1);
    EXPECT_NE(LookUpOwnership(nova->AllShipBuyChecker, 100, 2).owned, 1);
}

TEST_F(GuestToAccount, AGuestWhoRegistersTakesTheOwnProgressOverAnEarlierGuestsPromise) {
    // A first guest registers on the login screen, but the sign-in after it fails: the
    // progress stays promised to that account.
    PlayAsGuest();
    LoginManager& screen = OpenLoginScreen();
    Press("GoToRegister");
    screen.RemailInput->SetText("nova@example.org");
    screen.RpasswordInput->SetText("pw");
    screen.confirmpasswordInput->SetText("pw");
    screen.playerNameInput->SetText("Nova");
    gate_->refuseLogins = true;
    Press("RegisterButton");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(screen.messageText->text.starts_with("Error: ")) << screen.messageText->text;
    EXPECT_EQ(profile().GetString(K::kGuestCarryTo), "Nova");
    gate_->refuseLogins = false;

    // A new guest plays and registers from the hangar: this guest's progress goes with it.
    Press("GoToLogin");
    Press("Guest");
    ASSERT_TRUE(StepUntil([&] { return rt().scene().buildIndex() == 1; }));
    world_->Step();
    profile().SetFloat(K::kMoney, 777.0f);
    RegisterFromHangar("bo@example.org", "Bo");
    EXPECT_EQ(Hangar().messageText->text, kGuestProgressKept);
    EXPECT_EQ(Stored("Bo")->money, 777.0);

    // Nova's first login finds nothing promised to it any more.
    Restart();
    LoginManager& again = OpenLoginScreen();
    again.emailInput->SetText("nova@example.org");
    again.passwordInput->SetText("pw");
    Press("LoginButton");
    ASSERT_TRUE(StepUntil([&] { return rt().scene().buildIndex() == 1; }));
    ASSERT_TRUE(Settle());
    ExpectFresh(Stored("Nova"));
}

TEST_F(GuestToAccount, AFailedFirstSaveKeepsTheProgressUntilASaveOfTheAccountLands) {
    const Earned earned = PlayAsGuest();
    gate_->refuseSaves = true;
    RegisterFromHangar("nova@example.org", "Nova");
    EXPECT_GE(gate_->savesRefused.load(), 1);
    EXPECT_EQ(profile().GetString(K::kPlayerName), "Nova");
    EXPECT_EQ(Hangar().messageText->text, kGuestProgressNotSaved) << "the player is told";
    ExpectFresh(Stored("Nova"));
    EXPECT_FLOAT_EQ(profile().GetFloat(K::kMoney), earned.coins) << "still on this device";

    // Another refused save, then the game is closed before any save landed.
    Press("BuyLASERSPEEDLVL");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Hangar().messageText->text, kGuestProgressNotSaved);
    Restart();
    gate_->refuseSaves = false;
    LoginManager& screen = OpenLoginScreen();
    screen.emailInput->SetText("nova@example.org");
    screen.passwordInput->SetText("hunter2!");
    Press("LoginButton");
    ASSERT_TRUE(StepUntil([&] { return rt().scene().buildIndex() == 1; }))
        << screen.messageText->text;
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Hangar().messageText->text, kGuestProgressKept);
    ExpectCarried(*Stored("Nova"), earned);

    // Carried now: the next login brings the account's own record and nothing is laid over it.
    ASSERT_EQ(server_->store()->SaveProgress("Nova", {0, 1, 7, 0, 0, 0, 0, 0, 0, 0, ""}),
              SaveResult::Saved);
    Restart();
    LoginManager& later = OpenLoginScreen();
    later.emailInput->SetText("nova@example.org");
    later.passwordInput->SetText("hunter2!");
    Press("LoginButton");
    ASSERT_TRUE(StepUntil([&] { return rt().scene().buildIndex() == 1; }));
    EXPECT_EQ(profile().GetFloat(K::kMoney), 7.0f);
}

}  // namespace
}  // namespace orv::test
