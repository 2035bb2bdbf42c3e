// The login screen on a desktop under Xvfb, driven as a new player drives it: real key
// presses, typed text, Tab, paste and mouse clicks through SDL and ImGui, against the real
// backend. Each page is saved as PNG at the window size under test.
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
#include "game/account/LoginManager.hpp"
#include "platform/audio/Mpg123AudioDecoder.hpp"
#include "platform/desktop/DesktopApp.hpp"
#include "platform/http/CurlHttpClient.hpp"

namespace orv {
namespace {

class LoginScreenDesktop : public ::testing::TestWithParam<Size>, protected ScreenDriver {
protected:
    LoginScreenDesktop() : ScreenDriver("login") {}
    void SetUp() override {
        size_ = GetParam();
        StartGame();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(runtime_->LoadSceneNow(0));
        if (!OpenWindow()) return;
        manager_ = runtime_->scene().FindObjectOfType<LoginManager>();
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override { StopGame(); }

    std::string Message() { return manager_->messageText->text; }

    LoginManager* manager_ = nullptr;
};

TEST_P(LoginScreenDesktop, ANewPlayerRegistersAndLogsInWithKeyboardAndMouse) {
    // The intro film plays; a tapped Escape ends it and leaves the menu closed.
    for (int i = 0; i < 150; ++i) app_->Frame(1.0 / 30.0);
    Shot("intro");
    EXPECT_TRUE(manager_->video->activeSelf());
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(manager_->video->activeSelf());
    EXPECT_FALSE(manager_->ESC->activeSelf());
    ASSERT_TRUE(FramesUntil([&] { return Message() == "you have latest version :)"; }));
    Shot("login");

    // Escape opens the settings menu, a second Escape closes it.
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(manager_->ESC->activeSelf());
    Shot("menu");
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(manager_->ESC->activeSelf());

    // Log in with nothing typed: the refusal is shown.
    Click(Find("LoginButton"));
    EXPECT_EQ(Message(), "Email is empty");
    Shot("login-empty");

    // Registration, field to field with Tab.
    Click(Find("GoToRegister"));
    ASSERT_TRUE(manager_->registyPage->activeSelf());
    Frames(2);
    EXPECT_TRUE(manager_->RemailInput->isFocused()) << "the first field has the keyboard";
    Type("new@pilot.org");
    Tap(SDL_SCANCODE_TAB);
    Type("s3cret");
    Tap(SDL_SCANCODE_TAB);
    Type("s3cret");
    Tap(SDL_SCANCODE_TAB);
    Type("Nova");
    Tap(SDL_SCANCODE_TAB);
    Type("2001-02-03");
    Frames(2);
    EXPECT_EQ(manager_->RemailInput->text(), "new@pilot.org");
    EXPECT_EQ(manager_->RpasswordInput->text(), "s3cret");
    EXPECT_EQ(manager_->confirmpasswordInput->text(), "s3cret");
    EXPECT_EQ(manager_->playerNameInput->text(), "Nova");
    EXPECT_EQ(manager_->dateOfBirthInput->text(), "2001-02-03");
    // Escape while typing opens the menu and keeps what was typed.
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(manager_->ESC->activeSelf());
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(manager_->dateOfBirthInput->text(), "2001-02-03");
    Shot("register");
    Click(Find("RegisterButton"));
    ASSERT_TRUE(FramesUntil([&] { return manager_->loginPage->activeSelf(); }));
    EXPECT_EQ(Message(), "New User created successfully");
    Shot("registered");

    // Log in: the e-mail typed, the password pasted, Return submits.
    Frames(2);
    EXPECT_TRUE(manager_->emailInput->isFocused());
    Type("new@pilot.org");
    Tap(SDL_SCANCODE_TAB);
    EXPECT_TRUE(manager_->passwordInput->isFocused());
    SDL_SetClipboardText("s3cret");
    SDL_SetModState(KMOD_LCTRL);
    Key(SDL_SCANCODE_LCTRL, true);
    Tap(SDL_SCANCODE_V);
    Key(SDL_SCANCODE_LCTRL, false);
    SDL_SetModState(KMOD_NONE);
    Frames(2);
    EXPECT_EQ(manager_->passwordInput->text(), "s3cret");
    Key(SDL_SCANCODE_RETURN, true);
    Frames(1);
    Key(SDL_SCANCODE_RETURN, false);
    ASSERT_TRUE(FramesUntil([&] { return runtime_->scene().buildIndex() == 1; })) << Message();
    EXPECT_EQ(runtime_->profile().GetString("PlayerName"), "Nova");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, LoginScreenDesktop,
                         ::testing::Values(Size{1280, 720}, Size{2560, 1080},
                                           Size{1280, 720, GraphicsApi::Gles3},
                                           Size{2560, 1080, GraphicsApi::Gles3}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) + "_" +
                                    std::string(GraphicsApiName(info.param.api));
                         });

}  // namespace
}  // namespace orv
