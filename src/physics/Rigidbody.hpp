#pragma once
// A simulated body. The physics world integrates its velocity each fixed step, resolves its
// solid contacts and writes the result to the object's transform; the colliders on its object
// and its descendants form its shape. Bodies never sleep. The centre of mass is the object's
// origin.
#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

namespace detail {
struct BodyProxy;
struct PhysicsWorldImpl;
}  // namespace detail

/// How AddForce's vector changes the velocity at the next step.
enum class ForceMode {
    Force,           ///< newtons: velocity += force / mass × Δt
    Acceleration,    ///< velocity += vector × Δt, whatever the mass
    Impulse,         ///< velocity += impulse / mass
    VelocityChange,  ///< velocity += vector
};

enum class RigidbodyInterpolation {
    None,         ///< rendered at the last physics state
    Interpolate,  ///< rendered between the last two physics states
};

class Rigidbody : public Component {
public:
    /// World-space velocity in units per second, as of the last step or the last write.
    Vec3 velocity() const;
    void SetVelocity(Vec3 v);
    /// World-space angular velocity in radians per second.
    Vec3 angularVelocity() const;
    void SetAngularVelocity(Vec3 w);
    /// Queues a velocity change that the next physics step applies on top of the velocity then
    /// (not visible in velocity() until the step). Ignored by kinematic bodies.
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);

    Vec3 position() const;
    Quat rotation() const;
    /// Moves the body at once (a teleport); the same as writing the transform.
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);

    float mass() const { return mass_; }
    /// Mass in kilograms; values that are not positive are ignored.
    void SetMass(float mass);
    /// Kinematic bodies follow their transform and push dynamic ones, but nothing pushes them.
    bool isKinematic() const { return kinematic_; }
    void SetKinematic(bool kinematic);
    RigidbodyInterpolation interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation mode) { interpolation_ = mode; }
    /// Sweeps a trigger-only body along each step's motion, so a fast projectile also reports
    /// the colliders it passed clean through between two steps (enter and exit in that step).
    bool continuous() const { return continuous_; }
    void SetContinuous(bool continuous);
    /// A ballistic body flies straight on at its velocity and is no body of the simulation:
    /// nothing pushes it, it pushes nothing, forces and damping aside from AddForce's velocity
    /// changes do not apply, and it meets no other ballistic body. Each step the world sweeps
    /// its first collider's bounding sphere along the segment it flew, from where the last
    /// step left it to where it is now (poses written in between, such as a network copy
    /// following its owner's flight, are part of the segment), and reports trigger enter for
    /// each shape the segment meets and exit for each it has left, so a fast shot cannot jump
    /// over a thin target. Made for projectiles whose flight is fixed at launch.
    bool ballistic() const { return ballistic_; }
    void SetBallistic(bool ballistic);
    /// Fraction of linear / angular velocity lost per second (0 = none, 1 = all).
    void SetDamping(float linear, float angular);
    float linearDamping() const { return linearDamping_; }
    float angularDamping() const { return angularDamping_; }

    void OnEnable() final;
    void OnDisable() final;

private:
    friend struct detail::PhysicsWorldImpl;
    /// Lists the body for the world's next sync.
    void Touch();

    detail::BodyProxy* proxy_ = nullptr;
    Vec3 velocity_{0.0f};  // while written, or out of the world; else the world's value
    Vec3 angularVelocity_{0.0f};
    Vec3 pendingAcceleration_{0.0f};  // per second, applied × Δt at the next step
    Vec3 pendingVelocityChange_{0.0f};
    float mass_ = 1.0f;
    float linearDamping_ = 0.0f;
    float angularDamping_ = 0.0f;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    bool kinematic_ = false;
    bool continuous_ = false;
    bool ballistic_ = false;
    bool velocityWritten_ = false;
    bool angularVelocityWritten_ = false;
    bool settingsChanged_ = false;
};

}  // namespace orv
