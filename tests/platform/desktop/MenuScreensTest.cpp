// The menus and forms of every screen on a desktop under Xvfb, driven with real clicks, keys and
// typed text through SDL and ImGui: each sub-page of the settings menu alone, with no click
// reaching the hidden main page; the registration form empty each time it opens, its refusals
// beside their fields; a refused purchase saying why; the battle's menu and chat, its bounded
// log and its connection indicator hosting alone on loopback. Each screen is saved as PNG.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ChildProcess.hpp"
#include "ScreenDriver.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/LoginManager.hpp"
#include "game/audio/ControlsMenu.hpp"
#include "game/audio/DisplayMenu.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/chat/ChatManager.hpp"
#include "game/hangar/LoginManager1.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/Session.hpp"

namespace orv {
namespace {

class MenuScreensDesktop : public ::testing::TestWithParam<Size>, protected ScreenDriver {
protected:
    MenuScreensDesktop() : ScreenDriver("menus") {}
    void SetUp() override {
        size_ = GetParam();
        StartGame();
    }
    void TearDown() override { StopGame(); }
    SettingsMenu& Menu() { return *runtime_->scene().FindObjectOfType<SettingsMenu>(true); }
    std::string TextOf(const char* name) { return Find(name).GetComponent<Text>()->text; }
    /// A button shown or hidden (the hidden page's buttons are clicked where they were).
    GameObject& AnyButton(const char* name) {
        for (Button* b : runtime_->scene().FindObjectsOfType<Button>(true))
            if (b->gameObject().name() == name) return b->gameObject();
        ADD_FAILURE() << name;
        return Find("Canvas");
    }
};

TEST_P(MenuScreensDesktop, LoginMenuPagesOneAtATimeAndAFreshRegistrationForm) {
    ASSERT_TRUE(runtime_->LoadSceneNow(0));
    if (!OpenWindow()) return;
    LoginManager& screen = *runtime_->scene().FindObjectOfType<LoginManager>();
    Frames(5);
    Tap(SDL_SCANCODE_ESCAPE);  // ends the film
    ASSERT_TRUE(
        FramesUntil([&] { return screen.messageText->text == "you have latest version :)"; }));

    Tap(SDL_SCANCODE_ESCAPE);
    SettingsMenu& menu = Menu();
    ASSERT_TRUE(menu.isOpen());
    Frames(5);
    Shot("login-settings");
    Click(Find("ControlsButton"));
    ASSERT_TRUE(menu.controls->isOpen());
    EXPECT_FALSE(menu.mainPage->activeSelf());
    Frames(5);
    Shot("login-controls");
    // Where the hidden page's "Exit game" and "Back" were: nothing of that page answers.
    Click(AnyButton("Exit"));
    Click(AnyButton("Back"));
    EXPECT_FALSE(runtime_->quitRequested());
    EXPECT_TRUE(menu.controls->isOpen());
    EXPECT_FALSE(menu.controls->capturing()) << "no click went through to a binding";
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(menu.isOpen()) << "Escape goes back to the menu's page";
    EXPECT_TRUE(menu.mainPage->activeSelf());
    Click(Find("DisplayButton"));
    ASSERT_TRUE(menu.display->isOpen());
    Frames(5);
    Shot("login-display");
    Click(AnyButton("ControlsButton"));  // hidden under the display page
    EXPECT_FALSE(menu.controls->isOpen());
    Click(Find("DisplayBack"));
    EXPECT_FALSE(menu.display->isOpen());
    EXPECT_TRUE(menu.mainPage->activeSelf());
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(menu.isOpen());

    // The registration form: what was typed last time is gone when it opens again.
    Click(Find("GoToRegister"));
    Frames(2);
    Type("ann@example.org");
    EXPECT_EQ(screen.RemailInput->text(), "ann@example.org");
    Click(Find("GoToLogin"));
    Click(Find("GoToRegister"));
    Frames(2);
    EXPECT_EQ(screen.RemailInput->text(), "");
    Type("bo@example.org");
    Frames(2);
    EXPECT_EQ(screen.RemailInput->text(), "bo@example.org");
    Click(Find("RegisterButton"));
    EXPECT_EQ(screen.messageText->text, "Password is Empty");
    EXPECT_EQ(TextOf("RPasswordNote"), "Password is Empty");
    EXPECT_EQ(TextOf("REmailNote"), "");
    Frames(5);
    Shot("register-refused");
}

TEST_P(MenuScreensDesktop, AHangarPurchaseThatCannotHappenSaysWhyAndTheSelectionGoesBack) {
    runtime_->profile().SetString("PlayerName", "Ann");
    runtime_->profile().SetFloat("Money", 100.0f);
    ASSERT_TRUE(runtime_->LoadSceneNow(1));
    if (!OpenWindow()) return;
    LoginManager1& hangar = *runtime_->scene().FindObjectOfType<LoginManager1>();
    Frames(10);
    Click(Find("ChangeShip"));
    Click(Find("LVL20"));
    EXPECT_TRUE(hangar.levelButtons[1]->selected);
    Click(Find("Buy"));
    EXPECT_EQ(hangar.messageText->text, "You need more than 2000 coins");
    EXPECT_EQ(runtime_->profile().GetFloat("Money"), 100.0f);
    Frames(10);
    Shot("hangar-refused");
    Click(Find("SelectionBack"));
    EXPECT_TRUE(hangar.Lobby->activeSelf());
    EXPECT_EQ(runtime_->profile().GetFloat("SLVL"), 1.0f);
    Click(Find("BuyLASERLVL"));
    Frames(2);
    EXPECT_EQ(hangar.LASERLVLt->text, "1");
    EXPECT_EQ(hangar.LASERLVLc->text, "30");
    Frames(10);
    Shot("hangar-lobby");
    Tap(SDL_SCANCODE_ESCAPE);
    Click(Find("DisplayButton"));
    Frames(5);
    Shot("hangar-display");
}

TEST_P(MenuScreensDesktop, TheBattleMenuChatLogAndLinkIndicatorHostingAloneOnLoopback) {
    // The shipped defaults, hosting alone on a port of this test's own.
    runtime_->settings().Set("SessionMode", "host");
    runtime_->settings().Set("SessionPort", std::to_string(test::FreeUdpPort()));
    runtime_->profile().SetString("PlayerName", "Ann");
    runtime_->profile().SetFloat("choosechar", 0.0f);
    runtime_->profile().SetFloat("SLVL", 1.0f);
    ASSERT_TRUE(runtime_->LoadSceneNow(2));
    if (!OpenWindow()) return;
    SpaceshipController* ship = nullptr;
    ASSERT_TRUE(FramesUntil([&] {
        for (SpaceshipController* s : runtime_->scene().FindObjectsOfType<SpaceshipController>())
            if (s->HasInputAuthority() && s->logs) ship = s;
        return ship != nullptr;
    }));
    for (int i = 1; i <= 6; ++i)
        ship->AddLog(" \r\n <color=red>Damage Taken from Monster Dealt " + std::to_string(i) +
                     ".0</color>");
    ship->AddLog(" \r\n <color=#FFD700>We Got 12.5 Coins </color>");
    ship->AddLog(" \r\n <color=blue>Data Saved</color>");
    // Six seconds of frames in real time on the real link, as a player's machine runs them:
    // what the indicator says then.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= 360; ++i) {
        app_->Frame(1.0 / 60.0);
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * i));
    }
    const std::string link = TextOf("LinkIndicator");
    EXPECT_EQ(link.rfind("[|||] OK", 0), 0u) << link;
    EXPECT_NE(link.find("loss in 0% out 0%"), std::string::npos) << link;
    const net::LinkQuality q = runtime_->Service<Session>()->linkQuality();
    EXPECT_EQ(q.lossPercent, 0.0);
    EXPECT_EQ(q.outLossPercent, 0.0);

    ChatManager* chat = runtime_->scene().FindObjectOfType<ChatManager>();
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(chat->chatBox->activeSelf());
    Tap(SDL_SCANCODE_RETURN);
    Type("hello");
    Frames(2);
    EXPECT_TRUE(chat->chatBox->activeSelf());
    EXPECT_EQ(chat->chatInputField->text(), "hello");
    Shot("battle-chat");
    Tap(SDL_SCANCODE_ESCAPE);  // ends the chat
    Tap(SDL_SCANCODE_ESCAPE);  // opens the menu
    SettingsMenu& menu = *ship->settingsMenu;
    ASSERT_TRUE(menu.isOpen());
    EXPECT_FALSE(chat->chatBox->activeSelf());
    Frames(5);
    Shot("battle-menu");
    Click(Find("ControlsButton"));
    ASSERT_TRUE(menu.controls->isOpen());
    Click(AnyButton("Leave"));  // hidden: the battle goes on
    EXPECT_EQ(runtime_->scene().buildIndex(), 2);
    Frames(5);
    Shot("battle-controls");
    Tap(SDL_SCANCODE_ESCAPE);
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(menu.isOpen());
}

TEST_P(MenuScreensDesktop, AFifthOfTheDatagramsLostOnPurposeReadsAboutAFifthBothWays) {
    runtime_->settings().Set("SessionMode", "host");
    runtime_->settings().Set("SessionPort", std::to_string(test::FreeUdpPort()));
    runtime_->settings().Set("SessionSimulatedLoss", "0.2");
    runtime_->profile().SetString("PlayerName", "Ann");
    ASSERT_TRUE(runtime_->LoadSceneNow(2));
    if (!OpenWindow()) return;
    Session* session = nullptr;
    ASSERT_TRUE(FramesUntil([&] {
        session = runtime_->Service<Session>();
        return session && session->IsConnected();
    }));
    // Eight seconds in real time; then the mean of four readings a second apart.
    const auto start = std::chrono::steady_clock::now();
    double in = 0.0, out = 0.0;
    for (int i = 1; i <= 720; ++i) {
        app_->Frame(1.0 / 60.0);
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * i));
        if (i > 480 && i % 60 == 0) {
            const net::LinkQuality q = session->linkQuality();
            in += q.lossPercent / 4.0;
            out += q.outLossPercent / 4.0;
        }
    }
    std::printf("At 20 %% lost on purpose the link reads %.1f %% in, %.1f %% out\n", in, out);
    EXPECT_NEAR(in, 20.0, 6.0);
    EXPECT_NEAR(out, 20.0, 7.0);
    EXPECT_NE(TextOf("LinkIndicator").find("POOR"), std::string::npos) << TextOf("LinkIndicator");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MenuScreensDesktop,
                         ::testing::Values(Size{1280, 720}, Size{2560, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace orv
