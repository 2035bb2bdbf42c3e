// The battle start-up: join, or host when nobody answers; explicit modes; what it says.
#include <gtest/gtest.h>

#include "TestWorld.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Text.hpp"
#include "net/HostedRelay.hpp"
#include "net/LoopbackHub.hpp"
#include "net/Session.hpp"
#include "net/SessionLauncher.hpp"

namespace orv::test {
namespace {

struct Launch {
    explicit Launch(int peers) : hub(std::make_shared<net::LoopbackHub>(4)) {
        TestWorldOptions o;
        o.startScene = -1;
        o.registerContent = [](Runtime& rt) {
            rt.templates().RegisterScene(0, "Battle", [](Scene& s) {
                GameObject& status = s.CreateObject("Status");
                Text& text = status.AddComponent<Text>();
                s.CreateObject("NetworkStartup").AddComponent<SessionLauncher>().statusText = &text;
            });
            rt.templates().RegisterScene(1, "Hangar", [](Scene&) {});
        };
        world = std::make_unique<TestWorld>(peers, o);
        for (int i = 0; i < peers; ++i) {
            world->runtime(i).SetService(std::make_unique<SessionNetwork>(SessionNetwork{hub}));
            world->runtime(i).profile().SetString("PlayerName", "Pilot " + std::to_string(i));
        }
    }
    void Enter(int i, const char* mode = nullptr) {
        if (mode) world->runtime(i).settings().Set("SessionMode", mode);
        world->runtime(i).LoadSceneNow(0);
    }
    Session* session(int i) { return world->runtime(i).Service<Session>(); }
    std::string status(int i) {
        Text* t = world->runtime(i).scene().FindObjectOfType<Text>();
        return t ? t->text : "";
    }
    std::shared_ptr<net::LoopbackHub> hub;
    std::unique_ptr<TestWorld> world;
};

TEST(SessionLauncher, TheFirstPlayerHostsWhenNobodyAnswersAndLaterOnesJoin) {
    Launch l(2);
    l.Enter(0);
    l.world->RunSeconds(0.2);
    EXPECT_EQ(l.status(0), "Joining the battle at 127.0.0.1:7777...");
    l.world->RunSeconds(0.6);
    ASSERT_TRUE(l.session(0)->IsConnected());
    EXPECT_TRUE(l.session(0)->IsServer());
    EXPECT_EQ(l.status(0), "Hosting battle as player 1");
    l.Enter(1);
    l.world->RunSeconds(0.3);
    ASSERT_TRUE(l.session(1)->IsConnected());
    EXPECT_FALSE(l.session(1)->IsServer());
    EXPECT_EQ(l.status(1), "In battle as player 2");
    // The host's player leaves: the battle goes on for the other peer.
    l.session(0)->Shutdown("Back to the hangar");
    l.world->RunSeconds(0.5);
    EXPECT_TRUE(l.session(1)->IsConnected());
    EXPECT_EQ(l.world->runtime(0).scene().buildIndex(),
              0);  // it asked to leave: its own code moves on
    // Back into the battle: the host's game joins the relay it still runs.
    l.Enter(0);
    l.world->RunSeconds(0.3);
    ASSERT_TRUE(l.session(0)->IsConnected());
    EXPECT_TRUE(l.session(0)->IsServer());
    EXPECT_EQ(l.status(0), "Hosting battle as player 3");
    // The host's game goes: the other peer takes the battle over, saying so meanwhile.
    l.session(0)->Shutdown("The game was stopped");
    HostedRelay::For(l.world->runtime(0)).HandOver();
    std::string moving;
    ASSERT_TRUE(l.world->RunUntil(
        [&] {
            if (l.session(1)->IsResuming()) moving = l.status(1);
            return l.session(1)->IsConnected() && !moving.empty();
        },
        5.0));
    EXPECT_EQ(moving.rfind("The host left: moving to 127.0.0.1:", 0), 0u) << moving;
    l.world->RunSeconds(0.1);
    EXPECT_TRUE(l.session(1)->IsServer());
    EXPECT_EQ(l.status(1), "Back in battle as player 2");
    EXPECT_EQ(l.world->runtime(1).scene().buildIndex(), 0);  // still in the battle
}

TEST(SessionLauncher, ExplicitModesNeverFallBackToHosting) {
    Launch l(2);
    l.Enter(0, "dedicated");
    // The peer without a mode hosts within 0.8 s, so one still connecting after 2.2 s shows that
    // no fallback took place.
    l.world->RunSeconds(2.2);
    EXPECT_EQ(l.session(0)->state(), ConnectionState::Connecting);
    EXPECT_EQ(l.status(0), "Still waiting for 127.0.0.1:7777...");
    l.Enter(1, "host");
    l.world->RunSeconds(2.5);  // the joiner asks again every two seconds
    EXPECT_TRUE(l.session(1)->IsServer());
    EXPECT_TRUE(l.session(0)->IsConnected());
}

}  // namespace
}  // namespace orv::test
