// A listen battle outlives its host. The host's death sends its pilot to the hangar while its
// game keeps the battle running for the others, and "Enter battle" takes it back in. When the
// host's game goes, told or silent, the battle moves to the heir's game with every ship, and
// a late joiner finds it there. When everyone drops at once, the first back runs the monsters.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "engine/Scene.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/hangar/LoginManager1.hpp"
#include "game/monsters/Monster.hpp"
#include "net/HostedRelay.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv::test {
namespace {

const Vec3 kFarAway{0, 2000, 0};

Session& SessionOf(Battle& b, int i) {
    return *b.runtime(i).Service<Session>();
}

/// Peer `viewer`'s live copy of the ship with `player`'s input authority.
SpaceshipController* ShipWith(Battle& b, int viewer, PlayerId player) {
    for (SpaceshipController* s :
         b.runtime(viewer).scene().FindObjectsOfType<SpaceshipController>(true))
        if (s->Object() && s->Object()->InputAuthority() == player &&
            !s->gameObject().IsDestroying())
            return s;
    return nullptr;
}

/// Monsters on peer `viewer` whose state `player` sends.
int MonstersRunBy(Battle& b, int viewer, PlayerId player) {
    int n = 0;
    for (Monster* m : b.runtime(viewer).scene().FindObjectsOfType<Monster>(true))
        if (m->Object() && m->Object()->StateAuthority() == player) ++n;
    return n;
}

/// Peer `shooter` fires one laser at `target`'s ship, far from the monsters; true on a hit.
bool Hit(Battle& b, int shooter, int target, float height) {
    b.Place(shooter, kFarAway + Vec3(0, height, 0), kFarAway + Vec3(0, height, 30));
    b.Place(target, kFarAway + Vec3(0, height, 30), kFarAway + Vec3(0, height, 60));
    b.RunSeconds(0.5);
    SpaceshipController* victim = b.ShipOf(target, target);
    if (!victim) return false;
    const float before = victim->health;
    b.input(shooter).HoldKey(Key::F, b.world().now(), b.world().now() + 0.03);
    return b.RunUntil([&] { return victim->health < before; }, 3.0);
}

class HostDies : public ::testing::TestWithParam<bool> {};

TEST_P(HostDies, TheOthersFightOnAndEnterBattleTakesTheHostBackIntoTheBattleItHosts) {
    Battle battle(3, 11, {}, false, /*overEnet=*/GetParam());
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ann, nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(2, {"Cy", 0, 1}), nullptr);
    battle.RunSeconds(1.0);
    const PlayerId annPlayer = SessionOf(battle, 0).LocalPlayer();
    const PlayerId boPlayer = SessionOf(battle, 1).LocalPlayer();
    ASSERT_GT(MonstersRunBy(battle, 0, annPlayer), 0);

    ann->TakeDamage(100000.0f, "Bo");
    ASSERT_TRUE(battle.RunUntil([&] { return battle.runtime(0).scene().buildIndex() == 1; }, 8.0));
    battle.RunSeconds(0.5);
    HostedRelay* hosted = battle.runtime(0).Service<HostedRelay>();
    ASSERT_NE(hosted, nullptr);
    ASSERT_NE(hosted->serving(), nullptr);
    EXPECT_EQ(hosted->serving()->players().size(), 2u);
    if (GetParam()) {  // real sockets: the relay knows where each player is
        for (const net::RelayPeer& peer : hosted->serving()->Peers())
            EXPECT_EQ(peer.address.rfind("127.0.0.1:", 0), 0u) << peer.address;
    }
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(SessionOf(battle, i).IsConnected());
        EXPECT_EQ(battle.runtime(i).scene().buildIndex(), 2);
        EXPECT_EQ(ShipWith(battle, i, annPlayer), nullptr);
        // The master's role and the monsters pass on, as when any player leaves.
        EXPECT_EQ(SessionOf(battle, i).Master(), boPlayer);
        EXPECT_EQ(MonstersRunBy(battle, i, annPlayer), 0);
    }
    EXPECT_GT(MonstersRunBy(battle, 1, boPlayer), 0);
    EXPECT_TRUE(Hit(battle, 1, 2, 0.0f));
    EXPECT_TRUE(Hit(battle, 2, 1, 40.0f));

    // "Enter battle" from the hangar: back into the battle this game still hosts.
    auto managers = battle.runtime(0).scene().FindObjectsOfType<LoginManager1>(true);
    ASSERT_EQ(managers.size(), 1u);
    managers[0]->ChangeScene();
    SpaceshipController* again = nullptr;
    ASSERT_TRUE(battle.RunUntil(
        [&] {
            again = battle.ShipOf(0, 0);
            return again && again->MaxHealth != 0.0f;
        },
        5.0));
    Session& host = SessionOf(battle, 0);
    EXPECT_TRUE(host.IsServer());
    EXPECT_NE(host.LocalPlayer(), annPlayer);
    EXPECT_EQ(hosted->serving()->players().size(), 3u);
    battle.RunSeconds(0.5);
    for (int i : {1, 2}) EXPECT_NE(ShipWith(battle, i, host.LocalPlayer()), nullptr) << i;
    EXPECT_TRUE(Hit(battle, 0, 2, 80.0f));
}

INSTANTIATE_TEST_SUITE_P(Networks, HostDies, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverEnet" : "OnTheHub"; });

struct GoCase {
    const char* name;
    bool told;  ///< the host's game quit by its menu; else it vanished (a kill, a power cut)
    bool overEnet;
};

class HostGoes : public ::testing::TestWithParam<GoCase> {};

TEST_P(HostGoes, TheOthersMoveToTheHeirWithTheirShipsAndALateJoinerFindsThem) {
    Battle battle(4, 11, {}, false, GetParam().overEnet);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1, {{ProfileKeys::kMoney, 250.0f}}});
    ASSERT_NE(bo, nullptr);
    ASSERT_NE(battle.Join(2, {"Cy", 0, 1}), nullptr);
    ASSERT_TRUE(Hit(battle, 1, 2, 0.0f));
    battle.RunSeconds(0.5);
    const PlayerId annPlayer = SessionOf(battle, 0).LocalPlayer();
    const PlayerId boPlayer = SessionOf(battle, 1).LocalPlayer();
    const PlayerId cyPlayer = SessionOf(battle, 2).LocalPlayer();
    const NetworkId boShip = bo->Object()->Id();
    const NetworkId cyShip = battle.ShipOf(2, 2)->Object()->Id();
    const float cyHealth = battle.ShipOf(2, 2)->health;
    const float boCoins = bo->Coins;
    ASSERT_LT(cyHealth, battle.ShipOf(2, 2)->MaxHealth);
    // The first player after the host stands by; the others know where.
    ASSERT_TRUE(battle.RunUntil(
        [&] {
            return SessionOf(battle, 1).heir() == boPlayer &&
                   SessionOf(battle, 2).heir() == boPlayer;
        },
        3.0));

    if (GetParam().told) {
        // The menu's quit ends the game's frame loop, which then leaves for good.
        auto menus = battle.runtime(0).scene().FindObjectsOfType<SettingsMenu>(true);
        ASSERT_FALSE(menus.empty());
        menus[0]->ExitGame();
        ASSERT_TRUE(battle.runtime(0).quitRequested());
        LeaveForGood(battle.runtime(0));
    } else {
        battle.Cut(0, true);
    }
    bool sawReconnecting = false;
    ASSERT_TRUE(battle.RunUntil(
        [&] {
            sawReconnecting = sawReconnecting || SessionOf(battle, 2).IsResuming();
            HostedRelay* heir = battle.runtime(1).Service<HostedRelay>();
            return heir && heir->serving() && SessionOf(battle, 1).IsConnected() &&
                   SessionOf(battle, 2).IsConnected() && heir->serving()->heldPlayers().empty();
        },
        30.0))
        << battle.logs(2).Text();
    EXPECT_TRUE(sawReconnecting);
    battle.RunSeconds(1.0);
    EXPECT_TRUE(SessionOf(battle, 1).IsServer());
    EXPECT_EQ(SessionOf(battle, 1).LocalPlayer(), boPlayer);
    EXPECT_EQ(SessionOf(battle, 2).LocalPlayer(), cyPlayer);
    for (int viewer : {1, 2}) {
        SCOPED_TRACE(viewer);
        EXPECT_EQ(battle.runtime(viewer).scene().buildIndex(), 2);
        SpaceshipController* b = ShipWith(battle, viewer, boPlayer);
        SpaceshipController* c = ShipWith(battle, viewer, cyPlayer);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(b->Object()->Id(), boShip);
        EXPECT_EQ(c->Object()->Id(), cyShip);
        EXPECT_FLOAT_EQ(c->health, cyHealth);
        EXPECT_EQ(ShipWith(battle, viewer, annPlayer), nullptr);
    }
    EXPECT_FLOAT_EQ(bo->Coins, boCoins);
    // The first one back runs the monsters: the heir itself, or the one who reached it first.
    const PlayerId master = SessionOf(battle, 2).Master();
    EXPECT_TRUE(master == boPlayer || master == cyPlayer) << master.value;
    EXPECT_EQ(SessionOf(battle, 1).Master(), master);
    EXPECT_GT(MonstersRunBy(battle, 2, master), 0);
    EXPECT_EQ(MonstersRunBy(battle, 1, master), MonstersRunBy(battle, 2, master));
    // They fight on under the new relay.
    EXPECT_TRUE(Hit(battle, 2, 1, 40.0f));

    // A late joiner finds the battle where it went.
    battle.runtime(3).settings().Set(
        "SessionPort", std::to_string(battle.runtime(1).Service<HostedRelay>()->port()));
    ASSERT_NE(battle.Join(3, {"Di", 0, 1}), nullptr);
    battle.RunSeconds(0.5);
    const PlayerId diPlayer = SessionOf(battle, 3).LocalPlayer();
    EXPECT_GT(diPlayer.value, annPlayer.value);
    EXPECT_GT(diPlayer.value, cyPlayer.value);
    for (int viewer : {1, 2}) EXPECT_NE(ShipWith(battle, viewer, diPlayer), nullptr) << viewer;
    EXPECT_NE(ShipWith(battle, 3, cyPlayer), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ways, HostGoes,
                         ::testing::Values(GoCase{"QuitsByTheMenu", true, false},
                                           GoCase{"Vanishes", false, false},
                                           GoCase{"QuitsByTheMenuOverEnet", true, true},
                                           GoCase{"VanishesOverEnet", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AllHeld, MonstersWaitWithoutFreezingTheClockAndTheFirstBackRunsThem) {
    Battle battle(3, 11, {}, /*dedicated=*/true);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(battle.Join(i, {std::string("P") + std::to_string(i), 0, 1}), nullptr);
    battle.RunSeconds(1.0);
    const PlayerId first = SessionOf(battle, 0).LocalPlayer();
    const PlayerId last = SessionOf(battle, 2).LocalPlayer();
    const int monsters = MonstersRunBy(battle, 0, first);
    ASSERT_GT(monsters, 0);
    const double tickBefore = SessionOf(battle, 2).SessionTick();
    for (int i = 0; i < 3; ++i) battle.Cut(i, true);
    battle.RunSeconds(8.0);  // past the link's time-out: the relay holds all three
    battle.Cut(2, false);
    ASSERT_TRUE(battle.RunUntil([&] { return SessionOf(battle, 2).IsConnected(); }, 20.0))
        << battle.logs(2).Text();
    battle.RunSeconds(0.5);
    // The first back is master at once and runs every monster; the clock went on meanwhile.
    EXPECT_EQ(SessionOf(battle, 2).Master(), last);
    EXPECT_EQ(MonstersRunBy(battle, 2, last), monsters);
    EXPECT_GT(SessionOf(battle, 2).SessionTick() - tickBefore, 8.0 * 50.0);
    battle.Cut(0, false);
    battle.Cut(1, false);
    ASSERT_TRUE(battle.RunUntil(
        [&] { return SessionOf(battle, 0).IsConnected() && SessionOf(battle, 1).IsConnected(); },
        20.0));
    battle.RunSeconds(0.5);
    EXPECT_EQ(SessionOf(battle, 0).Master(), last);
    EXPECT_EQ(MonstersRunBy(battle, 0, last), monsters);
}

}  // namespace
}  // namespace orv::test
