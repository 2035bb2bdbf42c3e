#pragma once
// Peers in the real battle scene, joined over an in-process loopback network: peer 0 hosts,
// the others join when they enter the battle. Profiles, input and logs are per peer.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CuttableNetwork.hpp"
#include "TestWorld.hpp"
#include "core/Log.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/LoopbackHub.hpp"
#include "net/Relay.hpp"

namespace orv::test {

struct Pilot {
    using Values = std::vector<std::pair<std::string_view, float>>;
    Pilot(std::string pilotName = "Ann", float shipType = 0, float shipLevel = 1,
          std::vector<std::pair<std::string_view, float>> values = {})
        : name(std::move(pilotName)),
          type(shipType),
          level(shipLevel),
          profile(std::move(values)) {}
    std::string name;
    float type;
    float level;
    std::vector<std::pair<std::string_view, float>> profile;  ///< further profile floats
};

class Battle {
public:
    /// With `dedicated`, a relay of its own serves every peer (all join), so any peer,
    /// the session's master included, can leave without ending the session.
    /// With `overEnet`, the peers talk over real ENet sockets on a free loopback port instead.
    explicit Battle(int peers, std::uint64_t seed = 11, net::LinkConditions link = {},
                    bool dedicated = false, bool overEnet = false);
    ~Battle();

    TestWorld& world() { return *world_; }
    Runtime& runtime(int i) { return world_->runtime(i); }
    CaptureLogSink& logs(int i) { return world_->logs(i); }
    ScriptedInput& input(int i) { return world_->input(i); }
    net::LoopbackHub& hub() { return *hub_; }
    /// The relay: the dedicated one, or the one peer 0 hosts.
    net::Relay& relay();
    /// What the dedicated relay logged (empty when peer 0 hosts: its lines are in logs(0)).
    CaptureLogSink& relayLogs() { return *relayLogs_; }
    std::shared_ptr<net::LoopbackHub> sharedHub() { return hub_; }
    /// Cuts peer i's link (nothing in or out, nobody told) or mends it.
    void Cut(int i, bool cut);

    /// Writes `pilot` into peer i's profile, enters the battle there, and runs until the
    /// peer's own ship has started. Null (and a test failure) when it does not.
    SpaceshipController* Join(int i, const Pilot& pilot, double maxSeconds = 5.0);
    /// Peer `viewer`'s copy of the ship piloted from peer `pilot`, or null.
    SpaceshipController* ShipOf(int viewer, int pilot);
    /// Moves peer `pilot`'s ship (on its own peer, which owns its state), facing `lookAt`.
    void Place(int pilot, Vec3 position, Vec3 lookAt);

    /// A hash of what every peer holds: each object's name, template, active flag and pose,
    /// each ship's state and log, each body's velocity, and where each peer's random stands.
    /// Two runs with the same seed and input end with the same hash.
    std::uint64_t StateHash();

    void RunSeconds(double seconds) { world_->RunSeconds(seconds); }
    void Step() { world_->Step(); }
    bool RunUntil(const std::function<bool()>& done, double maxSeconds) {
        return world_->RunUntil(done, maxSeconds);
    }

private:
    std::shared_ptr<net::LoopbackHub> hub_;
    Log relayLog_;
    std::shared_ptr<CaptureLogSink> relayLogs_ = std::make_shared<CaptureLogSink>();
    std::unique_ptr<net::Relay> relay_;
    std::unique_ptr<TestWorld> world_;
    std::vector<std::shared_ptr<CuttableNetwork>> links_;
};

}  // namespace orv::test
