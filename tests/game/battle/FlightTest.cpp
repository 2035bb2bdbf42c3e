// The pilot's fixed step: pad, thrust, energy, repair, alarms, save timer, log, look.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/http/HttpService.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/LoginManager.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

// A still ship far from the scenery, with no drag, so that thrust shows as velocity.
SpaceshipController* StillShip(Battle& battle, const Pilot& pilot) {
    SpaceshipController* ship = battle.Join(0, pilot);
    // GoogleTest's ASSERT macros return void, so they can't be used in a function that returns a
    // pointer. A failed join comes back as null instead, and the calling tests check for it before
    // touching the ship.
    if (!ship) return nullptr;
    battle.Place(0, {0, 2000, 0}, {0, 2000, 100});
    ship->rb->SetDamping(0, 0.99f);
    // One fixed step has already run when the caller gets the ship, so tests read their starting
    // energy, yaw and time after this call instead of assuming spawn values.
    battle.Step();
    return ship;
}

// Each row presses one point of the pad and then checks four things: forward speed, sideways
// speed, laser cooldown and the boost flag. A row that expects None must leave all four at rest,
// so a point on a shared border may not trigger either neighbour.
TEST(ShipPad, RegionsHaveStrictBounds) {
    enum class Effect { None, Forward, Back, Right, Left, Fire, Boost };
    struct Case {
        Vec2 pointer;
        Effect effect;
    };
    const Case cases[] = {
        {{200, 400}, Effect::Forward},
        {{200, 100}, Effect::Back},
        {{350, 250}, Effect::Right},
        {{100, 250}, Effect::Left},
        {{2200, 250}, Effect::Fire},
        {{1700, 250}, Effect::Boost},
        {{2200, 700}, Effect::None},     // skill: no thrust, and the main laser stays reloaded
        {{2200, 500.5f}, Effect::None},  // between fire and skill
        {{1999.5f, 250}, Effect::None},  // between boost and fire
        {{400, 400}, Effect::None},      // on the up region's edge
        {{0, 100}, Effect::None},        // on the left edge of the screen
        {{200, 250}, Effect::None},      // between left and right
        {{1200, 600}, Effect::None},
        // On the lower and upper bounds of y, which are strict too.
        {{200, 300}, Effect::None},   // up's lower bound
        {{200, 500}, Effect::None},   // up's upper bound
        {{100, 200}, Effect::None},   // left's lower bound, down's upper bound
        {{350, 300}, Effect::None},   // right's upper bound, up's lower bound
        {{100, 0}, Effect::None},     // down's lower bound
        {{2200, 500}, Effect::None},  // fire's upper bound
        {{2200, 0}, Effect::None},    // fire's lower bound
        {{1700, 500}, Effect::None},  // speed's upper bound
        {{1700, 0}, Effect::None},    // speed's lower bound
        {{350, 200}, Effect::None},   // right's lower bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pointer " + std::to_string(c.pointer.x) + "," + std::to_string(c.pointer.y));
        // A fresh battle per row keeps speed, energy and cooldown from one press out of the next
        // row's readings.
        Battle battle(1);
        SpaceshipController* ship = StillShip(battle, {"Ann", 0, 1});
        ASSERT_NE(ship, nullptr);
        const double t = battle.world().now();
        // The pointer moves before the button goes down at the same time stamp, so the press
        // starts at this row's point. The button is not released, so the effect lasts for the
        // whole half second.
        battle.input(0).Pointer(t, c.pointer);
        battle.input(0).Button(t, 0, true);
        battle.RunSeconds(0.5);
        const Vec3 v = ship->rb->velocity();
        const Transform& tr = ship->transform();
        const float forward = glm::dot(v, tr.forward()), right = glm::dot(v, tr.right());
        // Pad thrust adds 1 unit of speed per second and boost adds 2, so half a second gives 0.5
        // and 1.0. With no drag, the speed at the end is the sum of the pushes.
        EXPECT_NEAR(forward,
                    c.effect == Effect::Forward ? 0.5f
                    : c.effect == Effect::Back  ? -0.5f
                    : c.effect == Effect::Boost ? 1.0f
                                                : 0.0f,
                    0.03f);
        EXPECT_NEAR(right,
                    c.effect == Effect::Right  ? 0.5f
                    : c.effect == Effect::Left ? -0.5f
                                               : 0.0f,
                    0.03f);
        // The equality checks both directions: the fire region must leave the laser reloading
        // after half a second of holding, and the other rows must leave the cooldown at zero.
        EXPECT_EQ(ship->cooldown > 0, c.effect == Effect::Fire);
        EXPECT_EQ(ship->AllowPStoPlay, c.effect == Effect::Boost ? 1 : 0);
    }
}

// Type 0 at level 1 gains 1 unit of speed per second of thrust. Type 1 is scaled by a tenth of its
// level: level 1 gives 0.1 and level 100 gives 10.
TEST(ShipThrust, KeysPushAlongTheShipsAxesAndTheXwingScalesByLevel) {
    struct Case {
        float type, level;
        Key key;
        float expectForward, expectUp;
    };
    const Case cases[] = {
        {0, 1, Key::W, 1.0f, 0},    {0, 1, Key::S, -1.0f, 0},
        {0, 1, Key::Q, 0, 1.0f},    {0, 1, Key::R, 2.0f, 0},  // boost doubles
        {1, 1, Key::W, 0.1f, 0},                              // a level 1 X-wing gets a tenth
        {1, 100, Key::W, 10.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(KeyName(c.key)) + " type " + std::to_string(c.type) + " level " +
                     std::to_string(c.level));
        Battle battle(1);
        SpaceshipController* ship = StillShip(battle, {"Ann", c.type, c.level});
        ASSERT_NE(ship, nullptr);
        // At 0.02 s a step, 1.01 s is 50.5 steps. Releasing the key half way between two steps
        // keeps rounding from adding or dropping one, so W gives 50 * 0.02 = 1.0.
        battle.input(0).HoldKey(c.key, battle.world().now(),
                                battle.world().now() + 1.01);  // 50 steps
        // The run goes on for about half a second after the release. Without drag the ship coasts,
        // so the speed read afterwards is still the full gain.
        battle.RunSeconds(1.5);
        // One step of W is worth 0.02 for type 0 but 0.2 for type 1 at level 100, so with a
        // tolerance of 0.05 that last row would fail on a single step too many or too few.
        EXPECT_NEAR(glm::dot(ship->rb->velocity(), ship->transform().forward()), c.expectForward,
                    0.05f);
        EXPECT_NEAR(glm::dot(ship->rb->velocity(), ship->transform().up()), c.expectUp, 0.05f);
    }
}

// Nothing is pressed here, so the idle drain alone empties the ship. The first 100 s check the
// rate, and the rest of the run checks what happens at zero.
TEST(ShipEnergy, DrainsAlwaysAndTheShipDiesWhenItIsEmpty) {
    Battle battle(1);
    SpaceshipController* ship = StillShip(battle, {"Guest4711", 0, 1});
    ASSERT_NE(ship, nullptr);
    const float start = ship->energy;
    battle.RunSeconds(100);
    EXPECT_NEAR(ship->energy, start - 10.0f, 0.05f);
    // 106 energy at 0.1 per second: empty after about 1060 s, then a 1 s sequence and out.
    double left = -1;
    // The limit counts from here. After 100 s about 96 units are left, which last 960 s, plus 1 s
    // for the death sequence, so 1000 s leaves room to spare.
    battle.RunUntil(
        [&] {
            // Scene 2 is the battle. The time is taken at the first check that finds another scene
            // loaded; a value still at -1 means the ship never left.
            if (battle.runtime(0).scene().buildIndex() != 2) left = battle.world().now();
            return left >= 0;
        },
        1000);
    ASSERT_GE(left, 0) << "still in battle at " << battle.world().now();
    EXPECT_NEAR(left, 1061.0, 1.5);
    EXPECT_EQ(battle.runtime(0).scene().buildIndex(), 0);  // a guest goes back to the login screen
}

TEST(ShipEnergy, AShipThatSpendsWhileEmptyStillDies) {
    // Boost and repair spend after the step's clamp to 0, so the death test must not wait for
    // energy to equal 0 exactly: each of these ships has half a unit left and dies soon.
    enum class Spend { BoostKey, BoostPad, Repair };
    for (const Spend spend : {Spend::BoostKey, Spend::BoostPad, Spend::Repair}) {
        SCOPED_TRACE(spend == Spend::BoostKey   ? "boost key"
                     : spend == Spend::BoostPad ? "pad boost"
                                                : "repair");
        Battle battle(1);
        SpaceshipController* ship = StillShip(battle, {"Guest4711", 0, 1});
        ASSERT_NE(ship, nullptr);
        // Boosting costs 0.3 per second with the drain, so half a unit lasts about 1.7 s. With the
        // 1 s sequence that is about 2.7 s, inside the 4 s allowed below.
        ship->energy = 0.5f;
        const double t = battle.world().now();
        if (spend == Spend::BoostKey) battle.input(0).HoldKey(Key::R, t, t + 30);
        if (spend == Spend::BoostPad) {
            battle.input(0).Pointer(t, {1700, 250});
            battle.input(0).Button(t, 0, true);
        }
        // One percent is under the level 1 repair threshold of a tenth, so repair starts by itself
        // without input. It uses 0.9 energy per second with the drain, and half a unit is gone in
        // about 0.6 s.
        if (spend == Spend::Repair) ship->health = ship->MaxHealth * 0.01f;  // repairs ~13 s
        // Half a unit lasts under 2 s at any of these rates; then the 1 s sequence.
        EXPECT_TRUE(
            battle.RunUntil([&] { return battle.runtime(0).scene().buildIndex() != 2; }, 4.0))
            << "energy " << ship->energy;
    }
}

TEST(ShipEnergy, BoostCostsAFifthOfAUnitPerSecondFromKeyOrPad) {
    for (const bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad speed region" : "R key");
        Battle battle(1);
        SpaceshipController* ship = StillShip(battle, {"Ann", 0, 1});
        ASSERT_NE(ship, nullptr);
        const float start = ship->energy;
        const double t = battle.world().now();
        if (pad) {
            battle.input(0).Pointer(t, {1700, 250});
            battle.input(0).Button(t, 0, true);
        } else {
            // The key is held for longer than the 10 s measured, so boost runs throughout, as it
            // does with the pad button that stays down.
            battle.input(0).HoldKey(Key::R, t, t + 30);
        }
        battle.RunSeconds(10);
        EXPECT_NEAR(start - ship->energy, 10 * (0.1f + 0.2f), 0.05f);  // drain plus boost
    }
}

// Each level is tried 2 % of MaxHealth below and above its threshold, which pins where repair
// starts. At level 100 the upper try is 0.99 + 0.02 = 1.01 of MaxHealth, and health must stay as
// set there too.
TEST(ShipRepair, RepairsBelowTheLevelsThresholdAtTheCostOfEnergy) {
    const std::pair<float, float> thresholds[] = {{1, 0.1f},  {20, 0.2f}, {40, 0.4f},
                                                  {60, 0.6f}, {80, 0.8f}, {100, 0.99f}};
    for (auto [level, threshold] : thresholds) {
        SCOPED_TRACE("level " + std::to_string(level));
        for (const float offset : {-0.02f, 0.02f}) {
            // Health is set by hand here, beyond what the game's own rules would do: on the
            // host, whose own ship the relay in its game does not hold to its claims.
            Battle battle(1);
            SpaceshipController* ship = StillShip(battle, {"Ann", 0, level});
            ASSERT_NE(ship, nullptr);
            ship->health = ship->MaxHealth * (threshold + offset);
            const float health = ship->health, energy = ship->energy;
            battle.RunSeconds(1);
            if (offset < 0) {
                // Repair gives 0.8 health per second for 0.8 energy, and the idle drain of 0.1
                // makes the cost 0.9. The second must end still below the threshold, so the 2 %
                // gap has to exceed 0.8 health, which needs a MaxHealth above 40.
                EXPECT_NEAR(ship->health - health, 0.8f, 0.02f);
                EXPECT_NEAR(energy - ship->energy, 0.9f, 0.02f);
                EXPECT_TRUE(ship->HPLow);
            } else {
                EXPECT_FLOAT_EQ(ship->health, health);
                EXPECT_NEAR(energy - ship->energy, 0.1f, 0.02f);
                EXPECT_FALSE(ship->HPLow);
            }
        }
    }
}

TEST(ShipWarnings, EachWarningSoundsOncePerCrossing) {
    Battle battle(1);  // health set by hand: on the host, whose ship is not held to its claims
    SpaceshipController* ship = StillShip(battle, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    // At 0.1 per second the energy falls from 20.3 to about 19.3 in 10 s. It spends about 7 s
    // below the limit, so a play count of 1 shows that the warning is tied to the crossing and
    // does not repeat each step.
    ship->energy = 20.3f;  // crosses 20 after about 3 s
    battle.RunSeconds(10);
    EXPECT_EQ(ship->LowEneregy->playCount(), 1);
    EXPECT_TRUE(ship->EnergyLow);

    ship->health = ship->MaxHealth * 0.15f;  // below the alarm (20 %), above repair (10 %)
    battle.RunSeconds(2);
    EXPECT_TRUE(ship->isAlarmPlaying);
    EXPECT_TRUE(ship->alarmSound->isPlaying());
    // After 2 s under the limit the alarm is still on its first play: it is started once, not
    // again on each step.
    EXPECT_EQ(ship->alarmSound->playCount(), 1);
    ship->health =
        ship->MaxHealth * 0.05f;  // now repairing too: the low-health call comes 1 s later
    // The checks at 0.9 s and 1.1 s enclose the 1 s delay of the low-health call.
    battle.RunSeconds(0.9);
    EXPECT_EQ(ship->LowHP->playCount(), 0);
    battle.RunSeconds(0.2);
    EXPECT_EQ(ship->LowHP->playCount(), 1);
    // Full health must both clear the flag and stop the sound, so that a later drop can start the
    // alarm again.
    ship->health = ship->MaxHealth;
    battle.RunSeconds(0.1);
    EXPECT_FALSE(ship->isAlarmPlaying);
    EXPECT_FALSE(ship->alarmSound->isPlaying());
}

TEST(ShipLog, IsEmptiedOnceItGrowsPast3000Characters) {
    Battle battle(1);
    SpaceshipController* ship = StillShip(battle, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    // Exactly 3000 characters must survive a step. The limit is passed only by the one added
    // below, and the step after that empties the whole text instead of trimming it.
    ship->logs->text = std::string(3000, 'x');
    battle.Step();
    EXPECT_EQ(ship->logs->text.size(), 3000u);
    ship->logs->text += "y";
    battle.Step();
    EXPECT_TRUE(ship->logs->text.empty());
    // The limit counts characters: 3000 two-byte characters are 6000 bytes and stay.
    std::string accented;
    for (int i = 0; i < 3000; ++i) accented += "\xC3\xA9";
    ship->logs->text = accented;
    battle.Step();
    EXPECT_EQ(ship->logs->text, accented);
    // One more character, three bytes long, makes 3001 characters and passes the limit.
    ship->logs->text += "\xE2\x82\xAC";
    battle.Step();
    EXPECT_TRUE(ship->logs->text.empty());
}

// Records the posts and answers them as told.
class FakeHttp final : public HttpClient {
public:
    struct Post {
        std::string url;
        std::string body;
    };
    std::vector<Post> posts;
    // Read in Poll, when the answer is given, so a change also applies to requests that are
    // already waiting.
    bool succeed = true;
    // Only records the request and keeps its callback. The callback never runs inside this call,
    // so the sender sees its answer arrive later, as with a real network.
    void Post(std::string_view url, const HttpForm& form, HttpCallback done) override {
        posts.push_back({std::string(url), form.Encode()});
        pending_.push_back(std::move(done));
    }
    // Gets are answered like posts but not recorded, so the size of posts counts posts alone.
    void Get(std::string_view, HttpCallback done) override { pending_.push_back(std::move(done)); }
    void Poll() override {
        // The waiting list is moved out before the callbacks run, because a callback may send
        // another request. That one goes into the emptied member list and waits for the next Poll,
        // and the loop's own vector stays unchanged.
        auto pending = std::move(pending_);
        pending_.clear();
        for (auto& done : pending) {
            HttpResult r;
            r.succeeded = succeed;
            r.status = succeed ? 200 : 0;
            r.error = succeed ? "" : "Could not connect to server";
            done(r);
        }
    }
    std::size_t InFlight() const override { return pending_.size(); }

private:
    std::vector<HttpCallback> pending_;
};

TEST(ShipSave, PostsTheProfileEverySaveIntervalAndLogsOnlySuccess) {
    for (const bool succeed : {true, false}) {
        SCOPED_TRACE(succeed ? "backend answers" : "backend down");
        Battle battle(1);
        battle.runtime(0).settings().Set("BackendBaseUrl", "http://backend.test");
        auto fake = std::make_unique<FakeHttp>();
        // The reference is taken before the pointer is moved away. Moving a unique_ptr leaves the
        // object where it is, so the test can still read the posts through it.
        FakeHttp& http = *fake;
        http.succeed = succeed;
        // The address and the fake client are in place before the pilot joins, so the ship's
        // requests go to the fake from the start.
        HttpService::Install(battle.runtime(0), std::move(fake));
        SpaceshipController* ship =
            StillShip(battle, {"Ann", 0, 1, {{ProfileKeys::kMoney, 12.5f}}});
        ASSERT_NE(ship, nullptr);
        const double start = battle.world().now();
        battle.RunUntil([&] { return !http.posts.empty(); }, 70);
        ASSERT_EQ(http.posts.size(), 1u);
        EXPECT_NEAR(battle.world().now() - start, 60.0, 0.5);
        EXPECT_EQ(http.posts[0].url, "http://backend.test/Orvane/SaveData.php");
        EXPECT_NE(http.posts[0].body.find("money=12.5"), std::string::npos) << http.posts[0].body;
        EXPECT_NE(http.posts[0].body.find("PNPost=Ann"), std::string::npos);
        // The answer comes from a later Poll, not from the post itself, so the log is read a
        // moment afterwards.
        battle.RunSeconds(0.1);
        EXPECT_EQ(ship->logs->text.find("Data Saved") != std::string::npos, succeed)
            << ship->logs->text;
        // The second post must come in both runs: a failed save neither stops the timer nor brings
        // an early retry.
        battle.RunSeconds(60);
        EXPECT_EQ(http.posts.size(), 2u);
    }
}

TEST(ShipLook, MouseTurnsWithSmoothingAndPitchStaysWithinNinetyDegrees) {
    Battle battle(1);
    SpaceshipController* ship = StillShip(battle, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    const float yaw0 = ship->currentRotation.x;
    battle.input(0).MouseAxes(battle.world().now(), {1.0f, 0});  // one frame: +10 degrees of target
    battle.Step();
    const float firstStep = ship->currentRotation.x - yaw0;
    EXPECT_GT(firstStep, 0.0f);
    EXPECT_LT(firstStep, 10.0f);  // eased, not jumped
    battle.RunSeconds(1);
    const float settled = ship->currentRotation.x - yaw0;
    EXPECT_GT(settled, firstStep);  // keeps easing after the mouse stopped
    EXPECT_LT(settled, 10.0f);
    EXPECT_GT(glm::dot(ship->transform().forward(), kRight), 0.0f);  // nose turned right
    for (int i = 0; i < 200; ++i) {
        // The stamp lies just after the present time, so each push falls into the step that
        // follows. The pitch is checked after every step, which would also catch a brief
        // overshoot; negative pitch is nose up.
        battle.input(0).MouseAxes(battle.world().now() + 0.001, {0, 5.0f});  // keep pushing up
        battle.Step();
        ASSERT_GE(ship->currentRotation.y, -90.0f);
    }
    EXPECT_FLOAT_EQ(ship->currentRotation.y, -90.0f);
    EXPECT_GT(ship->transform().forward().y, 0.99f);  // nose straight up
}

TEST(ShipLook, TouchLookUsesMovedFingersOnlyAndEachOneCounts) {
    auto turnWith = [](int fingers, TouchPhase phase) {
        Battle battle(1);
        battle.runtime(0).settings().Set("TouchLook", "true");
        SpaceshipController* ship = StillShip(battle, {"Ann", 0, 1});
        // A failed join reads as no turn. The moved cases below then fail, because they require a
        // turn above zero.
        if (!ship) return 0.0f;
        const double t = battle.world().now();
        for (int f = 0; f < fingers; ++f)
            battle.input(0).TouchAt(t, f, {1200.0f + 100 * f, 500}, TouchPhase::Began);
        // The touch-down gets a step of its own, so in the next step each finger lies 100 pixels
        // to the right of a known position.
        battle.Step();
        for (int f = 0; f < fingers; ++f)
            battle.input(0).TouchAt(battle.world().now(), f, {1300.0f + 100 * f, 500}, phase);
        battle.Step();
        // The yaw can be returned without subtracting a start value, because StillShip faces the
        // ship along +z, where it is zero.
        return ship->currentRotation.x;
    };
    // The finger's position shifts by 100 here too, so a yaw of exactly zero shows that the phase
    // decides, not the distance.
    EXPECT_EQ(turnWith(1, TouchPhase::Stationary), 0.0f);
    const float one = turnWith(1, TouchPhase::Moved);
    const float two = turnWith(2, TouchPhase::Moved);
    EXPECT_GT(one, 0.0f);
    EXPECT_GT(two, one * 1.5f);  // the smoothing step ran once per moving finger
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// The pilot's name decides the scene after the battle: an account goes to scene 1, a guest to
// scene 0. The leaver is the second peer, so the host's game must carry on in scene 2.
TEST(ShipMenu, LeavingTheBattleShutsTheSessionAndOpensTheLobby) {
    for (const auto& [name, lobby] : {std::pair<std::string, int>{"Ann", 1}, {"Guest77", 0}}) {
        Battle battle(2);
        ASSERT_NE(battle.Join(0, {"Host", 0, 1}), nullptr);
        SpaceshipController* ship = battle.Join(1, {name, 0, 1});
        ASSERT_NE(ship, nullptr);
        ship->gotoESC();
        EXPECT_TRUE(ship->ESC->activeSelf());
        ship->backToLobby();
        // The new scene is checked one step after the call; the half second below gives the other
        // peer time to drop the ship.
        battle.Step();
        EXPECT_EQ(battle.runtime(1).scene().buildIndex(), lobby) << name;
        battle.RunSeconds(0.5);
        // Gone from the other peer too: only the host's own ship is left there.
        EXPECT_EQ(battle.runtime(0).scene().FindObjectsOfType<SpaceshipController>(true).size(),
                  1u);
        EXPECT_EQ(battle.runtime(0).scene().buildIndex(), 2);
    }
}

TEST(ShipMenu, AGuestsNewAccountLeavesForARegistrationThatKeepsTheCoinsSoFar) {
    // The search includes inactive objects, so a null result for an account means the button does
    // not exist at all, not that the menu hides it.
    auto accountButton = [](Scene& scene) -> Button* {
        for (Button* b : scene.FindObjectsOfType<Button>(true))
            if (b->gameObject().name() == "MenuCreateAccount") return b;
        return nullptr;
    };
    {
        Battle battle(1);
        ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
        EXPECT_EQ(accountButton(battle.runtime(0).scene()), nullptr) << "an account has one";
    }
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Guest77", 0, 1, {{ProfileKeys::kMoney, 100}}});
    ASSERT_NE(ship, nullptr);
    ship->AddCoins(250);
    // The total is read back from the profile, not assumed to be 350, and it is read before the
    // button is pressed, because the login screen sets the stored money to zero.
    const float coins = battle.runtime(0).profile().GetFloat(ProfileKeys::kMoney);
    ASSERT_GT(coins, 100.0f);
    ship->gotoESC();
    Button* b = accountButton(battle.runtime(0).scene());
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->gameObject().activeInHierarchy());
    b->Press();
    battle.Step();
    battle.Step();
    // The ship and the button belonged to the battle scene, so from here on the test works only
    // through the runtime and the new screen.
    Runtime& rt = battle.runtime(0);
    ASSERT_EQ(rt.scene().buildIndex(), 0);
    LoginManager* screen = rt.scene().FindObjectOfType<LoginManager>();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->registyPage->activeSelf()) << "opened on the registration page";
    EXPECT_FALSE(screen->video->activeSelf());
    EXPECT_EQ(rt.profile().GetFloat(ProfileKeys::kMoney), 0.0f) << "the screen's usual reset";
    EXPECT_TRUE(screen->keepGuestToggle->gameObject().activeSelf());
    // The profile already reads zero, so the amount shown must have been carried over separately.
    EXPECT_EQ(screen->keepGuestText->text, "Your " + FormatF1(coins) + " coins go with you");
}

TEST(ShipMenu, EscapeOpensAndClosesTheMenuAndTheMusicSettingsCarryIn) {
    Battle battle(1);
    // Both settings are stored before the join, because the ship picks them up as it starts.
    battle.runtime(0).profile().SetFloat("MusicVolumeSlider", 0.3f);
    battle.runtime(0).profile().SetInt("SelectedMusic", 0);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    // The music waits for the start cue, so the wait below depends on the clip's length; without a
    // clip it is just 0.2 s.
    const float cue = ship->LetsGo->clip ? ship->LetsGo->clip->length() : 0.0f;
    battle.RunSeconds(cue + 0.2);
    ASSERT_TRUE(ship->BGmusic->isPlaying()) << "after the start cue";
    EXPECT_FLOAT_EQ(ship->BGmusic->volume(), 0.3f);
    EXPECT_FLOAT_EQ(ship->MusicVolumeSlider->value(), 0.3f);
    EXPECT_EQ(ship->MusicDropdown->value(), 0);
    EXPECT_EQ(ship->BGmusic->clip, ship->settingsMenu->musicTrack1);
    EXPECT_FLOAT_EQ(battle.runtime(0).audio().listenerVolume(), 1.0f)
        << "a first run plays at the full volume its slider shows";
    EXPECT_FLOAT_EQ(ship->volumSlider->value(), 1.0f);
    // Three presses show a real toggle: the third must open the menu again.
    for (bool open : {true, false, true}) {
        const double t = battle.world().now();
        battle.input(0).KeyDown(t, Key::Escape);
        // Held for one and a half steps, the key is down for at least one step and comes up
        // between two. It may be seen as held more than once, but the menu must change only once
        // per press.
        battle.input(0).KeyUp(t + 1.5 * battle.world().stepSeconds(), Key::Escape);
        battle.RunSeconds(0.1);
        EXPECT_EQ(ship->ESC->activeSelf(), open);
    }
}

}  // namespace
}  // namespace orv::test
