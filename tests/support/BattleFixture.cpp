/*
 * Sets up game runtimes that share one battle session, and lets tests join, move and cut off peers
 * and compare whole runs. The constructor only wires things up: each peer gets its own cuttable
 * link, its session settings and a default name, but no scene. Join then enters the battle for one
 * peer and steps the whole world until that peer's ship is ready. ShipOf finds a pilot's ship in a
 * given peer's scene, and Join and Place both rely on it. StateHash folds the state of all peers
 * into one number.
 */
#include "BattleFixture.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "ChildProcess.hpp"
#include "content/Content.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Text.hpp"
#include "net/EnetNetwork.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "net/SessionLauncher.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {

Battle::Battle(int peers, std::uint64_t seed, net::LinkConditions link, bool dedicated,
               bool overEnet)
    : hub_(std::make_shared<net::LoopbackHub>(seed, link)) {
    TestWorldOptions o;
    o.seed = seed;
    // No scene is loaded yet, so tests can still change settings and profiles before Join enters
    // the battle.
    o.startScene = -1;
    o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
    world_ = std::make_unique<TestWorld>(peers, o);
    // Comes after the world is built, because the spawn rules are taken from runtime 0. The two
    // hooks drive the relay around the frames, on runtime 0's unscaled clock.
    if (dedicated) {
        std::string error;
        relayLog_.AddSink(relayLogs_);
        // The relay knows the game's spawn rules, as orvane-server does.
        net::RelayConfig config;
        config.spawnRules = HostSpawnRules(runtime(0));
        relay_ = std::make_unique<net::Relay>(hub_->Listen(7777, 32, error), std::move(config),
                                              relayLog_);
        world_->beforeFrame.push_back([this] { relay_->Receive(runtime(0).time().unscaledTime); });
        world_->afterFrame.push_back([this] { relay_->Send(runtime(0).time().unscaledTime); });
    }
    std::shared_ptr<net::Network> enet;
    int port = 7777;
    if (overEnet) {
        enet = std::make_shared<net::EnetNetwork>();
        port = FreeUdpPort();
    }
    for (int i = 0; i < peers; ++i) {
        Runtime& rt = runtime(i);
        // One link per peer, so a cut hits that peer alone, while the network beneath is shared by
        // all of them.
        links_.push_back(overEnet ? std::make_shared<CuttableNetwork>(enet)
                                  : std::make_shared<CuttableNetwork>(hub_));
        rt.SetService(std::make_unique<SessionNetwork>(SessionNetwork{links_.back()}));
        rt.settings().Set("SessionMode", i == 0 && !dedicated ? "host" : "join");
        rt.settings().Set("SessionAddress", "127.0.0.1");
        // A pilot joins under a name of its own; tests that care set theirs.
        rt.profile().SetString(ProfileKeys::kPlayerName, "Pilot " + std::to_string(i));
        rt.settings().Set("SessionPort", std::to_string(port));
    }
}

// Members go in reverse order of declaration: the world before the relay its hooks use, and the
// relay before its log and the hub.
Battle::~Battle() = default;

// Without a dedicated relay, peer 0 must already be hosting, since its session is followed
// unchecked.
net::Relay& Battle::relay() {
    if (relay_) return *relay_;
    return *runtime(0).Service<Session>()->relay();
}

void Battle::Cut(int i, bool cut) {
    links_.at(static_cast<std::size_t>(i))->SetCut(cut);
}

// Steps every peer, not just this one, so the others' game time moves on too. A timeout is a
// non-fatal failure, so callers have to check for null.
SpaceshipController* Battle::Join(int i, const Pilot& pilot, double maxSeconds) {
    ProfileStore& profile = runtime(i).profile();
    profile.SetString(ProfileKeys::kPlayerName, pilot.name);
    profile.SetFloat(ProfileKeys::kShipType, pilot.type);
    profile.SetFloat(ProfileKeys::kShipLevel, pilot.level);
    // Written last, so an entry here that repeats the ship type or level key wins over the fields.
    for (const auto& [key, value] : pilot.profile) profile.SetFloat(key, value);
    runtime(i).LoadSceneNow(2);
    SpaceshipController* ship = nullptr;
    const bool started = RunUntil(
        [&] {
            // Looked up afresh on each check. A ship counts as started once it has its network
            // object, its body and a nonzero MaxHealth.
            ship = ShipOf(i, i);
            return ship && ship->Object() && !ship->rb.IsEmpty() && ship->MaxHealth != 0.0f;
        },
        maxSeconds);
    if (!started) {
        ADD_FAILURE() << "peer " << i << " did not get its ship:\n" << logs(i).Text();
        return nullptr;
    }
    return ship;
}

// The player id comes from the pilot's own session and is matched against input authority in the
// viewer's scene. Without a valid local player on the pilot's side the result is null, even if the
// viewer still holds a copy.
SpaceshipController* Battle::ShipOf(int viewer, int pilot) {
    Session* pilotSession = runtime(pilot).Service<Session>();
    if (!pilotSession || !pilotSession->LocalPlayer().IsValid()) return nullptr;
    const PlayerId player = pilotSession->LocalPlayer();
    for (SpaceshipController* s :
         runtime(viewer).scene().FindObjectsOfType<SpaceshipController>(true)) {
        if (s->Object() && s->Object()->InputAuthority() == player &&
            !s->gameObject().IsDestroying())
            return s;
    }
    return nullptr;
}

// The assertion returns from this method only, so the calling test carries on after a missing
// ship.
void Battle::Place(int pilot, Vec3 position, Vec3 lookAt) {
    SpaceshipController* ship = ShipOf(pilot, pilot);
    ASSERT_NE(ship, nullptr);
    Transform& t = ship->transform();
    t.SetPositionAndRotation(position, LookRotation(lookAt - position));
    // Keep the look angles in step with the new heading so the next look step holds it.
    const Vec3 e = t.eulerAngles();
    // Pitch is kept as a signed angle: 350 becomes -10, while 30 stays 30.
    ship->currentRotation = Vec2(e.y, e.x > 180.0f ? e.x - 360.0f : e.x);
    ship->rotationVelocity = Vec2(0.0f);
    if (ship->rb) ship->rb->SetVelocity(Vec3(0.0f));
}

namespace {

// FNV-1a over the bytes of what it is fed.
class Hasher {
public:
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value_ = (value_ ^ p[i]) * 0x100000001B3ull;
    }
    // The length goes first so that neighbouring texts can't run together: "ab" then "c" differs
    // from "a" then "bc".
    void Text(std::string_view s) {
        Number(static_cast<std::uint64_t>(s.size()));
        Bytes(s.data(), s.size());
    }
    void Number(std::uint64_t v) { Bytes(&v, sizeof v); }
    // Hashes the exact bits, so the smallest difference shows, and 0.0 and -0.0 count as
    // different.
    void Float(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        Bytes(&bits, sizeof bits);
    }
    void Vec(Vec3 v) {
        for (int i = 0; i < 3; ++i) Float(v[i]);
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

}  // namespace

// Peers go in index order and objects in the scene's own order, so the same objects in another
// order give another hash.
std::uint64_t Battle::StateHash() {
    Hasher h;
    for (int i = 0; i < world_->size(); ++i) {
        Runtime& rt = runtime(i);
        Scene& scene = rt.scene();
        h.Number(static_cast<std::uint64_t>(scene.buildIndex()));
        for (GameObject* o : scene.objects()) {
            h.Text(o->name());
            h.Text(o->templateName());
            h.Number(o->activeSelf() ? 1 : 0);
            h.Vec(o->transform().position());
            const Quat q = o->transform().rotation();
            for (float c : {q.w, q.x, q.y, q.z}) h.Float(c);
            if (Rigidbody* body = o->GetComponent<Rigidbody>()) h.Vec(body->velocity());
            if (SpaceshipController* s = o->GetComponent<SpaceshipController>()) {
                for (float f : {s->health.get(), s->energy, s->cooldown, s->Coins, s->MaxHealth,
                                s->timer, s->currentRotation.x, s->currentRotation.y})
                    h.Float(f);
                // A ship without a log hashes the same as one whose log is empty.
                h.Text(s->logs ? s->logs->text : std::string());
            }
        }
        Random next = rt.random();  // a copy: where the sequence stands, without drawing
        h.Number(next.Next());
        h.Float(rt.profile().GetFloat(ProfileKeys::kMoney));
    }
    return h.value();
}

}  // namespace orv::test
