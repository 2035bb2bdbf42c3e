#pragma once
// Replicates an object's pose. The state authority reads the transform each fixed step and
// sends a new sample (quantized position, velocity, session tick) only when receivers'
// extrapolation from the last one would be off by more than the tolerance, so objects in
// steady flight cost nothing. Receivers extrapolate the sample along its velocity, blend
// corrections out over `smoothingSeconds`, set the pose through the normal transform setters
// (a rigid body follows) and interpolate the drawn pose between fixed steps.
#include <cstdint>
#include <optional>

#include "core/Math.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/Quantize.hpp"

namespace orv {

/// A pose sample: where the object was at `tick` and how fast it was going.
struct NetMotion {
    Vec3 position{0.0f};
    Vec3 velocity{0.0f};
    std::uint16_t tick = 0;
    std::uint8_t teleports = 0;  ///< counts teleports, so receivers snap instead of blending
    friend bool operator==(const NetMotion&, const NetMotion&) = default;
};

/// A rotation as the wire carries it.
struct NetRotation {
    Quat value = QuatIdentity();
    friend bool operator==(const NetRotation& a, const NetRotation& b) {
        return a.value == b.value;
    }
};

namespace net {
template <>
struct NetCodec<NetMotion> {
    static constexpr FieldFormat kFormat{false, 21 * 3 + 21 * 3 + 16 + 2, FieldRole::Motion};
    static_assert(kFormat.size == kMotionFieldBits);
    template <class S>
    static bool Serialize(S& s, NetMotion& m) {
        return SerializeQuantizedVec3(s, m.position, kPositionScale, kPositionLimit) &&
               SerializeQuantizedVec3(s, m.velocity, kVelocityScale, kVelocityLimit) &&
               s.Int(m.tick, 0, 65535) && s.Int(m.teleports, 0, 3);
    }
};
template <>
struct NetCodec<NetRotation> {
    static constexpr FieldFormat kFormat{false, 2 + 3 * kRotationBits, FieldRole::Rotation};
    static_assert(kFormat.size == kRotationFieldBits);
    template <class S>
    static bool Serialize(S& s, NetRotation& r) {
        return SerializeRotation(s, r.value);
    }
};
}  // namespace net

class NetworkTransform final : public NetworkBehaviour {
public:
    NetworkTransform() { followsState_ = true; }
    float positionTolerance = 0.05f;  ///< units of extrapolation error before a new sample
    float velocityTolerance = 1.0f;   ///< units/s of velocity change before a new sample
    float rotationToleranceDeg = 0.5f;
    float smoothingSeconds = 0.1f;  ///< how long a correction takes to fade on receivers

    /// Moves the object at once (receivers snap rather than blend). Keeps the rotation when
    /// none is given. Only the state authority's teleports propagate.
    void Teleport(Vec3 position, std::optional<Quat> rotation = std::nullopt);

    /// The latest sample, as receivers see it.
    const NetMotion& motion() const { return motion_.get(); }
    /// The latest rotation sample, as receivers see it.
    const NetRotation& rotationSample() const { return rotation_.get(); }
    /// The replicated pose sample, for spawn rules that check where an object is.
    static Networked<NetMotion> NetworkTransform::*MotionProperty() {
        return &NetworkTransform::motion_;
    }

protected:
    void Spawned() override;
    void BeforeStateSend(double dt) override;
    void AfterStateReceive(double dt, bool justSpawned) override;
    void BeforeRenderRemote(double alpha) override;

private:
    Vec3 Extrapolate(double sessionTick) const;
    void Quantize(NetMotion& m) const;

    Networked<NetMotion> motion_{this};
    Networked<NetRotation> rotation_{this};
    // Authority side.
    static constexpr int kHistory = 8;
    Vec3 history_[kHistory] = {};  // positions of the last steps, for a steady velocity estimate
    int historyCount_ = 0;
    int historyNext_ = 0;
    bool teleportPending_ = false;
    std::uint64_t sampleStep_ = 0;  // local fixed step of the last sample
    double sampleFraction_ = 0.0;   // its session tick minus the whole tick it is stamped with
    // Receiver side.
    bool haveApplied_ = false;
    NetMotion applied_;
    Vec3 positionError_{0.0f};
    Quat rotationShown_ = QuatIdentity();
    double lastStepTick_ = 0.0;
};

}  // namespace orv
