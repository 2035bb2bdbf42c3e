#pragma once
// How stale what a client holds is, for what its player looks at: objects near its ship (where
// their authority has them), other ships among them, and the bot's own target. Every frame the
// pose samples each state authority sends are recorded with the time they were made; a
// client's copy is as old as the time since the authority made the first sample the client
// does not hold yet (0 while it holds the newest). Also: how far the client shows each such
// object from where its authority has it, and how long a spawn takes to reach each client.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Math.hpp"
#include "core/PlayerId.hpp"
#include "net/NetworkId.hpp"
#include "net/NetworkTransform.hpp"

namespace orv {
class GameObject;
class Runtime;
}  // namespace orv

namespace bench {

class StateAge {
public:
    struct Client {
        orv::Runtime* runtime = nullptr;
        orv::GameObject* target = nullptr;  ///< what its pilot steers for, if anything
    };

    explicit StateAge(float nearRadius) : nearRadius_(nearRadius) {}
    /// Records the samples every runtime holds state authority over; once a frame.
    void Record(const std::vector<orv::Runtime*>& runtimes, double now);
    /// Measures each client's copies; `sample` false notes only spawns that arrived.
    void Measure(const std::vector<Client>& clients, double now, bool sample);
    void Print() const;

private:
    struct Sample {
        double at;
        orv::NetMotion motion;
        orv::Quat rotation;
    };
    struct History {
        std::deque<Sample> samples;
        orv::Vec3 position{0.0f};  // where the authority has it now
        double firstSeen = 0.0;
        std::uint64_t frame = 0;
    };
    /// Seconds the client's copy is behind, or negative when the object is not recorded.
    double AgeOf(const orv::NetworkTransform& copy, const History& h, double now) const;

    float nearRadius_;
    std::uint64_t frame_ = 0;
    double firstFrameAt_ = 0.0;
    std::unordered_map<orv::NetworkId, History> history_;
    std::vector<std::unordered_set<orv::NetworkId>> arrived_;  // per client
    std::vector<double> nearAge_, shipAge_, targetAge_, nearError_, targetError_, spawnDelay_;
    std::map<std::string, std::vector<double>> nearAgeByKind_;
};

}  // namespace bench
