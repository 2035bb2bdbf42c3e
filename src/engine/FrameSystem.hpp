#pragma once

namespace orv {

/// A service that steps with the runtime's frame (the session, a physics world). Runtime-wide
/// systems run before the current scene's, each list in the order added.
class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    /// Start of each fixed step, before FixedUpdate (network receive).
    virtual void FixedStepBegin(double /*dt*/) {}
    /// After FixedUpdate (physics step and contact callbacks).
    virtual void PhysicsStep(double /*dt*/) {}
    /// End of each fixed step (network send).
    virtual void FixedStepEnd(double /*dt*/) {}
    /// After Update and the routines, once a frame (change detection).
    virtual void FrameEnd(double /*frameDt*/) {}
    /// Before drawing; `alpha` is the fraction of a fixed step since the last one.
    virtual void BeforeRender(double /*alpha*/) {}
};

}  // namespace orv
