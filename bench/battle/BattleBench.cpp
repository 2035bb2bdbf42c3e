// The yardstick battle: 16 bot pilots (up to 64 with --ships), each in a runtime of its own, around
// the dedicated relay that orvane-server runs (the game's spawn rules included), on the loopback
// hub or over ENet on loopback. The first pilot to join is the master and owns 300 monsters spread
// over the battle space. Every pilot holds fire, so each ship fires at its reload (the fastest
// reload level), turns after its targets and fires its special weapons; bolts and missiles
// are spawned and removed all the time.
//
// Prints, for one run: each client's step (one 20 ms frame of its runtime) p50 / p99 / max,
// the median and the worst client; the relay's step (receive and send) p50 / p99 / max;
// downstream and upstream kbit/s per client on the wire: with --enet what each client's socket
// moved (ENet's framing, acks and pings, IP and UDP headers), on the loopback hub the datagrams
// with the transport's wire cost (what the relay's link budget counts), and the two side by side;
// the naive full-state figure of the same battle (every field of every object every step to every
// client); and whether any client was disconnected. Then where the downstream goes (headers, each
// kind of message by the kind of object it spawns, resends, the state block by object kind) and how
// stale what a client holds is for what its pilot looks at: objects near its ship, other ships, its
// target (see StateAge).
//
//   bench_battle [--ships N] [--monsters N] [--seconds S] [--enet] [--quiet]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DownstreamTally.hpp"
#include "StateAge.hpp"
#include "content/Content.hpp"
#include "content/battle/TemplateNames.hpp"
#include "content/bots/BotPilot.hpp"
#include "core/Log.hpp"
#include "core/Random.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "game/monsters/Monster.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/weapons/Laser.hpp"
#include "game/weapons/MilitaryMissile.hpp"
#include "net/EnetNetwork.hpp"
#include "net/LoopbackHub.hpp"
#include "net/NetworkObject.hpp"
#include "net/Relay.hpp"
#include "net/Session.hpp"
#include "net/SessionLauncher.hpp"
#include "net/Wire.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kStep = 0.02;
constexpr double kUdpIpHeader = 28.0;

/// What crossed one client's transport: our datagrams, and what its socket moved.
struct Traffic {
    std::uint64_t bytesIn = 0, datagramsIn = 0, bytesOut = 0, datagramsOut = 0;
    orv::net::WireCost cost = orv::net::kEnetWireCost;
    std::optional<orv::net::WireCount> socket;       ///< ENet only, read at the snapshot
    bench::DownstreamTally* tally = nullptr;         ///< takes every datagram apart
    const bool* counting = nullptr;                  ///< whether the tally counts them now
    const orv::net::Transport* transport = nullptr;  ///< the session's, while it lives
    void Snapshot() {
        if (transport) socket = transport->wireCount();
    }
    /// Downstream and upstream bytes on the wire over `seconds`, from `before`: what the
    /// socket moved when there is one, else the datagrams with the transport's cost model.
    double WireIn(const Traffic& before, double seconds) const {
        if (socket && before.socket)
            return double(socket->bytesReceived - before.socket->bytesReceived);
        return ModelIn(before, seconds);
    }
    double WireOut(const Traffic& before, double seconds) const {
        if (socket && before.socket) return double(socket->bytesSent - before.socket->bytesSent);
        return double(bytesOut - before.bytesOut) +
               cost.datagramBytes * double(datagramsOut - before.datagramsOut) +
               cost.controlBytesPerSecond * seconds;
    }
    /// The same downstream as the relay's budget counts it.
    double ModelIn(const Traffic& before, double seconds) const {
        return double(bytesIn - before.bytesIn) +
               cost.datagramBytes * double(datagramsIn - before.datagramsIn) +
               cost.controlBytesPerSecond * seconds;
    }
};

class CountingTransport final : public orv::net::Transport {
public:
    CountingTransport(std::unique_ptr<orv::net::Transport> inner, Traffic& traffic)
        : inner_(std::move(inner)), traffic_(traffic) {}
    ~CountingTransport() override {
        // The socket's last figures stay with the traffic once the session is gone.
        traffic_.Snapshot();
        traffic_.transport = nullptr;
    }
    bool Poll(double now, orv::net::TransportEvent& out) override {
        if (!inner_->Poll(now, out)) return false;
        if (out.type == orv::net::TransportEvent::Type::Received) {
            traffic_.bytesIn += out.data.size();
            ++traffic_.datagramsIn;
            if (traffic_.tally) traffic_.tally->Datagram(out.data, *traffic_.counting);
        }
        return true;
    }
    void Send(orv::net::PeerHandle peer, std::span<const std::uint8_t> datagram) override {
        traffic_.bytesOut += datagram.size();
        ++traffic_.datagramsOut;
        inner_->Send(peer, datagram);
    }
    void Disconnect(orv::net::PeerHandle peer) override { inner_->Disconnect(peer); }
    void Drop(orv::net::PeerHandle peer) override { inner_->Drop(peer); }
    void Flush() override { inner_->Flush(); }
    orv::net::WireCost wireCost() const override { return inner_->wireCost(); }
    std::optional<orv::net::WireCount> wireCount() const override { return inner_->wireCount(); }

private:
    std::unique_ptr<orv::net::Transport> inner_;
    Traffic& traffic_;
};

/// One client's network: the shared one, with its traffic counted.
class CountingNetwork final : public orv::net::Network {
public:
    CountingNetwork(std::shared_ptr<orv::net::Network> inner, Traffic& traffic)
        : inner_(std::move(inner)), traffic_(traffic) {}
    std::unique_ptr<orv::net::Transport> Listen(std::uint16_t port, int maxPeers,
                                                std::string& error) override {
        return inner_->Listen(port, maxPeers, error);
    }
    std::unique_ptr<orv::net::Transport> Connect(const std::string& address, std::uint16_t port,
                                                 std::string& error) override {
        auto t = inner_->Connect(address, port, error);
        if (!t) return nullptr;
        traffic_.cost = t->wireCost();
        auto counted = std::make_unique<CountingTransport>(std::move(t), traffic_);
        traffic_.transport = counted.get();
        return counted;
    }

private:
    std::shared_ptr<orv::net::Network> inner_;
    Traffic& traffic_;
};

/// The bot's flying with the fire key held: the ship fires whenever its reload allows.
class FiringPilot final : public orv::InputSource {
public:
    explicit FiringPilot(orv::Runtime& rt) : bot_(rt) {}
    void Poll(orv::Input& input, double now) override {
        bot_.Poll(input, now);
        input.SetKey(orv::Key::F, true);
    }
    orv::GameObject* target() const { return bot_.target(); }

private:
    orv::BotPilot bot_;
};

struct Peer {
    std::unique_ptr<orv::Runtime> runtime;
    std::unique_ptr<FiringPilot> pilot;
    Traffic traffic;
    bench::DownstreamTally tally;
    std::vector<double> stepMs;
};

orv::Session* SessionOf(orv::Runtime& rt) {
    return rt.Service<orv::Session>();
}

bool HasShip(orv::Runtime& rt) {
    for (auto* s : rt.scene().FindObjectsOfType<orv::SpaceshipController>())
        if (s->HasInputAuthority() && s->MaxHealth != 0.0f) return true;
    return false;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

/// Bytes of one step's full-state snapshot for `viewer`: every field of every object it does
/// not own, in datagrams of at most kMaxDatagramBytes with their headers.
double NaiveBytesPerStep(orv::PlayerId viewer, const std::vector<orv::NetworkObject*>& all) {
    std::size_t bits = 32 + 1;
    for (orv::NetworkObject* o : all) {
        if (o->StateAuthority() == viewer) continue;
        orv::net::MeasureStream m;
        orv::NetworkId id = o->Id();
        m.Bits(1, 1);
        orv::net::SerializeId(m, id);
        m.Bits(0, orv::net::kStateEntryLengthBits);
        for (const auto* b : o->behaviours())
            for (const auto* p : b->properties()) m.Bits(1, 1), m.Bits(0, p->Format().size);
        bits += m.bitCount();
    }
    const double payload = static_cast<double>(bits) / 8.0;
    const double perDatagram = static_cast<double>(orv::net::kMaxDatagramBytes) - 10.0;
    const double datagrams = std::ceil(payload / perDatagram);
    return payload + datagrams * (10.0 + kUdpIpHeader);
}

struct Summary {
    double p50, p99, max;
};
Summary Summarise(const std::vector<double>& v) {
    return {Percentile(v, 0.5), Percentile(v, 0.99),
            v.empty() ? 0.0 : *std::max_element(v.begin(), v.end())};
}

}  // namespace

int main(int argc, char** argv) {
    int ships = 16, monsters = 300;
    double seconds = 20.0;
    bool enet = false, quiet = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--enet")) {
            enet = true;
        } else if (!std::strcmp(argv[i], "--quiet")) {
            quiet = true;
        } else if (hasValue && !std::strcmp(argv[i], "--ships")) {
            ships = std::atoi(argv[++i]);
        } else if (hasValue && !std::strcmp(argv[i], "--monsters")) {
            monsters = std::atoi(argv[++i]);
        } else if (hasValue && !std::strcmp(argv[i], "--seconds")) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: bench_battle [--ships N] [--monsters N] [--seconds S] [--enet] "
                         "[--quiet]\n");
            return 2;
        }
    }
    if (ships < 1 || ships > 64 || monsters < 0 || monsters > 2000 || !(seconds > 0)) {
        std::fprintf(stderr, "bench_battle: 1 to 64 ships, 0 to 2000 monsters, seconds > 0\n");
        return 2;
    }

    // The relay as orvane-server runs it: the game's templates and spawn rules.
    orv::RuntimeOptions gameOptions;
    gameOptions.name = "relay";
    gameOptions.logToStderr = false;
    orv::Runtime game(std::move(gameOptions));
    orv::RegisterContent(game);
    orv::net::RelayConfig config;
    config.spawnRules = orv::HostSpawnRules(game);
    config.reach = orv::net::HostReach(game);
    config.maxPlayers = std::max(16, ships);
    orv::Log relayLog;
    if (!quiet)
        relayLog.AddSink(
            std::make_shared<orv::StderrLogSink>("relay: ", false, orv::LogLevel::Console));

    std::shared_ptr<orv::net::Network> network;
    std::unique_ptr<orv::net::Transport> listener;
    std::string error;
    std::uint16_t port = 7777;
    if (enet) {
        auto n = std::make_shared<orv::net::EnetNetwork>();
        listener = n->ListenOn("127.0.0.1", 0, ships * 2 + 32, error);
        if (listener) port = orv::net::EnetNetwork::BoundPort(*listener);
        network = n;
    } else {
        auto hub = std::make_shared<orv::net::LoopbackHub>(7);
        listener = hub->Listen(port, ships * 2 + 32, error);
        network = hub;
    }
    if (!listener) {
        std::fprintf(stderr, "bench_battle: cannot listen: %s\n", error.c_str());
        return 1;
    }
    orv::net::Relay relay(std::move(listener), config, relayLog);

    std::vector<std::unique_ptr<Peer>> peers;
    bool measuring = false;
    for (int i = 0; i < ships; ++i) {
        orv::RuntimeOptions o;
        o.name = "peer" + std::to_string(i);
        o.seed = 100 + static_cast<std::uint64_t>(i);
        o.settings.Set("FixedStepHz", "50");
        o.logToStderr = false;
        auto p = std::make_unique<Peer>();
        p->traffic.tally = &p->tally;
        p->traffic.counting = &measuring;
        p->runtime = std::make_unique<orv::Runtime>(std::move(o));
        orv::Runtime& rt = *p->runtime;
        orv::RegisterContent(rt);
        rt.SetService(std::make_unique<orv::SessionNetwork>(
            orv::SessionNetwork{std::make_shared<CountingNetwork>(network, p->traffic)}));
        rt.settings().Set("SessionMode", "dedicated");
        rt.settings().Set("SessionAddress", "127.0.0.1");
        rt.settings().Set("SessionPort", std::to_string(port));
        rt.profile().SetString("PlayerName", "Bot" + std::to_string(i));
        // Serenities (bolts and the beam) and X-wings (homing missiles); no Yamato, whose
        // nuclear blast ends a crowded battle within seconds.
        rt.profile().SetFloat("choosechar", static_cast<float>(i % 2));
        rt.profile().SetFloat("SLVL", i % 4 == 0 ? 20.0f : 1.0f);
        rt.profile().SetFloat("RELODINGLVL", 95);  // the fastest reload: a bolt every 0.5 s
        rt.profile().SetFloat("MAXHPLVL", 200);    // they should live through the measurement
        rt.profile().SetFloat("ENERGYLVL", 20);    // and not run dry firing all the time
        p->pilot = std::make_unique<FiringPilot>(rt);
        rt.SetInputSource(p->pilot.get());
        peers.push_back(std::move(p));
    }

    double now = 0.0;
    std::vector<double> relayMs, receiveMs, sendMs;
    auto frameAll = [&] {
        now += kStep;
        for (auto& p : peers) {
            const auto t0 = Clock::now();
            p->runtime->Tick(kStep);
            if (measuring)
                p->stepMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        const auto s0 = Clock::now();
        relay.Receive(now);
        const auto s1 = Clock::now();
        relay.Send(now);
        if (measuring) {
            const auto s2 = Clock::now();
            relayMs.push_back(std::chrono::duration<double, std::milli>(s2 - s0).count());
            receiveMs.push_back(std::chrono::duration<double, std::milli>(s1 - s0).count());
            sendMs.push_back(std::chrono::duration<double, std::milli>(s2 - s1).count());
        }
    };
    // Pilots enter one after another, as players do.
    for (auto& p : peers) {
        p->runtime->LoadSceneNow(2);
        for (int k = 0; k < 500 && !HasShip(*p->runtime); ++k) frameAll();
        if (!HasShip(*p->runtime)) {
            std::fprintf(stderr, "bench_battle: %s did not get its ship\n",
                         p->runtime->name().c_str());
            return 1;
        }
    }
    // The master adds monsters until there are `monsters`, spread over the battle space, a few
    // a step as the spawn rules allow.
    orv::Runtime& master = *peers.front()->runtime;
    orv::Session* session = SessionOf(master);
    if (!session || !session->IsMaster()) {
        std::fprintf(stderr, "bench_battle: the first pilot is not the master\n");
        return 1;
    }
    orv::Random layout(99);
    const int levels = 4;
    for (int guard = 0; guard < 2000; ++guard) {
        const int have = static_cast<int>(master.scene().FindObjectsOfType<orv::Monster>().size());
        if (have >= monsters) break;
        for (int k = 0; k < std::min(5, monsters - have); ++k) {
            const int level = layout.Range(0, levels);
            const auto name =
                (k % 2 ? orv::Templates::kStoneMonster : orv::Templates::kSpaceshipMonster)[level];
            const orv::Vec3 at(layout.Range(-450.0f, 450.0f), layout.Range(-300.0f, 300.0f),
                               layout.Range(-450.0f, 450.0f));
            session->Spawn(name, at);
        }
        frameAll();
    }
    for (int k = 0; k < 150; ++k) frameAll();  // settle: every peer has every monster

    std::vector<Traffic> before;
    for (auto& p : peers) {
        p->traffic.Snapshot();
        before.push_back(p->traffic);
    }
    const int frames = static_cast<int>(seconds / kStep);
    measuring = true;
    double naiveBytes = 0.0;
    int naiveSamples = 0;
    std::size_t bolts = 0, missiles = 0, objects = 0;
    // What a player looks at: objects about as near as the relay counts near.
    bench::StateAge age(config.relevanceRadius);
    std::vector<orv::Runtime*> runtimes;
    for (auto& p : peers) runtimes.push_back(p->runtime.get());
    std::vector<bench::StateAge::Client> pilots(peers.size());
    const auto wall0 = Clock::now();
    for (int f = 0; f < frames; ++f) {
        frameAll();
        age.Record(runtimes, now);
        for (std::size_t i = 0; i < peers.size(); ++i)
            pilots[i] = {peers[i]->runtime.get(), peers[i]->pilot->target()};
        age.Measure(pilots, now, f % 5 == 0);
        if (f % 50 == 0) {
            const auto all = session ? session->Objects() : std::vector<orv::NetworkObject*>{};
            objects = std::max(objects, all.size());
            double sum = 0.0;
            int viewers = 0;
            for (auto& p : peers)
                if (orv::Session* s = SessionOf(*p->runtime); s && s->IsConnected()) {
                    sum += NaiveBytesPerStep(s->LocalPlayer(), all);
                    ++viewers;
                }
            if (viewers > 0) {
                naiveBytes += sum / viewers;
                ++naiveSamples;
            }
            bolts = std::max(bolts, master.scene().FindObjectsOfType<orv::Laser>().size());
            missiles =
                std::max(missiles, master.scene().FindObjectsOfType<orv::MilitaryMissile>().size());
        }
    }
    const double wallSeconds = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double simSeconds = frames * kStep;

    // A pilot whose ship died leaves by itself; a client the session dropped did not ask to.
    int connected = 0, dropped = 0, shipsLeft = 0;
    for (auto& p : peers) {
        orv::Session* s = SessionOf(*p->runtime);
        if (s && s->IsConnected())
            ++connected;
        else if (!s || !s->closedLocally())
            ++dropped;
    }
    for (auto* s : master.scene().FindObjectsOfType<orv::SpaceshipController>())
        shipsLeft += s->health > 0.0f ? 1 : 0;
    const auto live = master.scene().FindObjectsOfType<orv::Monster>();
    std::size_t following = 0;
    for (auto* m : live) following += m->isFollowing ? 1 : 0;

    std::printf(
        "battle over %s: %d ships, %d monsters asked, %zu at the end (%zu pursuing), %d "
        "ships alive; up to %zu bolts, %zu missiles, %zu objects; %d steps of 20 ms "
        "(%.1f s of wall time)\n",
        enet ? "ENet on loopback" : "the loopback hub", ships, monsters, live.size(), following,
        shipsLeft, bolts, missiles, objects, frames, wallSeconds);
    for (auto& p : peers) p->traffic.Snapshot();
    std::vector<double> p50s, p99s, maxes, down, up, modelDown;
    std::printf("%-8s %8s %8s %8s %12s %12s\n", "client", "p50 ms", "p99 ms", "max ms",
                "down kbit/s", "up kbit/s");
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const Summary s = Summarise(peers[i]->stepMs);
        const Traffic& t = peers[i]->traffic;
        const double d = t.WireIn(before[i], simSeconds) * 8.0 / 1000.0 / simSeconds;
        const double u = t.WireOut(before[i], simSeconds) * 8.0 / 1000.0 / simSeconds;
        modelDown.push_back(t.ModelIn(before[i], simSeconds) * 8.0 / 1000.0 / simSeconds);
        p50s.push_back(s.p50);
        p99s.push_back(s.p99);
        maxes.push_back(s.max);
        down.push_back(d);
        up.push_back(u);
        std::printf("%-8s %8.3f %8.3f %8.3f %12.1f %12.1f\n", peers[i]->runtime->name().c_str(),
                    s.p50, s.p99, s.max, d, u);
    }
    const auto worst = [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    };
    std::printf("client step, median client: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
                Percentile(p50s, 0.5), Percentile(p99s, 0.5), Percentile(maxes, 0.5));
    std::printf("client step, worst client:  p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", worst(p50s),
                worst(p99s), worst(maxes));
    const Summary r = Summarise(relayMs);
    const Summary rr = Summarise(receiveMs), rs = Summarise(sendMs);
    std::printf(
        "relay step (receive + send): p50 %.3f ms, p99 %.3f ms, max %.3f ms (receive p50 %.3f / "
        "p99 %.3f, send p50 %.3f / p99 %.3f)\n",
        r.p50, r.p99, r.max, rr.p50, rr.p99, rs.p50, rs.p99);
    const double naiveKbit = naiveSamples ? naiveBytes / naiveSamples * 50.0 * 8.0 / 1000.0 : 0.0;
    std::printf(
        "downstream per client: median %.1f kbit/s, worst %.1f kbit/s; naive full state "
        "%.1f kbit/s (median is 1/%.0f of it)\n",
        Percentile(down, 0.5), worst(down), naiveKbit,
        Percentile(down, 0.5) > 0 ? naiveKbit / Percentile(down, 0.5) : 0.0);
    std::printf("upstream per client: median %.1f kbit/s, worst %.1f kbit/s\n", Percentile(up, 0.5),
                worst(up));
    std::printf(
        "downstream counted %s: median %.1f kbit/s; as the relay's budget counts it (datagrams, "
        "%.0f bytes of framing each, %.0f bytes/s of acks and pings): median %.1f kbit/s "
        "(%+.1f %%)\n",
        enet ? "by each client's socket" : "with the wire model", Percentile(down, 0.5),
        peers.front()->traffic.cost.datagramBytes,
        peers.front()->traffic.cost.controlBytesPerSecond, Percentile(modelDown, 0.5),
        Percentile(down, 0.5) > 0
            ? 100.0 * (Percentile(modelDown, 0.5) - Percentile(down, 0.5)) / Percentile(down, 0.5)
            : 0.0);
    bench::DownstreamBits downstream;
    for (auto& p : peers) downstream += p->tally.bits();
    bench::PrintDownstream(downstream, ships, simSeconds);
    age.Print();
    const orv::net::RelayStats stats = relay.stats();
    std::printf(
        "disconnected clients: %d (relay kicked %llu); %d left after their ship died; "
        "relay: %s\n",
        dropped, static_cast<unsigned long long>(stats.kicked), ships - connected - dropped,
        orv::net::FormatRelayStats(stats).c_str());
    return dropped == 0 ? 0 : 1;
}
