// A headless peer for the three-process test: joins a relay over ENet, spawns a probe named
// after itself, calls a remote call on it, and waits to see the other peer's probe and call.
// With --until-closed it then stays until the session ends and prints why.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "content/battle/TemplateNames.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/Beacon.hpp"
#include "net/EnetNetwork.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

int main(int argc, char** argv) {
    int port = 0;
    std::string name = "A", expect = "B";
    bool untilClosed = false;
    double seconds = 15.0;
    for (int i = 1; i + 1 < argc || (i < argc && std::strcmp(argv[i], "--until-closed") == 0);
         ++i) {
        std::string a = argv[i];
        if (a == "--until-closed")
            untilClosed = true;
        else if (a == "--port")
            port = std::atoi(argv[++i]);
        else if (a == "--name")
            name = argv[++i];
        else if (a == "--expect")
            expect = argv[++i];
        else if (a == "--seconds")
            seconds = std::atof(argv[++i]);
    }
    orv::RuntimeOptions ro;
    ro.name = name;
    orv::Runtime runtime(std::move(ro));
    // The game's own beacon template: the dedicated server has its rule.
    const std::string beacon(orv::Templates::kBeacon);
    runtime.templates().Register(beacon, orv::net::BuildBeacon);
    runtime.templates().RegisterScene(0, "Battle", [](orv::Scene&) {});
    runtime.LoadSceneNow(0);
    auto network = std::make_shared<orv::net::EnetNetwork>();
    orv::Session& session = runtime.SetService(std::make_unique<orv::Session>(runtime, network));
    session.SetJoinIdentity(name, "");
    session.StartJoin("127.0.0.1", static_cast<std::uint16_t>(port));

    bool spawned = false, saw = false;
    const auto start = std::chrono::steady_clock::now();
    auto next = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
        runtime.Tick(0.02);
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
        if (session.state() == orv::ConnectionState::Closed) {
            std::printf("CLOSED %s\n", session.closeReason().c_str());
            std::fflush(stdout);
            return untilClosed && saw ? 0 : 1;
        }
        if (!session.IsConnected()) continue;
        if (!spawned) {
            orv::NetworkObject* o =
                session.Spawn(beacon, {1, 2, 3}, orv::QuatIdentity(), session.LocalPlayer());
            if (!o) return 3;
            o->gameObject().GetComponent<orv::net::Beacon>()->owner = name;
            spawned = true;
        }
        for (orv::NetworkObject* o : session.Objects()) {
            auto* b = o->gameObject().GetComponent<orv::net::Beacon>();
            if (o->HasInputAuthority()) {
                // Keep greeting until the other peer is seen: a late joiner hears a later call.
                if (!saw && runtime.time().frameCount % 10 == 0) b->RPC_Hello("hello from " + name);
                continue;
            }
            if (!saw && b->owner.get() == expect && b->heard == "hello from " + expect) {
                saw = true;
                std::printf("SAW %s\n", expect.c_str());
                std::fflush(stdout);
                if (!untilClosed) {
                    // Let the last datagrams go before leaving.
                    for (int i = 0; i < 25; ++i) {
                        runtime.Tick(0.02);
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    }
                    session.Shutdown("done");
                    return 0;
                }
            }
        }
    }
    std::printf("TIMEOUT\n");
    return 2;
}
