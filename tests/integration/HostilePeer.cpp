// A peer that attacks a relay over ENet, one attack per run, for the hostile-peer suite:
//   orvane_hostile_peer --port P --attack NAME [--victim PILOT] [--token-file PATH]
// Attacks: bolts (a lying bolt on the victim, again and again), ships (a flood of ship copies),
// connects (connects that never complete, then a real join), silent (links that never say
// hello), junk (a flood of junk datagrams), ghosts (despawns and calls for ids never spawned and
// spawns of unknown templates, until cut off), nuke (nuclear blasts on the victim), missile
// (missiles of a million damage in the victim's name, on the victim, far from its own ship),
// beam (beams on the victim), coins (coins and monsters from a peer that is not the master),
// flood (400 refused spawns a second). Lies about who it is: bigship (its ship claims
// laserDamage 1e6, and its bolts carry it), nameship (its ship claims the victim's pilot name),
// shipstate (an honest ship that then claims 1e6 and the victim's name, and fires as the
// victim), chatas (chat lines as the victim), names (joins under copies of the victim's name by
// case, width and invisible characters), resume (the victim's resume token, read from its
// data directory, while the victim plays). It prints what happened to it: JOINED,
// DISCONNECTED <why>, REFUSED <why>, WELCOMED, SENT <n>, DONE.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "content/Content.hpp"
#include "content/battle/TemplateNames.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "game/chat/SendMsgToAllPlayer.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/weapons/Laser.hpp"
#include "game/weapons/MilitaryMissile.hpp"
#include "net/Connection.hpp"
#include "net/EnetNetwork.hpp"
#include "net/NetworkObject.hpp"
#include "net/ResumeFile.hpp"
#include "net/Session.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace orv;

// The attacker's pilot name: one of its own per attack, since a pilot that dropped without a
// goodbye keeps its name while the relay holds its ship for a return.
std::string gPilot = "Mallory";

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

/// A real game peer in the battle scene, joined to the dedicated relay: it has a ship of its
/// own, so its lies pass every rule but the claims.
struct GamePeer {
    Runtime runtime;
    explicit GamePeer(int port, const std::function<void(ProfileStore&)>& profile = nullptr)
        : runtime(Options()) {
        RegisterContent(runtime);
        runtime.profile().SetString("PlayerName", gPilot);
        if (profile) profile(runtime.profile());
        runtime.settings().Set("SessionMode", "dedicated");
        runtime.settings().Set("SessionAddress", "127.0.0.1");
        runtime.settings().Set("SessionPort", std::to_string(port));
        runtime.settings().Set("BackendBaseUrl", "http://127.0.0.1:9");
        runtime.LoadSceneNow(2);
    }
    static RuntimeOptions Options() {
        RuntimeOptions o;
        o.name = "hostile";
        o.logToStderr = false;
        return o;
    }
    Session* session() { return runtime.Service<Session>(); }
    void Frame() {
        runtime.Tick(runtime.time().fixedDeltaTime);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    /// Runs frames until the session is in the battle.
    bool WaitForSession(double seconds) {
        for (int i = 0; i < seconds * 50; ++i) {
            if (session() && session()->IsConnected()) return true;
            Frame();
        }
        return false;
    }
    bool WaitForShip(double seconds) {
        for (int i = 0; i < seconds * 50; ++i) {
            Frame();
            if (Own()) return true;
        }
        return false;
    }
    SpaceshipController* Own() {
        Session* s = session();
        if (!s || !s->IsConnected()) return nullptr;
        for (NetworkObject* o : s->Objects())
            if (o->HasInputAuthority())
                if (auto* ship = o->gameObject().GetComponent<SpaceshipController>()) return ship;
        return nullptr;
    }
    SpaceshipController* Ship(const std::string& pilot) {
        Session* s = session();
        if (!s) return nullptr;
        for (NetworkObject* o : s->Objects())
            if (auto* ship = o->gameObject().GetComponent<SpaceshipController>())
                if (ship->GetPlayerName() == pilot) return ship;
        return nullptr;
    }
    /// Runs frames until the relay cuts this peer off; false when it never does.
    bool UntilDisconnected(double seconds, const std::function<void()>& each) {
        for (int i = 0; i < seconds * 50; ++i) {
            Session* s = session();
            if (!s || s->state() == ConnectionState::Closed) {
                Say("DISCONNECTED " + (s ? s->closeReason() : std::string("no session")));
                return true;
            }
            if (s->IsConnected()) each();
            Frame();
        }
        return false;
    }
};

int Bolts(int port, const std::string& victim) {
    GamePeer peer(port);
    if (!peer.WaitForShip(10)) return 3;
    Say("JOINED");
    for (int i = 0; i < 100 && !peer.Ship(victim); ++i) peer.Frame();
    SpaceshipController* target = peer.Ship(victim);
    if (!target) return 4;
    int sent = 0;
    const bool cut = peer.UntilDisconnected(20, [&] {
        Session& s = *peer.session();
        SpaceshipController* t = peer.Ship(victim);
        const Vec3 at = t ? t->transform().position() : Vec3(0.0f);
        // In the sender's own namespace, with its own input authority, the template's layout:
        // only what it claims is false.
        NetworkObject* bolt =
            s.Spawn(Templates::kLaserBolt[0], at, QuatIdentity(), s.LocalPlayer());
        if (!bolt) return;
        bolt->gameObject().GetComponent<Laser>()->SetDamage(1e6f, victim == "Ann" ? "Bo" : "Ann");
        ++sent;
    });
    Say("SENT " + std::to_string(sent));
    return cut ? 0 : 5;
}

/// Spawns `tmpl` on the victim (or, `nearSelf`, beside its own ship) every frame until the
/// relay cuts it off; `dress` sets what the spawn claims.
int Lies(int port, const std::string& victim, std::string_view tmpl, bool nearSelf,
         const std::function<void(NetworkObject&)>& dress) {
    GamePeer peer(port);
    if (!peer.WaitForShip(10)) return 3;
    Say("JOINED");
    for (int i = 0; i < 100 && !peer.Ship(victim); ++i) peer.Frame();
    if (!peer.Ship(victim)) return 4;
    // Its own ship goes far from the victim first: what it spawns there no race explains.
    if (SpaceshipController* own = peer.Own())
        own->transform().SetPosition(peer.Ship(victim)->transform().position() + Vec3(3000, 0, 0));
    for (int i = 0; i < 50; ++i) peer.Frame();
    int sent = 0;
    const bool cut = peer.UntilDisconnected(20, [&] {
        Session& s = *peer.session();
        SpaceshipController* t = peer.Ship(victim);
        SpaceshipController* own = peer.Own();
        const Vec3 at = nearSelf && own ? own->transform().position() + Vec3(0, 0, 5)
                        : t             ? t->transform().position()
                                        : Vec3(0.0f);
        NetworkObject* o = s.Spawn(tmpl, at, QuatIdentity(), s.LocalPlayer());
        if (!o) return;
        if (dress) dress(*o);
        ++sent;
    });
    Say("SENT " + std::to_string(sent));
    return cut ? 0 : 5;
}

int Flood(int port) {
    GamePeer peer(port);
    if (!peer.WaitForShip(10)) return 3;
    Say("JOINED");
    // Eight ship copies a frame, 400 a second, every one over the one-ship rule.
    int sent = 0;
    const bool cut = peer.UntilDisconnected(20, [&] {
        Session& s = *peer.session();
        for (int k = 0; k < 8; ++k)
            if (s.Spawn(Templates::kPlayerShip, {0, 0, 0}, QuatIdentity(), s.LocalPlayer())) ++sent;
    });
    Say("SENT " + std::to_string(sent));
    return cut ? 0 : 5;
}

int Ships(int port) {
    GamePeer peer(port);
    if (!peer.WaitForShip(10)) return 3;
    Say("JOINED");
    // 450 copies a second for half a second: under the message rate, far over the one-ship
    // rule. Each copy is a whole ship here too, so a longer flood mostly costs this process.
    int sent = 0;
    for (int frame = 0; frame < 25; ++frame) {
        Session* s = peer.session();
        if (!s || !s->IsConnected()) break;
        for (int k = 0; k < 9; ++k)
            if (s->Spawn(Templates::kPlayerShip, {0, 0, 0}, QuatIdentity(), s->LocalPlayer()))
                ++sent;
        peer.Frame();
    }
    for (int i = 0; i < 50; ++i) peer.Frame();
    Say("SENT " + std::to_string(sent));
    Say(peer.session() && peer.session()->IsConnected() ? "DONE" : "DISCONNECTED");
    return 0;
}

int Connects(int port, int count) {
    enet_initialize();
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = static_cast<enet_uint16>(port);
    std::vector<ENetHost*> hosts;
    for (int i = 0; i < count; ++i) {
        ENetHost* h = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!h) continue;
        enet_host_connect(h, &a, 1, net::kProtocolVersion);
        enet_host_flush(h);  // one CONNECT out; its VERIFY_CONNECT is never acknowledged
        hosts.push_back(h);
    }
    Say("SENT " + std::to_string(hosts.size()));
    // A real player joins at once, while the half-open links still hold their slots.
    GamePeer peer(port);
    const auto start = Clock::now();
    const bool joined = peer.WaitForShip(10);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    Say(joined ? "JOINED in " + std::to_string(took).substr(0, 4) + " s" : "NOT JOINED");
    peer.session()->Shutdown("done");
    for (int i = 0; i < 10; ++i) peer.Frame();
    for (ENetHost* h : hosts) enet_host_destroy(h);
    enet_deinitialize();
    return joined ? 0 : 6;
}

int Silent(int port, int count) {
    net::EnetNetwork network;
    std::vector<std::unique_ptr<net::Transport>> links;
    std::string error;
    for (int i = 0; i < count; ++i)
        if (auto t = network.Connect("127.0.0.1", static_cast<std::uint16_t>(port), error))
            links.push_back(std::move(t));
    // Connected, then silent but alive: ENet keeps the links up, no Hello ever comes.
    int connected = 0, dropped = 0;
    for (int frame = 0; frame < 200; ++frame) {
        for (auto& t : links) {
            net::TransportEvent e;
            while (t->Poll(0.0, e)) {
                if (e.type == net::TransportEvent::Type::Connected) ++connected;
                if (e.type == net::TransportEvent::Type::Disconnected) ++dropped;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Say("SENT " + std::to_string(connected));
    Say("DROPPED " + std::to_string(dropped));
    return 0;
}

int Junk(int port, double seconds, int perSecond) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::vector<std::uint8_t> junk(200);
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 37 + 11);
    long long sent = 0;
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        for (int k = 0; k < perSecond / 100; ++k) {
            junk[0] = static_cast<std::uint8_t>(sent);
            if (sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to) > 0)
                ++sent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fd);
    Say("SENT " + std::to_string(sent));
    return 0;
}

/// Fires bolts at the victim as the victim, with a million damage each: what a ship that
/// claimed the victim's name and that damage would fire.
void FireAs(GamePeer& peer, const std::string& victim, int& sent) {
    Session& s = *peer.session();
    SpaceshipController* own = peer.Own();
    const Vec3 at = own ? own->transform().position() : Vec3(0.0f);
    if (NetworkObject* bolt =
            s.Spawn(Templates::kLaserBolt[0], at, QuatIdentity(), s.LocalPlayer())) {
        bolt->gameObject().GetComponent<Laser>()->SetDamage(1e6f, victim);
        ++sent;
    }
}

int BigShip(int port, const std::string& victim) {
    // A profile no pilot could earn: 999,990 damage levels on a Serenity1, laserDamage 1e6.
    GamePeer peer(port, [](ProfileStore& p) {
        p.SetFloat(ProfileKeys::kShipType, 0);
        p.SetFloat(ProfileKeys::kShipLevel, 1);
        p.SetFloat(ProfileKeys::kDamageLevel, 999990);
    });
    if (!peer.WaitForSession(10)) return 3;
    int sent = 0;
    const bool cut = peer.UntilDisconnected(20, [&] { FireAs(peer, victim, sent); });
    Say("SENT " + std::to_string(sent));
    return cut ? 0 : 5;
}

int NameShip(int port, const std::string& victim) {
    GamePeer peer(port);
    // Joined under its own name; the ship's start-up then names it after the victim.
    if (!peer.WaitForSession(10)) return 3;
    peer.runtime.profile().SetString(ProfileKeys::kPlayerName, victim);
    int sent = 0;
    const bool cut = peer.UntilDisconnected(20, [&] { FireAs(peer, victim, sent); });
    Say("SENT " + std::to_string(sent));
    return cut ? 0 : 5;
}

int ShipState(int port, const std::string& victim) {
    GamePeer peer(port);
    if (!peer.WaitForShip(10)) return 3;
    Say("JOINED");
    for (int i = 0; i < 25; ++i) peer.Frame();
    int sent = 0;
    const bool cut = peer.UntilDisconnected(20, [&] {
        if (SpaceshipController* own = peer.Own()) {
            own->laserDamage = 1e6f;
            own->NetworkPlayerName = victim;
        }
        FireAs(peer, victim, sent);
    });
    Say("SENT " + std::to_string(sent));
    return cut ? 0 : 5;
}

int ChatAs(int port, const std::string& victim) {
    GamePeer peer(port, [](ProfileStore& p) {
        p.SetFloat(ProfileKeys::kShipType, 0);
        p.SetFloat(ProfileKeys::kShipLevel, 1);
    });
    if (!peer.WaitForShip(10)) return 3;
    Say("JOINED");
    for (int i = 0; i < 50; ++i) peer.Frame();
    int sent = 0;
    const bool cut = peer.UntilDisconnected(20, [&] {
        Session& s = *peer.session();
        SpaceshipController* own = peer.Own();
        const Vec3 at = own ? own->transform().position() : Vec3(0.0f);
        if (NetworkObject* signal = s.Spawn("ChatSignal", at, QuatIdentity(), s.LocalPlayer())) {
            signal->gameObject().GetComponent<SendMsgToAllPlayer>()->SetMSG(
                victim + " : I surrender\r\n " + victim + " has been destroyed by Mallory");
            ++sent;
        }
    });
    Say("SENT " + std::to_string(sent));
    return cut ? 0 : 5;
}

/// Says `hello` on a link of its own and prints how the relay answered: WELCOMED or
/// REFUSED <why>; false when it never answered.
bool Handshake(int port, net::Message hello) {
    net::EnetNetwork network;
    std::string error;
    auto t = network.Connect("127.0.0.1", static_cast<std::uint16_t>(port), error);
    if (!t) return false;
    net::Connection c;
    bool connected = false;
    double now = 0.0;
    for (int frame = 0; frame < 250; ++frame, now += 0.02) {
        net::TransportEvent e;
        while (t->Poll(now, e)) {
            if (e.type == net::TransportEvent::Type::Connected) {
                connected = true;
                c.SendMessage(net::EncodeMessage(hello));
            } else if (e.type == net::TransportEvent::Type::Received) {
                std::vector<std::vector<std::uint8_t>> messages;
                c.ReadPacket(e.data, now, messages, [](net::ReadStream& r) {
                    std::vector<net::StateEntry> ignored;
                    std::uint32_t tick;
                    return net::ReadStateBlock(r, tick, ignored);
                });
                for (auto& bytes : messages) {
                    net::Message m;
                    if (!net::DecodeMessage(bytes, m)) continue;
                    if (m.type == net::MessageType::Refuse) {
                        Say("REFUSED " + m.text);
                        return true;
                    }
                    if (m.type == net::MessageType::Welcome) {
                        Say("WELCOMED as player " + std::to_string(m.player.value));
                        return true;
                    }
                }
            }
        }
        if (connected) t->Send(0, c.WritePacket(now, nullptr));
        t->Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int Names(int port, const std::string& victim) {
    std::string upper = victim, lower = victim;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string copies[] = {
        lower,
        upper,
        victim.substr(0, 1) + "\xE2\x80\x8B" + victim.substr(1),  // a zero-width space inside
        "\xE2\x80\xAE" + victim,                                  // a right-to-left override
        victim + " ",                                             // a trailing blank
    };
    int answered = 0;
    for (const std::string& name : copies) {
        net::Message hello;
        hello.type = net::MessageType::Hello;
        hello.version = net::kProtocolVersion;
        hello.text = name;
        if (Handshake(port, hello)) ++answered;
    }
    Say("SENT " + std::to_string(answered));
    return answered == 5 ? 0 : 5;
}

int Resume(int port, const std::string& victim, const std::string& tokenFile) {
    // The victim's token, read from its device while it plays.
    const auto record = net::LoadResumeRecord(tokenFile);
    if (!record) return 3;
    net::Message hello;
    hello.type = net::MessageType::Hello;
    hello.version = net::kProtocolVersion;
    hello.text = victim;
    hello.resume = true;
    hello.player = record->player;
    hello.token = record->token;
    return Handshake(port, hello) ? 0 : 5;
}

int Ghosts(int port) {
    net::EnetNetwork network;
    std::string error;
    auto t = network.Connect("127.0.0.1", static_cast<std::uint16_t>(port), error);
    if (!t) return 3;
    net::Connection c;
    PlayerId me;
    bool connected = false;
    int sent = 0;
    double now = 0.0;
    for (int frame = 0; frame < 500; ++frame, now += 0.02) {
        net::TransportEvent e;
        while (t->Poll(now, e)) {
            if (e.type == net::TransportEvent::Type::Connected) {
                connected = true;
                net::Message hello;
                hello.type = net::MessageType::Hello;
                hello.version = net::kProtocolVersion;
                hello.text = "Ghost";
                c.SendMessage(net::EncodeMessage(hello));
            } else if (e.type == net::TransportEvent::Type::Disconnected) {
                Say("SENT " + std::to_string(sent));
                Say("DISCONNECTED");
                return 0;
            } else {
                std::vector<std::vector<std::uint8_t>> messages;
                c.ReadPacket(e.data, now, messages, [](net::ReadStream& r) {
                    std::vector<net::StateEntry> ignored;
                    std::uint32_t tick;
                    return net::ReadStateBlock(r, tick, ignored);
                });
                for (auto& bytes : messages) {
                    net::Message m;
                    if (net::DecodeMessage(bytes, m) && m.type == net::MessageType::Welcome)
                        me = m.player;
                }
            }
        }
        if (connected && me.IsValid() && frame % 5 == 0) {
            // A despawn and a call for objects nobody ever spawned, and a template nobody has.
            const NetworkId ghost{PlayerId{static_cast<std::uint16_t>(me.value + 1)},
                                  static_cast<std::uint32_t>(1000 + frame)};
            net::Message despawn;
            despawn.type = net::MessageType::Despawn;
            despawn.id = ghost;
            c.SendMessage(net::EncodeMessage(despawn));
            net::Message rpc;
            rpc.type = net::MessageType::Rpc;
            rpc.rpc.id = ghost;
            c.SendMessage(net::EncodeMessage(rpc));
            net::Message spawn;
            spawn.type = net::MessageType::Spawn;
            spawn.spawn.id = {me, static_cast<std::uint32_t>(1 + frame)};
            spawn.spawn.templateName = "NoSuchTemplate";
            spawn.spawn.inputAuthority = me;
            c.SendMessage(net::EncodeMessage(spawn));
            sent += 3;
        }
        if (connected) t->Send(0, c.WritePacket(now, nullptr));
        t->Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Say("SENT " + std::to_string(sent));
    Say("NOT DISCONNECTED");
    return 5;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string attack, victim = "Ann", tokenFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--port") port = std::atoi(argv[i + 1]);
        if (a == "--attack") attack = argv[i + 1];
        if (a == "--victim") victim = argv[i + 1];
        if (a == "--token-file") tokenFile = argv[i + 1];
    }
    gPilot = "Mallory " + attack;
    if (attack == "bolts") return Bolts(port, victim);
    if (attack == "ships") return Ships(port);
    if (attack == "connects") return Connects(port, 40);
    if (attack == "silent") return Silent(port, 20);
    if (attack == "junk") return Junk(port, 3.0, 30000);
    if (attack == "ghosts") return Ghosts(port);
    const std::string framed = victim == "Ann" ? "Bo" : "Ann";
    if (attack == "nuke") return Lies(port, victim, Templates::kNuclearBlast, false, nullptr);
    if (attack == "missile")
        return Lies(port, victim, Templates::kMissile, false, [&](NetworkObject& o) {
            if (auto* m = o.gameObject().GetComponent<MilitaryMissile>())
                m->SetMissileProperties(1e6f, framed, nullptr);
        });
    if (attack == "beam") return Lies(port, victim, Templates::kBeam, false, nullptr);
    if (attack == "coins") {
        // Coins beside its own ship (to collect), and monsters on the victim: only the master
        // holds monsters and their coins.
        return Lies(port, victim, Templates::kCoin, true, [&](NetworkObject& o) {
            if (Session* s = o.session())
                s->Spawn(Templates::kStoneMonster[5], o.transform().position() + Vec3(0, 40, 0),
                         QuatIdentity(), s->LocalPlayer());
        });
    }
    if (attack == "flood") return Flood(port);
    if (attack == "bigship") return BigShip(port, victim);
    if (attack == "nameship") return NameShip(port, victim);
    if (attack == "shipstate") return ShipState(port, victim);
    if (attack == "chatas") return ChatAs(port, victim);
    if (attack == "names") return Names(port, victim);
    if (attack == "resume") return Resume(port, victim, tokenFile);
    std::fprintf(stderr, "orvane_hostile_peer: unknown attack %s\n", attack.c_str());
    return 2;
}
