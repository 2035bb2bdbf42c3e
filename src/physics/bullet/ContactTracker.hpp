#pragma once
// Derives trigger enter/exit and collision enter from Bullet's contact manifolds, comparing
// the pairs touching now with those of the last step. Internal to the physics library.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

#include "core/Math.hpp"

namespace orv {
class Collider;
}

namespace orv::detail {

struct ColliderProxy;

struct ContactEvent {
    enum class Kind { TriggerEnter, TriggerExit, CollisionEnter };
    Kind kind;
    Collider* a;  ///< the collider created first
    Collider* b;
    Vec3 point{0.0f};
    Vec3 normal{0.0f};  ///< from b towards a
    float separation = 0.0f;
};

class ContactTracker {
public:
    /// Appends this step's events, in pair order, to `out`.
    void Derive(btDispatcher& dispatcher, std::vector<ContactEvent>& out);
    /// Notes that `a`, sweeping along this step's motion, passed through `b`.
    void AddSwept(ColliderProxy* a, ColliderProxy* b);
    /// Drops every pair of this collider without an event (it left the world).
    void Forget(std::uint64_t serial);
    std::size_t pairCount() const { return live_.size(); }

private:
    struct Key {
        std::uint64_t a, b;
        bool trigger;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    struct Pair {
        Key key;
        ColliderProxy* a;
        ColliderProxy* b;
    };
    struct Candidate {
        Pair pair;
        float distance;
        btVector3 point, normal;
    };
    bool WasLive(const Key& key) const;

    std::vector<Pair> live_;  // sorted by key
    std::vector<Pair> next_;
    std::vector<Candidate> candidates_;
    std::vector<const Candidate*> entered_;
    std::vector<Pair> swept_;
};

}  // namespace orv::detail
