// A full battle on one core: 16 bot pilots, each in a runtime of its own on the loopback hub,
// and 300 monsters owned by the first peer (the master, which also hosts the relay). Prints
// the time of the master's 50 Hz step (one frame of one fixed step) as a median and a 99th
// percentile, and the same for all 16 peers together.
//
//   bench_battle [--ships N] [--monsters N] [--seconds S]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "net/SessionLauncher.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kStep = 0.02;

struct Peer {
    std::unique_ptr<orv::Runtime> runtime;
    std::unique_ptr<orv::BotPilot> bot;
};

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

}  // namespace

int main(int argc, char** argv) {
    int ships = 16, monsters = 300;
    double seconds = 20.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--ships"))
            ships = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--monsters"))
            monsters = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: bench_battle [--ships N] [--monsters N] [--seconds S]\n");
            return 2;
        }
    }
    if (ships < 1 || ships > 16 || monsters < 0 || seconds <= 0) {
        std::fprintf(stderr, "bench_battle: 1 to 16 ships, monsters >= 0, seconds > 0\n");
        return 2;
    }

    auto hub = std::make_shared<orv::net::LoopbackHub>(7);
    std::vector<Peer> peers;
    for (int i = 0; i < ships; ++i) {
        orv::RuntimeOptions o;
        o.name = "peer" + std::to_string(i);
        o.seed = 100 + static_cast<std::uint64_t>(i);
        o.settings.Set("FixedStepHz", "50");
        o.logToStderr = false;
        Peer p;
        p.runtime = std::make_unique<orv::Runtime>(std::move(o));
        orv::Runtime& rt = *p.runtime;
        orv::RegisterContent(rt);
        rt.SetService(std::make_unique<orv::SessionNetwork>(orv::SessionNetwork{hub}));
        rt.settings().Set("SessionMode", i == 0 ? "host" : "join");
        rt.settings().Set("SessionAddress", "127.0.0.1");
        rt.profile().SetString("PlayerName", "Bot" + std::to_string(i));
        rt.profile().SetFloat("choosechar", static_cast<float>(i % 3));
        rt.profile().SetFloat("SLVL", i % 4 == 0 ? 20.0f : 1.0f);
        rt.profile().SetFloat("RELODINGLVL", 95);
        rt.profile().SetFloat("MAXHPLVL", 20);  // they should live through the measurement
        p.bot = std::make_unique<orv::BotPilot>(rt);
        rt.SetInputSource(p.bot.get());
        peers.push_back(std::move(p));
    }
    auto frameAll = [&] {
        for (Peer& p : peers) p.runtime->Tick(kStep);
    };
    // Peers enter one after another, as players do.
    for (Peer& p : peers) {
        p.runtime->LoadSceneNow(2);
        for (int k = 0; k < 500 && !HasShip(*p.runtime); ++k) frameAll();
        if (!HasShip(*p.runtime)) {
            std::fprintf(stderr, "bench_battle: %s did not get its ship\n",
                         p.runtime->name().c_str());
            return 1;
        }
    }
    // The master adds monsters until there are `monsters`, spread over the battle space.
    orv::Runtime& master = *peers.front().runtime;
    orv::Session* session = master.Service<orv::Session>();
    orv::Random layout(99);
    const int levels = 4;  // levels 1 to 25
    int have = static_cast<int>(master.scene().FindObjectsOfType<orv::Monster>().size());
    for (int i = have; i < monsters; ++i) {
        const int level = layout.Range(0, levels);
        const auto name =
            (i % 2 ? orv::Templates::kStoneMonster : orv::Templates::kSpaceshipMonster)[level];
        const orv::Vec3 at(layout.Range(-450.0f, 450.0f), layout.Range(-300.0f, 300.0f),
                           layout.Range(-450.0f, 450.0f));
        if (!session->Spawn(name, at)) {
            std::fprintf(stderr, "bench_battle: the master could not spawn %s\n",
                         std::string(name).c_str());
            return 1;
        }
    }
    for (int k = 0; k < 150; ++k) frameAll();  // settle: every peer has every monster

    const int frames = static_cast<int>(seconds / kStep);
    std::vector<double> masterMs, allMs;
    masterMs.reserve(frames);
    allMs.reserve(frames);
    std::size_t bolts = 0, following = 0;
    for (int f = 0; f < frames; ++f) {
        const auto start = Clock::now();
        peers.front().runtime->Tick(kStep);
        const auto afterMaster = Clock::now();
        for (std::size_t i = 1; i < peers.size(); ++i) peers[i].runtime->Tick(kStep);
        const auto end = Clock::now();
        masterMs.push_back(std::chrono::duration<double, std::milli>(afterMaster - start).count());
        allMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        bolts = std::max(bolts, master.scene().FindObjectsOfType<orv::Laser>().size());
    }
    const auto live = master.scene().FindObjectsOfType<orv::Monster>();
    for (auto* m : live) following += m->isFollowing ? 1 : 0;
    int shipsLeft = 0;
    for (auto* s : master.scene().FindObjectsOfType<orv::SpaceshipController>())
        shipsLeft += s->health > 0.0f ? 1 : 0;

    std::printf(
        "battle: %d ships, %d monsters at start, %zu at the end (%zu pursuing), "
        "%d ships alive, up to %zu bolts; %d steps of 20 ms\n",
        ships, monsters, live.size(), following, shipsLeft, bolts, frames);
    std::printf("master step (monsters' authority and the relay): median %.3f ms, p99 %.3f ms\n",
                Percentile(masterMs, 0.5), Percentile(masterMs, 0.99));
    std::printf("all %d peers, one core:                          median %.3f ms, p99 %.3f ms\n",
                ships, Percentile(allMs, 0.5), Percentile(allMs, 0.99));
    return 0;
}
