// Session bandwidth at battle scale: 16 peers on the loopback hub around a dedicated relay,
// 300 moving objects (straight flight, a new heading every 2-4 s) and 3,000 projectiles at
// constant velocity, 50 Hz. Reports downstream kbit/s per client (UDP payload plus 28 bytes
// of IP and UDP header per datagram) for the delta encoding, and, from the same live
// objects, what naive full-state snapshots would cost. Target: 64 kbit/s per client.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/LoopbackHub.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/Relay.hpp"
#include "net/Session.hpp"
#include "net/StateSender.hpp"
#include "net/Wire.hpp"

namespace {

using namespace orv;

constexpr int kPeers = 16;
constexpr int kMovers = 300;
constexpr int kProjectiles = 3000;
constexpr double kUdpIpHeader = 28.0;

/// Flies straight and picks a new heading every 2 to 4 seconds, on its state authority.
class Steer : public Component {
public:
    Vec3 velocity{20, 0, 0};
    // The first turn comes after two seconds for every mover; only the later waits are random, so
    // the turns drift apart from then on.
    float untilTurn = 2.0f;
    void FixedUpdate(float dt) override {
        auto* no = gameObject().GetComponent<NetworkObject>();
        // On peers without state authority the hook returns before it touches the timer or the
        // transform, so a mover has one source of headings and one writer of its position here.
        if (!no || !no->HasStateAuthority()) return;
        untilTurn -= dt;
        if (untilTurn <= 0) {
            untilTurn = runtime().random().Range(2.0f, 4.0f);
            const float yaw = runtime().random().Range(0.0f, 6.2831853f);
            // The sideways part has length 1 and the climb adds at most 0.2, so speed stays
            // between 20 and about 20.4 units a second. At 50 Hz that is roughly 0.4 units a step.
            velocity =
                Vec3(std::cos(yaw), runtime().random().Range(-0.2f, 0.2f), std::sin(yaw)) * 20.0f;
            transform().SetRotation(LookRotation(velocity));
        }
        transform().SetPosition(transform().position() + velocity * dt);
    }
};

/// Flies along its nose at constant speed, on its state authority.
class Fly : public Component {
public:
    float speed = 50.0f;
    void FixedUpdate(float dt) override {
        auto* no = gameObject().GetComponent<NetworkObject>();
        // The rotation is left as it was at spawn, so forward() gives the same direction each step
        // and a bolt covers 50 * 0.02 = 1 unit per step.
        if (no && no->HasStateAuthority())
            transform().SetPosition(transform().position() + transform().forward() * speed * dt);
    }
};

// Runs on every peer's runtime before it joins: the session spawns by template name, so all peers
// need the same names registered with the same components.
void Register(Runtime& rt) {
    rt.templates().Register("Mover", [](Scene& s) -> GameObject& {
        GameObject& o = s.CreateObject("Mover");
        o.AddComponent<NetworkObject>();
        o.AddComponent<NetworkTransform>();
        o.AddComponent<Steer>();
        return o;
    });
    rt.templates().Register("Bolt", [](Scene& s) -> GameObject& {
        GameObject& o = s.CreateObject("Bolt");
        o.AddComponent<NetworkObject>();
        o.AddComponent<NetworkTransform>();
        o.AddComponent<Fly>();
        return o;
    });
    rt.templates().RegisterScene(0, "Bench", [](Scene&) {});
}

/// Bytes per step of a full-state snapshot for one client: every field of every object it
/// does not own, split into datagrams of at most kMaxDatagramBytes.
double NaiveBytesPerStep(Session& viewer, const std::vector<NetworkObject*>& all) {
    // These 33 bits are counted once per snapshot, ahead of the objects.
    std::size_t bits = 32 + 1;
    for (NetworkObject* o : all) {
        // The authority is compared by player id, so the object list may come from another peer's
        // session, as it does below, and still leave out the right objects for this viewer.
        if (o->StateAuthority() == viewer.LocalPlayer()) continue;
        // A measuring stream adds up bits only. Each object costs one bit, its id, and for each
        // property one bit plus the full width of its format, whether or not the value changed.
        net::MeasureStream m;
        NetworkId id = o->Id();
        m.Bits(1, 1);
        net::SerializeId(m, id);
        for (const auto* b : o->behaviours())
            for (const auto* p : b->properties()) m.Bits(1, 1), m.Bits(0, p->Format().size);
        bits += m.bitCount();
    }
    // Each datagram gives up 10 bytes of its room and then costs 28 more on the wire. With a
    // 1,200-byte limit, a payload of 12,000 bytes needs ceil(12000 / 1190) = 11 datagrams and
    // counts as 12000 + 11 * 38 = 12,418 bytes.
    const double payload = static_cast<double>(bits) / 8.0;
    const double perDatagram = static_cast<double>(net::kMaxDatagramBytes) - 10.0;
    const double datagrams = std::ceil(payload / perDatagram);
    return payload + datagrams * (10.0 + kUdpIpHeader);
}

// The loop body holds the whole session: join, spawn, warm-up and ten measured seconds. The time
// the benchmark prints therefore includes the setup; the bandwidth is in the counters.
void BM_SixteenPeers(benchmark::State& state) {
    for (auto _ : state) {
        auto hub = std::make_shared<net::LoopbackHub>(1);
        Log relayLog;
        std::string error;
        net::RelayConfig config;
        config.maxPlayers = kPeers;
        net::Relay relay(hub->Listen(7777, kPeers + 2, error), config, relayLog);
        std::vector<std::unique_ptr<Runtime>> peers;
        for (int i = 0; i < kPeers; ++i) {
            RuntimeOptions ro;
            ro.name = "peer" + std::to_string(i);
            // A fixed seed that differs per peer gives each one its own positions and headings.
            ro.seed = 100 + static_cast<std::uint64_t>(i);
            ro.logToStderr = false;
            peers.push_back(std::make_unique<Runtime>(std::move(ro)));
            Register(*peers.back());
            peers.back()->LoadSceneNow(0);
            peers.back()
                ->SetService(std::make_unique<Session>(*peers.back(), hub))
                .SetJoinIdentity("Peer " + std::to_string(i), "");
        }
        // One step of the whole network, with peer 0's clock as the relay's time. The relay
        // receives before the peers run and sends after, so what a peer sends in one call is
        // picked up by the relay in the next.
        auto stepAll = [&] {
            relay.Receive(peers[0]->time().unscaledTime);
            for (auto& p : peers) p->RunSteps(1);
            relay.Send(peers[0]->time().unscaledTime);
        };
        // Peers join one after another, each given up to ten steps. stepAll drives every peer, so
        // those already connected keep running meanwhile.
        for (auto& p : peers) {
            p->Service<Session>()->StartJoin("127.0.0.1", 7777);
            for (int k = 0; k < 10 && !p->Service<Session>()->IsConnected(); ++k) stepAll();
        }
        // Each peer spawns its share, spread over a kilometre-wide space.
        for (int i = 0; i < kPeers; ++i) {
            Session& s = *peers[static_cast<std::size_t>(i)]->Service<Session>();
            Random& r = peers[static_cast<std::size_t>(i)]->random();
            // Starting at i with a stride of 16 deals the objects out without overlap: of 300
            // movers, peers 0 to 11 get 19 and the other four 18.
            for (int k = i; k < kMovers; k += kPeers)
                s.Spawn(
                    "Mover",
                    {r.Range(-500.0f, 500.0f), r.Range(-50.0f, 50.0f), r.Range(-500.0f, 500.0f)},
                    QuatIdentity(), s.LocalPlayer());
            for (int k = i; k < kProjectiles; k += kPeers) {
                const float yaw = r.Range(0.0f, 360.0f);
                s.Spawn("Bolt", {r.Range(-500.0f, 500.0f), 0, r.Range(-500.0f, 500.0f)},
                        Euler(0, yaw, 0), s.LocalPlayer());
            }
        }
        // Warm-up: every peer has every object (3,300 spawns take a few seconds through
        // 1,200-byte datagrams), then two more seconds to settle.
        auto everyoneHasAll = [&] {
            for (auto& p : peers)
                if (p->Service<Session>()->Objects().size() <
                    static_cast<std::size_t>(kMovers + kProjectiles))
                    return false;
            return true;
        };
        // The cap of 3,000 steps, 60 seconds of session time, ends the wait even if some peer
        // never reaches the full count.
        int warmup = 0;
        while (!everyoneHasAll() && warmup < 3000) stepAll(), ++warmup;
        for (int k = 0; k < 100; ++k) stepAll();
        state.counters["warmup_s"] = (warmup + 100) / 50.0;

        // The relay's counters run from the start of the session, so their values after the
        // warm-up are kept and subtracted later; otherwise the joins and spawns would count as
        // steady traffic.
        std::vector<std::uint64_t> bytes0(kPeers), datagrams0(kPeers);
        for (int i = 0; i < kPeers; ++i) {
            const PlayerId p =
                peers[static_cast<std::size_t>(i)]->Service<Session>()->LocalPlayer();
            bytes0[static_cast<std::size_t>(i)] = relay.BytesSentTo(p);
            datagrams0[static_cast<std::size_t>(i)] = relay.DatagramsSentTo(p);
        }
        const int steps = 500;  // 10 s
        double naiveBytes = 0.0;
        for (int k = 0; k < steps; ++k) {
            stepAll();
            // Measuring every field of 3,300 objects for 16 viewers is costly, so it is done once
            // in 50 steps and each result stands for those 50: ten samples cover the 500 steps.
            if (k % 50 == 0) {
                const auto all = peers[0]->Service<Session>()->Objects();
                double sum = 0.0;
                for (auto& p : peers) sum += NaiveBytesPerStep(*p->Service<Session>(), all);
                naiveBytes += sum / kPeers * 50.0;
            }
        }
        const double seconds = steps / 50.0;
        double deltaBytes = 0.0;
        for (int i = 0; i < kPeers; ++i) {
            const PlayerId p =
                peers[static_cast<std::size_t>(i)]->Service<Session>()->LocalPlayer();
            deltaBytes +=
                static_cast<double>(relay.BytesSentTo(p) - bytes0[static_cast<std::size_t>(i)]) +
                kUdpIpHeader * static_cast<double>(relay.DatagramsSentTo(p) -
                                                   datagrams0[static_cast<std::size_t>(i)]);
        }
        deltaBytes /= kPeers;
        state.counters["objects"] = static_cast<double>(relay.objectCount());
        // Bytes per client over the run become kbit/s: 80,000 bytes in ten seconds is 80000 * 8 /
        // 1000 / 10 = 64.
        state.counters["delta_kbit_per_client"] = deltaBytes * 8.0 / 1000.0 / seconds;
        state.counters["naive_kbit_per_client"] = naiveBytes * 8.0 / 1000.0 / seconds;
        state.counters["target_kbit"] = 64.0;
        std::size_t seen = 0;
        // Reads 3,300 when every peer still holds every object; a lower figure means the bandwidth
        // was measured with objects missing.
        for (auto& p : peers) seen += p->Service<Session>()->Objects().size();
        state.counters["objects_seen_per_peer"] = static_cast<double>(seen) / kPeers;
    }
}
BENCHMARK(BM_SixteenPeers)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
