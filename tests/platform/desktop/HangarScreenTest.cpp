// The hangar on a desktop under Xvfb, driven with real clicks and keys through SDL and ImGui:
// choose a ship, buy it, select it, buy upgrades, open and close the menu. The lobby, the
// selection and the upgraded lobby are saved as PNG.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "GraphicsApiTesting.hpp"
#include "ScreenDriver.hpp"
#include "backend/BackendServer.hpp"
#include "content/Content.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/http/HttpService.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/GuestProgress.hpp"
#include "game/account/GuestRegistration.hpp"
#include "game/account/LoginManager.hpp"
#include "game/account/OwnershipText.hpp"
#include "game/hangar/LoginManager1.hpp"
#include "platform/audio/Mpg123AudioDecoder.hpp"
#include "platform/desktop/DesktopApp.hpp"
#include "platform/http/CurlHttpClient.hpp"

namespace orv {
namespace {

// Plays the hangar scene and, for a guest, the login scene through their own buttons, and checks
// both the visible texts and the saved profile. Two fixtures drive it: SetUp takes the window size
// from the test parameter, starts the game, writes the profile, loads scene 1 and then opens the
// window, and TearDown stops the game. That order matters, since the scene must load with the
// profile already in place. The tests alternate input and frames through the inherited
// ScreenDriver, and later steps rely on the state that earlier ones left, such as the money
// remaining after a purchase.
class HangarScreenDesktop : public ::testing::TestWithParam<Size>, protected ScreenDriver {
protected:
    HangarScreenDesktop() : ScreenDriver("hangar") {}
    void SetUp() override {
        size_ = GetParam();
        StartGame();
        // A fatal failure inside StartGame returns from StartGame alone, so without this check
        // SetUp would go on to use a runtime that may not be ready.
        if (HasFatalFailure()) return;
        runtime_->profile().SetString("PlayerName", "Ann");
        runtime_->profile().SetFloat("Money", 2500.0f);
        ASSERT_TRUE(runtime_->LoadSceneNow(1));
        if (!OpenWindow()) return;
        manager_ = runtime_->scene().FindObjectOfType<LoginManager1>();
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override { StopGame(); }

    // Points into the loaded scene and is not owned here. It is looked up once in SetUp, so it
    // suits a test that stays in that scene.
    LoginManager1* manager_ = nullptr;
};

TEST_P(HangarScreenDesktop, AShipIsChosenBoughtAndUpgradedWithTheMouse) {
    Frames(30);
    Shot("lobby");
    EXPECT_TRUE(manager_->Lobby->activeSelf());

    Click(Find("ChangeShip"));
    ASSERT_TRUE(manager_->SpaceshipSelection->activeSelf());
    Click(Find("LVL20"));
    EXPECT_EQ(manager_->BuyText->text, "Buy Now \r\n2000 Coins");
    Frames(20);
    Shot("selection");
    Click(Find("Buy"));
    EXPECT_EQ(manager_->BuyText->text, "Already Purchased");
    // 2500 coins less the 2000 asked for the ship leaves 500, which pays for the upgrades below.
    EXPECT_EQ(runtime_->profile().GetFloat("Money"), 500.0f);
    EXPECT_EQ(LookUpOwnership(runtime_->profile().GetString("AllShipBuyChecker"), 20, 0).owned, 1);
    Click(Find("Select"));
    ASSERT_TRUE(manager_->Lobby->activeSelf());
    EXPECT_TRUE(manager_->displays[0][1]->activeSelf());

    Click(Find("BuyDAMAGELVL"));
    Click(Find("BuyDAMAGELVL"));
    Click(Find("BuyRELODINGLVL"));
    EXPECT_EQ(runtime_->profile().GetFloat("DAMAGELVL"), 2.0f);
    EXPECT_EQ(runtime_->profile().GetFloat("RELODINGLVL"), 1.0f);
    // The price rises with the level: the first two damage levels cost 20 and 30, and the third is
    // offered at 40 further down. The first level of the other upgrade costs 20, so 500 becomes
    // 430.
    EXPECT_EQ(runtime_->profile().GetFloat("Money"), 500.0f - 20 - 30 - 20);
    Frames(20);
    EXPECT_EQ(manager_->DAMAGELVLt->text, "2");
    EXPECT_EQ(manager_->DAMAGELVLcoin->text, "40");
    Shot("upgrades");

    // Escape opens the settings menu and a second Escape closes it; its Back button too.
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(manager_->ESC->activeSelf());
    Shot("menu");
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(manager_->ESC->activeSelf());
    Click(Find("SettingsButton"));
    EXPECT_TRUE(manager_->ESC->activeSelf());
    Click(Find("Back"));
    EXPECT_FALSE(manager_->ESC->activeSelf());
}

// A guest in the hangar: the registration view opened with the mouse, filled with the
// keyboard, and the hangar again as the new account with the guest's progress kept.
class GuestHangarDesktop : public ::testing::TestWithParam<Size>, protected ScreenDriver {
protected:
    GuestHangarDesktop() : ScreenDriver("hangar") {}
    void SetUp() override {
        size_ = GetParam();
        StartGame();
        if (HasFatalFailure()) return;
        ProfileStore& p = runtime_->profile();
        p.SetString("PlayerName", "Guest42");
        p.SetInt("GuestPlay", 1);
        // The registration text is checked against these values: 460 coins, and levels 2 and 1
        // adding up to 3 upgrades.
        p.SetFloat("Money", 460.0f);
        p.SetFloat("DAMAGELVL", 2.0f);
        p.SetFloat("MAXHPLVL", 1.0f);
        ASSERT_TRUE(runtime_->LoadSceneNow(1));
        if (!OpenWindow()) return;
    }
    void TearDown() override { StopGame(); }
    // Looks the object up afresh on every call, so a wait that spans a scene change keeps no old
    // pointer. The result is dereferenced unchecked, so the current scene must hold a
    // LoginManager1.
    LoginManager1& Hangar() { return *runtime_->scene().FindObjectOfType<LoginManager1>(); }
};

TEST_P(GuestHangarDesktop, AGuestRegistersFromTheHangarAndKeepsTheProgress) {
    Frames(20);
    GuestRegistration* reg = runtime_->scene().FindObjectOfType<GuestRegistration>(true);
    ASSERT_NE(reg, nullptr);
    Click(Find("CreateAccount"));
    ASSERT_TRUE(reg->isOpen());
    EXPECT_EQ(reg->keptText->text, "Your 460.0 coins and 3 upgrade levels go with you");
    Frames(2);
    EXPECT_TRUE(reg->RemailInput->isFocused()) << "the first field has the keyboard";
    Type("nova@pilot.org");
    Tap(SDL_SCANCODE_TAB);
    Type("s3cret");
    Tap(SDL_SCANCODE_TAB);
    Type("s3cret");
    Tap(SDL_SCANCODE_TAB);
    Type("Nova");
    Frames(2);
    EXPECT_EQ(reg->playerNameInput->text(), "Nova");
    Frames(10);
    Shot("guest-registration");

    Click(Find("GuestRegister"));
    // Registration finishes some frames after the click, so the test waits for the new name in the
    // profile and then for the hangar's own message. Without both waits the checks on money and
    // level could run too early.
    ASSERT_TRUE(FramesUntil([&] { return runtime_->profile().GetString("PlayerName") == "Nova"; }))
        << reg->messageText->text;
    ASSERT_TRUE(FramesUntil([&] { return Hangar().messageText->text == kGuestProgressKept; }))
        << Hangar().messageText->text;
    EXPECT_EQ(runtime_->profile().GetFloat("Money"), 460.0f);
    EXPECT_EQ(runtime_->profile().GetFloat("DAMAGELVL"), 2.0f);
    Frames(10);
    Shot("guest-kept");
    GuestRegistration* again = runtime_->scene().FindObjectOfType<GuestRegistration>(true);
    ASSERT_NE(again, nullptr);
    for (const auto& opener : again->openers) EXPECT_FALSE(opener->activeSelf()) << "no guest now";
}

TEST_P(GuestHangarDesktop, BackOnTheLoginScreenTheRegistrationOffersToKeepTheProgress) {
    Frames(5);
    ASSERT_TRUE(runtime_->LoadSceneNow(0));  // where a guest goes when the ship is lost
    Frames(5);
    // Ends the intro film, so that the next click reaches the login page.
    Tap(SDL_SCANCODE_ESCAPE);
    LoginManager* screen = runtime_->scene().FindObjectOfType<LoginManager>();
    ASSERT_NE(screen, nullptr);
    Click(Find("GoToRegister"));
    ASSERT_TRUE(screen->registyPage->activeSelf());
    EXPECT_TRUE(screen->keepGuestToggle->gameObject().activeSelf());
    EXPECT_EQ(screen->keepGuestToggle->label, "Keep the progress of Guest42");
    EXPECT_EQ(screen->keepGuestText->text, "Your 460.0 coins and 3 upgrade levels go with you");
    // The toggle starts on, so it takes two clicks to show that it can be refused and accepted
    // again.
    Click(screen->keepGuestToggle->gameObject());
    EXPECT_FALSE(screen->keepGuestToggle->isOn()) << "a click turns it off";
    Click(screen->keepGuestToggle->gameObject());
    EXPECT_TRUE(screen->keepGuestToggle->isOn());
    Frames(10);
    Shot("login-guest-offer");
}

// The sizes leave the API at its default and differ from each other, so the size alone is enough
// to name a test, as in "1280x720".
INSTANTIATE_TEST_SUITE_P(WindowSizes, GuestHangarDesktop,
                         ::testing::Values(Size{1280, 720}, Size{2560, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// Each size appears twice here, once per API, and test names in a suite must be unique, so the
// API's name is appended, as in "1280x720_gles3".
INSTANTIATE_TEST_SUITE_P(WindowSizes, HangarScreenDesktop,
                         ::testing::Values(Size{1280, 720}, Size{2560, 1080},
                                           Size{1280, 720, GraphicsApi::Gles3},
                                           Size{2560, 1080, GraphicsApi::Gles3}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_" +
                                    std::string(GraphicsApiName(info.param.api));
                         });

}  // namespace
}  // namespace orv
