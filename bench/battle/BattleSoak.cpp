// A long battle, fast-forwarded: a dedicated relay on the loopback hub and bot pilots, each in a
// runtime of its own, fighting each other and the monsters of the session's master for a given
// number of simulated minutes. A pilot whose ship dies (shot down, or out of energy) goes back
// in, the master's role passes on when its pilot leaves, and whoever is master tops the
// monsters up, so the fight never ends. After every simulated minute it prints the process's
// resident memory and heap in use, the live objects of two peers, and the step time of one
// client over that minute. The figure to watch is the growth after the first minute.
//
//   bench_battle_soak [--ships N] [--monsters N] [--minutes M] [--console PEER]
//
// With --console, that peer's console (the default log level) goes to stderr, to see what a
// client writes in a long fight.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/Content.hpp"
#include "content/battle/TemplateNames.hpp"
#include "content/bots/BotPilot.hpp"
#include "core/Random.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "game/monsters/Monster.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/weapons/Laser.hpp"
#include "net/LoopbackHub.hpp"
#include "net/Relay.hpp"
#include "net/Session.hpp"
#include "net/SessionLauncher.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kStep = 0.02;
constexpr int kBattleScene = 2;
/// Monsters the master adds in one frame while topping up, so its spawns stay within the
/// relay's message rate.
constexpr int kMonstersPerFrame = 1;

struct Peer {
    std::unique_ptr<orv::Runtime> runtime;
    std::unique_ptr<orv::BotPilot> bot;
    int rejoins = 0;
};

bool HasShip(orv::Runtime& rt) {
    if (rt.scene().buildIndex() != kBattleScene) return false;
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

double ResidentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double HeapMegabytes() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / 1048576.0;
}

std::unique_ptr<orv::Runtime> MakeRuntime(int i, const std::shared_ptr<orv::net::LoopbackHub>& hub,
                                          bool console) {
    orv::RuntimeOptions o;
    o.name = "peer" + std::to_string(i);
    o.seed = 300 + static_cast<std::uint64_t>(i);
    o.settings.Set("FixedStepHz", "50");
    o.logToStderr = console;
    auto rt = std::make_unique<orv::Runtime>(std::move(o));
    orv::RegisterContent(*rt);
    rt->SetService(std::make_unique<orv::SessionNetwork>(orv::SessionNetwork{hub}));
    rt->settings().Set("SessionMode", "dedicated");
    rt->settings().Set("SessionAddress", "127.0.0.1");
    rt->profile().SetString("PlayerName", "Bot" + std::to_string(i));
    rt->profile().SetFloat("choosechar", static_cast<float>(i % 3));
    rt->profile().SetFloat("SLVL", i % 4 == 0 ? 20.0f : 1.0f);
    rt->profile().SetFloat("RELODINGLVL", 95);
    rt->profile().SetFloat("MAXHPLVL", 20);
    return rt;
}

}  // namespace

int main(int argc, char** argv) {
    int ships = 6, monsters = 40, consolePeer = -1;
    double minutes = 60.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--ships"))
            ships = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--monsters"))
            monsters = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--minutes"))
            minutes = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--console"))
            consolePeer = std::atoi(argv[i + 1]);
        else {
            std::fprintf(stderr,
                         "usage: bench_battle_soak [--ships N] [--monsters N] [--minutes M] "
                         "[--console PEER]\n");
            return 2;
        }
    }
    if (ships < 2 || ships > 16 || monsters < 0 || !(minutes > 0)) {
        std::fprintf(stderr, "bench_battle_soak: 2 to 16 ships, monsters >= 0, minutes > 0\n");
        return 2;
    }

    auto hub = std::make_shared<orv::net::LoopbackHub>(11);
    orv::Log relayLog;
    orv::RuntimeOptions ro;
    ro.name = "relay";
    ro.logToStderr = false;
    orv::Runtime rules(std::move(ro));
    orv::RegisterContent(rules);
    orv::net::RelayConfig config;
    config.spawnRules = orv::HostSpawnRules(rules);
    std::string error;
    auto listening = hub->Listen(7777, 64, error);
    if (!listening) {
        std::fprintf(stderr, "bench_battle_soak: %s\n", error.c_str());
        return 1;
    }
    orv::net::Relay relay(std::move(listening), config, relayLog);
    double relayClock = 0;
    std::vector<Peer> peers;
    for (int i = 0; i < ships; ++i) {
        Peer p;
        p.runtime = MakeRuntime(i, hub, i == consolePeer);
        p.bot = std::make_unique<orv::BotPilot>(*p.runtime);
        p.runtime->SetInputSource(p.bot.get());
        peers.push_back(std::move(p));
    }
    auto frameAll = [&] {
        relayClock += kStep;
        relay.Receive(relayClock);
        for (Peer& p : peers) p.runtime->Tick(kStep);
        relay.Receive(relayClock);
        relay.Send(relayClock);
    };
    for (Peer& p : peers) {
        p.runtime->LoadSceneNow(kBattleScene);
        for (int k = 0; k < 500 && !HasShip(*p.runtime); ++k) frameAll();
        if (!HasShip(*p.runtime)) {
            std::fprintf(stderr, "bench_battle_soak: %s did not get its ship\n",
                         p.runtime->name().c_str());
            return 1;
        }
    }

    orv::Runtime& watched = *peers.front().runtime;
    orv::Runtime& client = *peers.back().runtime;
    orv::Random layout(77);
    auto topUpMonsters = [&] {
        orv::Session* session = nullptr;
        orv::Runtime* master = nullptr;
        for (Peer& p : peers) {
            orv::Session* s = p.runtime->Service<orv::Session>();
            if (p.runtime->scene().buildIndex() == kBattleScene && s && s->IsMaster()) {
                session = s;
                master = p.runtime.get();
                break;
            }
        }
        if (!session) return;
        const int have = static_cast<int>(master->scene().FindObjectsOfType<orv::Monster>().size());
        for (int i = have; i < monsters && i < have + kMonstersPerFrame; ++i) {
            const int level = layout.Range(0, 3);  // levels 1 to 10
            const auto name =
                (i % 2 ? orv::Templates::kStoneMonster : orv::Templates::kSpaceshipMonster)[level];
            // Near the middle, where the pilots fight, so the monsters join in.
            const orv::Vec3 at(layout.Range(-150.0f, 150.0f), layout.Range(-80.0f, 80.0f),
                               layout.Range(-150.0f, 150.0f));
            session->Spawn(name, at);
        }
    };

    std::printf("soak: %d ships, %d monsters, %.0f simulated minutes\n", ships, monsters, minutes);
    std::printf("%6s %9s %9s %8s %8s %6s %9s %9s %9s %7s\n", "minute", "rss MB", "heap MB",
                "peer 0", "peer N", "bolts", "cli p50", "cli p99", "cli max", "rejoins");
    const int framesPerMinute = static_cast<int>(60.0 / kStep);
    const int totalMinutes = static_cast<int>(minutes + 0.5);
    double firstRss = 0, firstHeap = 0, lastRss = 0, lastHeap = 0;
    std::vector<double> clientMs;
    for (int minute = 1; minute <= totalMinutes; ++minute) {
        clientMs.clear();
        std::size_t bolts = 0;
        for (int f = 0; f < framesPerMinute; ++f) {
            topUpMonsters();
            relayClock += kStep;
            relay.Receive(relayClock);
            for (std::size_t i = 0; i < peers.size(); ++i) {
                orv::Runtime& rt = *peers[i].runtime;
                const auto start = Clock::now();
                rt.Tick(kStep);
                const double ms =
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (&rt == &client) clientMs.push_back(ms);
            }
            relay.Receive(relayClock);
            relay.Send(relayClock);
            // A pilot whose ship is gone (shot down, or sent to the hangar) flies again.
            if (f % 50 == 0) {
                for (std::size_t i = 0; i < peers.size(); ++i) {
                    Peer& p = peers[i];
                    if (p.runtime->scene().buildIndex() != kBattleScene) {
                        p.runtime->LoadSceneNow(kBattleScene);
                        ++p.rejoins;
                    }
                }
            }
        }
        bolts = client.scene().FindObjectsOfType<orv::Laser>().size();
        int rejoins = 0;
        for (const Peer& p : peers) rejoins += p.rejoins;
        const double rss = ResidentMegabytes(), heap = HeapMegabytes();
        if (minute == 1) {
            firstRss = rss;
            firstHeap = heap;
        }
        lastRss = rss;
        lastHeap = heap;
        std::printf("%6d %9.1f %9.1f %8zu %8zu %6zu %9.3f %9.3f %9.3f %7d\n", minute, rss, heap,
                    watched.scene().objectCount(), client.scene().objectCount(), bolts,
                    Percentile(clientMs, 0.5), Percentile(clientMs, 0.99),
                    Percentile(clientMs, 1.0), rejoins);
        std::fflush(stdout);
    }
    // What the watched peer holds at the end, most numerous first: what grows shows here.
    std::map<std::string, int> census;
    for (orv::GameObject* o : watched.scene().objects())
        if (!o->transform().parent())
            ++census[o->templateName().empty() ? o->name() : o->templateName()];
    std::vector<std::pair<int, std::string>> kinds;
    for (auto& [name, n] : census) kinds.emplace_back(n, name);
    std::sort(kinds.rbegin(), kinds.rend());
    std::printf("peer 0 holds:");
    for (std::size_t i = 0; i < kinds.size() && i < 8; ++i)
        std::printf(" %s %d", kinds[i].second.c_str(), kinds[i].first);
    std::printf("\n");
    std::printf("growth after the first minute: rss %+.1f MB, heap %+.1f MB\n", lastRss - firstRss,
                lastHeap - firstHeap);
    return 0;
}
