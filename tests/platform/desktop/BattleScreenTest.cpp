// The battle on a desktop under Xvfb, with real SDL events and, where the X server must move
// the pointer itself, xdotool: the mouse alone turns the ship all the way round while the
// cursor is captured; the menu, the chat field and a lost focus free it and it is captured
// again after; a target behind the ship gets a mark at the screen's edge and a hit a mark of
// its direction; the summary after a death shows its figures until a key closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ChildProcess.hpp"
#include "GraphicsApiTesting.hpp"
#include "ScreenDriver.hpp"
#include "core/Format.hpp"
#include "engine/input/Input.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/ScreenMarker.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/TextLabel3D.hpp"
#include "game/account/LoginManager.hpp"
#include "game/hud/PlayerName.hpp"
#include "game/ship/BattleSummary.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkObject.hpp"
#include "physics/SphereCollider.hpp"

namespace orv {
namespace {

class BattleScreenDesktop : public ::testing::Test, protected ScreenDriver {
protected:
    BattleScreenDesktop() : ScreenDriver("battle") {}
    void Enter(const std::string& pilot) {
        size_ = {960, 540};
        StartGame();
        if (HasFatalFailure()) return;
        runtime_->settings().Set("SessionMode", "host");
        runtime_->settings().Set("SessionPort", std::to_string(test::FreeUdpPort()));
        ProfileStore& p = runtime_->profile();
        p.SetString("PlayerName", pilot);
        p.SetFloat("choosechar", 0.0f);
        p.SetFloat("SLVL", 1.0f);
        p.SetFloat("Money", 100.0f);
        ASSERT_TRUE(runtime_->LoadSceneNow(2));
        if (!OpenWindow()) return;
        ASSERT_TRUE(FramesUntil([&] { return Pilot() != nullptr; }, 60.0)) << "no ship";
        Frames(5);  // its start-up has run
    }
    void TearDown() override { StopGame(); }

    SpaceshipController* Pilot() {
        for (SpaceshipController* s : runtime_->scene().FindObjectsOfType<SpaceshipController>())
            if (s->HasInputAuthority()) return s;
        return nullptr;
    }
    /// The cursor as SDL holds it: captured (relative motion, hidden) or free.
    static bool Captured() {
        return SDL_GetRelativeMouseMode() == SDL_TRUE && SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
    }
    static bool Free() {
        return SDL_GetRelativeMouseMode() == SDL_FALSE && SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    }
    void Focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        e.window.windowID = SDL_GetWindowID(window());
        SDL_PushEvent(&e);
        Frames(3);
    }
    /// Puts the pilot's ship in a corner of the battle space with nothing else in radar range.
    void Isolate(SpaceshipController& ship) {
        ship.transform().SetPosition(kQuiet);
        ship.currentRotation = Vec2(0.0f);
        ship.rotationVelocity = Vec2(0.0f);
        ship.transform().SetRotation(QuatIdentity());
    }
    static constexpr Vec3 kQuiet{0.0f, 7000.0f, 0.0f};
};

TEST_F(BattleScreenDesktop, TheMouseAloneTurnsTheShipAroundAndMenusChatAndFocusFreeTheCursor) {
    Enter("Ann");
    if (HasFatalFailure() || !app_) return;
    SpaceshipController& ship = *Pilot();
    ASSERT_TRUE(FramesUntil([] { return Captured(); }, 10.0)) << "the battle captures the cursor";

    // Real pointer motion from the X server, far more than the window is wide: with the
    // cursor captured it all turns the ship, with no edge to stop it.
    if (std::system("command -v xdotool > /dev/null 2>&1") == 0) {
        for (int i = 0; i < 80 && ship.currentRotation.x < 400.0f; ++i) {
            ASSERT_EQ(std::system("xdotool mousemove_relative -- 40 0"), 0);
            Frames(2);
        }
        Frames(20);
        EXPECT_GE(ship.currentRotation.x, 360.0f) << "a full turn by the mouse alone";
        EXPECT_EQ(ship.currentRotation.y, 0.0f);
        Shot("turned");
    } else {
        ADD_FAILURE() << "needs xdotool to move the pointer through the X server";
    }

    // The settings menu frees the cursor and closing it captures it again.
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(ship.ESC->activeSelf());
    EXPECT_TRUE(Free()) << "in the menu";
    Shot("menu-cursor-free");
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(ship.ESC->activeSelf());
    EXPECT_TRUE(Captured()) << "back from the menu";

    // So do the chat field and its closing.
    Tap(SDL_SCANCODE_T);
    ASSERT_TRUE(runtime_->input().textEntry()) << "T opens the chat field";
    EXPECT_TRUE(Free()) << "in chat";
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(runtime_->input().textEntry());
    EXPECT_FALSE(ship.ESC->activeSelf()) << "Escape closed the field, not opened the menu";
    EXPECT_TRUE(Captured()) << "back from chat";

    // And a window that loses the focus lets the pointer go until it has it again.
    Focus(false);
    EXPECT_TRUE(Free()) << "without focus";
    Focus(true);
    EXPECT_TRUE(Captured()) << "with the focus back";
}

TEST_F(BattleScreenDesktop, ATargetBehindTheShipIsMarkedAtTheEdgeAndAHitShowsItsSide) {
    Enter("Ann");
    if (HasFatalFailure() || !app_) return;
    SpaceshipController& ship = *Pilot();
    Isolate(ship);
    Frames(5);
    // A target the radar finds, straight behind the ship: out of the camera's sight.
    GameObject& beacon = runtime_->scene().CreateObject("Beacon");
    beacon.transform().SetPosition(kQuiet + Vec3(0.0f, 0.0f, -80.0f));
    beacon.AddComponent<NetworkObject>();
    beacon.AddComponent<SphereCollider>().radius = 2.0f;
    auto beaconMarked = [&] {
        for (const std::string& label : app_->ui().lastWorldMarks().edgeArrowLabels)
            if (label.rfind("Beacon", 0) == 0) return true;
        return false;
    };
    ASSERT_TRUE(FramesUntil(beaconMarked, 10.0))
        << ::testing::PrintToString(app_->ui().lastWorldMarks().edgeArrowLabels);
    const auto& marks = app_->ui().lastWorldMarks();
    bool named = false;
    for (std::size_t i = 0; i < marks.edgeArrowLabels.size(); ++i) {
        if (marks.edgeArrowLabels[i].rfind("Beacon\n800.00 KM", 0) != 0) continue;
        named = true;
        // Behind and level: the arrow sits at the bottom edge, inside the window.
        const ImVec2 at = marks.edgeArrowPositions[i];
        EXPECT_GT(at.y, 540.0f * 0.8f);
        EXPECT_LT(at.y, 540.0f);
        EXPECT_GT(at.x, 0.0f);
        EXPECT_LT(at.x, 960.0f);
    }
    EXPECT_TRUE(named) << "the radar's target, with its label; marks: "
                       << ::testing::PrintToString(marks.edgeArrowLabels);
    Shot("edge-mark");

    // A hit from a pilot to the ship's right: a mark on that side, gone a moment later.
    GameObject& other = runtime_->scene().CreateObject("Bo");
    other.transform().SetPosition(kQuiet + Vec3(100.0f, 0.0f, 0.0f));
    SpaceshipController& bo = other.AddComponent<SpaceshipController>();
    bo.NetworkPlayerName = FixedString32("Bo");
    ship.TakeDamage(5.0f, "Bo");
    Frames(2);
    EXPECT_EQ(app_->ui().lastWorldMarks().hitMarks, 1);
    ASSERT_TRUE(ship.hitMark);
    EXPECT_EQ(ship.hitMark->worldPosition, other.transform().position());
    Shot("hit-mark");
    EXPECT_TRUE(FramesUntil([&] { return app_->ui().lastWorldMarks().hitMarks == 0; }, 10.0));

    // Another pilot's ship far ahead: its name tag is drawn, small but readable.
    GameObject* far = runtime_->scene().Instantiate("Serenity1");
    ASSERT_NE(far, nullptr);
    far->transform().SetPosition(kQuiet + Vec3(0.0f, 10.0f, 300.0f));
    ASSERT_NE(far->GetComponent<PlayerName>(), nullptr);
    ASSERT_TRUE(far->GetComponent<PlayerName>()->playerNickNameTM);
    far->GetComponent<PlayerName>()->playerNickNameTM->text = "Cy";
    Frames(5);
    const auto& seen = app_->ui().lastWorldMarks();
    EXPECT_GE(seen.labels, 1) << "hidden for the log: " << seen.labelsHiddenForText;
    EXPECT_GE(seen.largestLabelPixels, 540.0f * 0.022f);
    EXPECT_LE(seen.largestLabelPixels, 540.0f * 0.045f);
    Shot("far-pilot");
    far->SetActive(false);

    // A monster right in front of the camera: its labels keep to their bound.
    GameObject* close = runtime_->scene().Instantiate("StoneMonsterLvl1");
    ASSERT_NE(close, nullptr);
    close->transform().SetPosition(kQuiet + Vec3(0.0f, 4.0f, 12.0f));
    Frames(5);
    EXPECT_GE(app_->ui().lastWorldMarks().labels, 1);
    EXPECT_LE(app_->ui().lastWorldMarks().largestLabelPixels, 540.0f * 0.045f);
    Shot("close-monster");
}

TEST_F(BattleScreenDesktop, AfterADeathTheSummaryShowsWhoCoinsAndTimeUntilAKey) {
    Enter("Ann");
    if (HasFatalFailure() || !app_) return;
    SpaceshipController& ship = *Pilot();
    ship.AddCoins(1);
    ship.AddCoins(1);
    const float earned = ship.Coins - 100.0f;
    ASSERT_GE(earned, 20.0f);
    Frames(30);
    ship.TakeDamage(1e6f, "Stone Monster LVL1");
    // The death sequence, then the hangar with the summary over it.
    ASSERT_TRUE(FramesUntil([&] { return runtime_->scene().buildIndex() == 1; }, 30.0));
    Frames(5);
    BattleSummary* summary = runtime_->scene().FindObjectOfType<BattleSummary>();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->shown());
    EXPECT_EQ(summary->causeText->text, "Destroyed by Stone Monster LVL1");
    // What the battle earned in all: the two coins above, and any of the six the ship drops as
    // it dies that it picks up itself.
    const float total = runtime_->profile().GetFloat("Money") - 100.0f;
    EXPECT_GE(total, earned);
    EXPECT_EQ(summary->coinsText->text, "Coins earned in this battle: " + FormatF1(total));
    EXPECT_EQ(summary->timeText->text.rfind("Time flown: ", 0), 0u);
    EXPECT_GE(summary->record().secondsFlown, 4.0);  // the death sequence alone lasts 4 s
    EXPECT_FALSE(summary->accountButton->gameObject().activeSelf()) << "not for an account";
    EXPECT_TRUE(Free());
    Shot("summary");
    // Keys go to the summary alone: Escape closes it and does not open the hangar's menu.
    Tap(SDL_SCANCODE_ESCAPE);
    Frames(3);
    EXPECT_EQ(runtime_->scene().FindObjectOfType<BattleSummary>(), nullptr);
    EXPECT_FALSE(runtime_->input().capturing());
    Shot("after-summary");
}

TEST_F(BattleScreenDesktop, AGuestsSummaryComesBeforeTheLoginScreenAndLeadsToAnAccount) {
    Enter("Guest42");
    if (HasFatalFailure() || !app_) return;
    SpaceshipController& ship = *Pilot();
    ship.AddCoins(1);
    Frames(10);
    ship.TakeDamage(1e6f, "Bo");
    ASSERT_TRUE(FramesUntil([&] { return runtime_->scene().buildIndex() == 0; }, 30.0));
    Frames(5);
    BattleSummary* summary = runtime_->scene().FindObjectOfType<BattleSummary>();
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->causeText->text, "Destroyed by Bo");
    EXPECT_NE(summary->guestText->text.find("Create an account to keep the "), std::string::npos);
    EXPECT_NE(summary->guestText->text.find(FormatF1(summary->record().coinsEarned)),
              std::string::npos);
    EXPECT_GT(summary->record().coinsEarned, 0.0f);
    ASSERT_TRUE(summary->accountButton->gameObject().activeSelf());
    Shot("guest-summary");
    Click(Find("SummaryCreateAccount"));
    Frames(3);
    EXPECT_EQ(runtime_->scene().FindObjectOfType<BattleSummary>(), nullptr);
    LoginManager* login = runtime_->scene().FindObjectOfType<LoginManager>();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(login->registyPage);
    EXPECT_TRUE(login->registyPage->activeSelf()) << "the registration page is open";
    Shot("guest-registration");
}

}  // namespace
}  // namespace orv
