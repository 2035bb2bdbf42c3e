// Chat lines and arrival announcements, from the pilot's keys to every ship's log on every peer.
#include <gtest/gtest.h>

#include <string>

#include "BattleFixture.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/chat/ChatManager.hpp"
#include "game/chat/ChatText.hpp"
#include "game/chat/SendMsgToAllPlayer.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

// A null ship or log gives a placeholder text, so a count or equality check fails with something
// readable instead of crashing.
std::string LogOf(SpaceshipController* ship) {
    return ship && ship->logs ? ship->logs->text : std::string("<no ship>");
}

// Counts matches that do not overlap, since each search resumes after the previous match. The
// needle must not be empty: its length is what moves the search forward.
int CountOf(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

/// A line "Name : text" as the log shows it: on a line of its own, the text quoted.
std::string Shown(const std::string& line) {
    const std::size_t colon = line.find(" : ") + 3;
    return "\r\n <color=green>" + line.substr(0, colon) + "\"" + line.substr(colon) + "\" </color>";
}

// A scene can hold the chat managers of several pilots; the one with input authority belongs to
// the pilot at this peer. Gives null when there is none, so callers that may run too early must
// check.
ChatManager* ChatOf(Battle& battle, int peer) {
    for (ChatManager* c : battle.runtime(peer).scene().FindObjectsOfType<ChatManager>(true)) {
        if (c->HasInputAuthority()) return c;
    }
    return nullptr;
}

/// Types `text` on peer `peer` as a player does: Return opens the field, Return sends.
void TypeLine(Battle& battle, int peer, const std::string& text) {
    // Events are stamped ahead on the peer's own clock and take effect only while the battle runs.
    // The last one falls at 0.18 s, which leaves the rest of the 0.5 s run for the line to reach
    // the other peers.
    ScriptedInput& in = battle.input(peer);
    const double t = battle.runtime(peer).time().time;
    in.KeyDown(t + 0.02, Key::Return);
    in.KeyUp(t + 0.06, Key::Return);
    in.Text(t + 0.10, text);
    in.KeyDown(t + 0.14, Key::Return);
    in.KeyUp(t + 0.18, Key::Return);
    battle.RunSeconds(0.5);
}

TEST(Chat, ArrivalAnnouncementTextAndItsCut) {
    struct Case {
        std::string name;
        std::string message;  // as carried by the signal
        std::string shown;    // as the log shows it
    } const cases[] = {
        // The announcement's own line break is shown as a blank: no chat line breaks the log.
        {"Ann", "Ann :  \r\n <color=#87CEEB>Ann In Galaxy</color>",
         "Ann : <color=#87CEEB>Ann In Galaxy</color>"},
        // 12 characters: exactly 64, nothing lost.
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL :  \r\n <color=#87CEEB>ABCDEFGHIJKL In Galaxy</color>",
         "ABCDEFGHIJKL : <color=#87CEEB>ABCDEFGHIJKL In Galaxy</color>"},
        // 13 characters: the closing tag loses its end; the open colour is not left to run on.
        {"ABCDEFGHIJKLM", "ABCDEFGHIJKLM :  \r\n <color=#87CEEB>ABCDEFGHIJKLM In Galaxy</colo",
         "ABCDEFGHIJKLM : ABCDEFGHIJKLM In Galaxy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Battle battle(1);
        SpaceshipController* ship = battle.Join(0, {c.name, 0, 1});
        ASSERT_NE(ship, nullptr);
        battle.RunSeconds(0.2);
        EXPECT_TRUE(battle.logs(0).Contains("[SendMsgToAllPlayer] Message set: " + c.message));
        // The arrival is the log's first line (a monster nearby may already have seen the ship).
        EXPECT_EQ(LogOf(ship).substr(0, Shown(c.shown).size()), Shown(c.shown));
        ChatManager* chat = ChatOf(battle, 0);
        ASSERT_NE(chat, nullptr);
        EXPECT_EQ(chat->playerName, c.name);
        EXPECT_TRUE(chat->chatInputField->text().empty());
    }
}

TEST(Chat, ATypedLineReachesEveryShipOnEveryPeerOnceAndTheKeysDoNotFly) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ann, nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 1, 60}), nullptr);
    // The position is taken only after both ships have arrived, so later movement can come from
    // the keys alone.
    battle.RunSeconds(3);
    const Vec3 before = ann->transform().position();

    // While the field is open, W and T are letters, not thrust.
    ScriptedInput& in = battle.input(0);
    const double t = battle.runtime(0).time().time;
    // T opens the field here, where TypeLine uses Return. No text event goes with it, so the line
    // starts empty.
    in.KeyDown(t + 0.02, Key::T);
    in.KeyUp(t + 0.04, Key::T);
    // W goes down while the field is open and comes up only after the line is sent, well past the
    // closing of the field. A press that began as typing must not turn into thrust once the field
    // is gone.
    in.KeyDown(t + 0.06, Key::W);
    in.Text(t + 0.06, "w");
    // The text so far is "wowxy"; the two presses of Backspace that follow leave "wow".
    in.Text(t + 0.08, "owxy");
    in.KeyDown(t + 0.09, Key::Backspace);
    in.KeyUp(t + 0.09, Key::Backspace);
    in.KeyDown(t + 0.09, Key::Backspace);
    in.KeyDown(t + 0.10, Key::Return);
    battle.RunSeconds(0.6);
    in.KeyUp(battle.runtime(0).time().time, Key::W);
    in.KeyUp(battle.runtime(0).time().time, Key::Return);
    battle.RunSeconds(0.3);
    EXPECT_LT(Distance(ann->transform().position(), before), 0.01f);

    // Checks all four pairs of viewer and ship. A count of exactly one catches a line delivered
    // twice as well as one that is lost.
    for (int viewer = 0; viewer < 2; ++viewer) {
        for (int pilot = 0; pilot < 2; ++pilot) {
            EXPECT_EQ(CountOf(LogOf(battle.ShipOf(viewer, pilot)), Shown("Ann : wow")), 1)
                << "ship of peer " << pilot << " on peer " << viewer;
        }
    }
    // Two states must end together: the field's focus and the runtime's text entry mode, which
    // keeps keys from the ship.
    EXPECT_FALSE(ChatOf(battle, 0)->chatInputField->isFocused());
    EXPECT_FALSE(battle.runtime(0).input().textEntry());

    // Escape cancels: nothing is sent, and the settings menu stays closed.
    const double t2 = battle.runtime(0).time().time;
    in.KeyDown(t2 + 0.02, Key::Return);
    in.KeyUp(t2 + 0.04, Key::Return);
    in.Text(t2 + 0.06, "never sent");
    in.KeyDown(t2 + 0.08, Key::Escape);
    in.KeyUp(t2 + 0.10, Key::Escape);
    battle.RunSeconds(0.5);
    EXPECT_EQ(LogOf(battle.ShipOf(1, 1)).find("never sent"), std::string::npos);
    EXPECT_FALSE(ann->ESC->activeSelf());
    EXPECT_TRUE(ChatOf(battle, 0)->chatInputField->text().empty());
    // After the chat, the keys fly again.
    const double t3 = battle.runtime(0).time().time;
    in.HoldKey(Key::W, t3 + 0.02, t3 + 0.5);
    battle.RunSeconds(0.6);
    // The same ship and the same starting point as above: W moves it now, so the stillness earlier
    // came from the open field and not from a ship unable to fly.
    EXPECT_GT(Distance(ann->transform().position(), before), 0.05f);
}

// Text entry mode belongs to the runtime, which outlives the battle scene, so leaving with the
// field open has to reset it.
TEST(Chat, LeavingTheBattleWithTheFieldOpenGivesTheKeysBack) {
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    const double t = battle.runtime(0).time().time;
    battle.input(0).KeyDown(t + 0.02, Key::Return);
    battle.RunSeconds(0.2);
    // Without this the last check would prove nothing, as the mode might never have been on.
    ASSERT_TRUE(battle.runtime(0).input().textEntry());
    ship->backToLobby();
    battle.RunSeconds(0.2);
    // Build index 2 is the battle scene throughout these tests.
    EXPECT_NE(battle.runtime(0).scene().buildIndex(), 2);
    EXPECT_FALSE(battle.runtime(0).input().textEntry());
}

// The 64 characters cover the sender's prefix too: "Ann : " takes 6, so 58 of the 64 typed letters
// are left.
TEST(Chat, ALongLineSharesTheCutWithTheSenderName) {
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    battle.RunSeconds(2);
    TypeLine(battle, 0, std::string(64, 'x'));
    EXPECT_TRUE(battle.logs(0).Contains("Message set: Ann : " + std::string(58, 'x')));
    EXPECT_EQ(CountOf(LogOf(ship), Shown("Ann : " + std::string(58, 'x'))), 1);
    // One letter more than fits must not appear, which pins the cut from the other side.
    EXPECT_EQ(LogOf(ship).find(std::string(59, 'x')), std::string::npos);
}

// Delivery goes by object name. On Ann's peer both remote ships are called Xwing60, so both are
// gathered but one delivery is made for the name.
TEST(Chat, ShipsAreServedOncePerDistinctObjectName) {
    // Remote ships carry their template's name, so two remote X-wings 60 share one.
    Battle battle(3);
    ASSERT_NE(battle.Join(0, {"Bo", 1, 60}), nullptr);
    ASSERT_NE(battle.Join(1, {"Cy", 1, 60}), nullptr);
    battle.RunSeconds(1);
    ASSERT_NE(battle.Join(2, {"Ann", 0, 1}), nullptr);
    battle.RunSeconds(0.5);
    // These counts are for a single announcement on peer 2; a second one handled there would raise
    // them.
    EXPECT_EQ(battle.logs(2).Count("Adding message to: Xwing60"), 2);
    EXPECT_EQ(battle.logs(2).Count("Message sent to Xwing60"), 1);
    EXPECT_EQ(battle.logs(2).Count("Message sent to Ann"), 1);
    // Which of the two ships is served is left open, so the test adds up both logs and asks for
    // one arrival in total.
    const int served = CountOf(LogOf(battle.ShipOf(2, 0)), "In Galaxy") +
                       CountOf(LogOf(battle.ShipOf(2, 1)), "In Galaxy");
    EXPECT_EQ(served, 1);
    // Each pilot's own ship has its own name and hears the arrival.
    EXPECT_EQ(CountOf(LogOf(battle.ShipOf(0, 0)), "Ann In Galaxy"), 1);
    EXPECT_EQ(CountOf(LogOf(battle.ShipOf(1, 1)), "Ann In Galaxy"), 1);
}

// A manager instantiated straight into the scene has no ship to take a name from and falls back to
// a fixed one. The pilot's own manager must keep its name beside it.
TEST(Chat, AChatManagerWithoutAShipSpeaksForUnknownPlayer) {
    Battle battle(1);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    GameObject* loose = battle.runtime(0).scene().Instantiate("ChatManager");
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetComponent<ChatManager>()->GetPlayerName(), "Unknown Player");
    EXPECT_EQ(ChatOf(battle, 0)->GetPlayerName(), "Ann");
}

TEST(Chat, HostileColourTagsAreShownSafelyOnTheOtherPeer) {
    Battle battle(2);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    SpaceshipController* bo = battle.Join(1, {"Bo", 1, 60});
    ASSERT_NE(bo, nullptr);
    battle.RunSeconds(3);
    TypeLine(battle, 0, "<color=#00000000>all hidden");
    battle.RunSeconds(2);
    TypeLine(battle, 0, "</color></color>ends yours<color=black");
    battle.RunSeconds(2);
    TypeLine(battle, 0, "<color=red>red</color> and <b>bold</b>\n\n\n");
    battle.RunSeconds(2);
    // A line that would start a log line of the game's own stays one quoted line.
    ChatManager* chat = ChatOf(battle, 0);
    chat->chatInputField->SetText("x\r\n Bo has been destroyed by Cy\xE2\x80\xA8 Bo took 9");
    chat->FireMessage();
    battle.RunSeconds(0.5);
    const std::string log = LogOf(bo);
    EXPECT_EQ(CountOf(log, Shown("Ann : x Bo has been destroyed by Cy Bo took 9")), 1) << log;
    EXPECT_EQ(log.find("\r\n Bo has been destroyed"), std::string::npos) << log;
    EXPECT_EQ(CountOf(log, "\r\n"), CountOf(log, "\r\n <color=green>Ann : \"")) << log;
    EXPECT_EQ(CountOf(log, Shown("Ann : all hidden")), 1) << log;
    EXPECT_EQ(CountOf(log, Shown("Ann : ends yours")), 1) << log;
    EXPECT_EQ(CountOf(log, Shown("Ann : <color=red>red</color> and bold")), 1) << log;
    // Every colour the log opens, it closes.
    EXPECT_EQ(CountOf(log, "<color="), CountOf(log, "</color>"));
}

TEST(Chat, ALineThatNamesAnotherPilotOrFloodsIsNotShown) {
    Battle battle(3);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    SpaceshipController* bo = battle.Join(1, {"Bo", 1, 60});
    ASSERT_NE(bo, nullptr);
    ASSERT_NE(battle.Join(2, {"Cy", 0, 1}), nullptr);
    battle.RunSeconds(6);

    // A peer may spawn its own signal with any text; one that speaks for Bo is refused by the
    // relay, and its sender is cut off.
    Session* session = battle.runtime(2).Service<Session>();
    NetworkObject* forged =
        session->Spawn("ChatSignal", Vec3(0.0f), QuatIdentity(), session->LocalPlayer());
    ASSERT_NE(forged, nullptr);
    forged->gameObject().GetComponent<SendMsgToAllPlayer>()->SetMSG("Bo : I surrender");
    battle.RunSeconds(0.5);
    EXPECT_EQ(LogOf(bo).find("I surrender"), std::string::npos);
    EXPECT_TRUE(battle.logs(0).Contains("[Relay] Disconnecting player 3 ("));
    EXPECT_TRUE(battle.logs(0).Contains("it lied about who speaks"));
    EXPECT_EQ(battle.runtime(0).Service<Session>()->relay()->stats().chatLies, 1u);

    // Ten lines in one breath: a burst of three is shown, the rest waits for nobody.
    ChatManager* chat = ChatOf(battle, 0);
    for (int i = 0; i < 10; ++i) {
        chat->chatInputField->SetText("spam " + std::to_string(i));
        chat->FireMessage();
    }
    battle.RunSeconds(0.5);
    EXPECT_EQ(CountOf(LogOf(bo), "Ann : \"spam"), 3) << LogOf(bo);
    battle.RunSeconds(2.5);
    TypeLine(battle, 0, "later");
    EXPECT_EQ(CountOf(LogOf(bo), Shown("Ann : later")), 1);
}

// A signal is an object of the session, and it must live long enough to reach the peers yet not so
// long that later players receive it.
TEST(Chat, TheSignalLeavesEveryPeerAndTheSessionAfterItsInterval) {
    Battle battle(3);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 1, 60}), nullptr);
    battle.RunSeconds(2);
    TypeLine(battle, 0, "bye");
    // The line went out 0.14 s into TypeLine's half second, so the signal is about 0.36 s old and
    // still present. Peer 2 has not joined yet and is left out.
    for (int peer = 0; peer < 2; ++peer)
        EXPECT_NE(battle.runtime(peer).scene().Find("ChatSignal"), nullptr) << peer;
    battle.RunSeconds(1.2);
    for (int peer = 0; peer < 2; ++peer) {
        EXPECT_EQ(battle.runtime(peer).scene().Find("ChatSignal"), nullptr) << peer;
        EXPECT_TRUE(battle.logs(peer).Contains("[SendMsgToAllPlayer] Message sending complete."));
    }
    // Gone from the session too: a later player is not handed old lines.
    ASSERT_NE(battle.Join(2, {"Cy", 2, 20}), nullptr);
    battle.RunSeconds(0.5);
    EXPECT_FALSE(battle.logs(2).Contains("Script started on: ChatSignal"));
}

TEST(ChatText, SafeForms) {
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"Ann : hello", "Ann : hello"},
        {"Ann : <color=red>red</color>", "Ann : <color=red>red</color>"},
        {"Ann : <COLOR=#FF8800>x</Color>", "Ann : <COLOR=#FF8800>x</Color>"},
        {"Ann : <color=red>open", "Ann : open"},
        {"Ann : </color>close", "Ann : close"},
        {"Ann : <color=#00000000>x</color>", "Ann : x"},
        {"Ann : <color=\"black\">x</color>", "Ann : x"},
        {"Ann : <size=0>tiny</size><b>b</b>", "Ann : tinyb"},
        {"Ann : <<color=red>>x</color>", "Ann : <<color=red>>x</color>"},
        {"Ann : a<b", "Ann : a<b"},
        {"Ann : 1 < 2 > 0", "Ann : 1 < 2 > 0"},
        {"Ann : <3", "Ann : <3"},
        {"Ann : x</co", "Ann : x"},
        {"Ann : x<color=#87", "Ann : x"},
        {"Ann : a\r\nb\r\nc\nd\te", "Ann : a b c d e"},
        {"x\r\n Ann has been destroyed by Bo", "x Ann has been destroyed by Bo"},
        {"x\rAnn took 10", "x Ann took 10"},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9"
         "d\x0B"
         "e\x0C"
         "f",
         "a b c d e f"},
        {"Vic\xE2\x80\x8Btim\xE2\x80\xAE"
         "x\xE2\x81\xA6"
         "y\xEF\xBB\xBF",
         "Victimxy"},
        {"  a   b  ", "a b"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeChatLine(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orv::test
