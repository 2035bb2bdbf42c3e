#pragma once
// Position, rotation and scale of a scene object relative to its parent, with world-space
// accessors. Writes from game code bump `writeSerial`, which the physics and network layers
// watch to move their bodies; their own write-backs use SetPoseFromSimulation.
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Math.hpp"

namespace orv {

class GameObject;

enum class Space { Self, World };

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *owner_; }

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat q);
    void SetLocalScale(Vec3 s);
    Vec3 localEulerAngles() const { return EulerAngles(localRotation_); }
    void SetLocalEulerAngles(Vec3 deg) { SetLocalRotation(Euler(deg)); }

    Vec3 position() const;
    Quat rotation() const;
    /// World scale, ignoring any skew from rotated non-uniform parents.
    Vec3 lossyScale() const;
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetPositionAndRotation(Vec3 p, Quat q);
    Vec3 eulerAngles() const { return EulerAngles(rotation()); }
    void SetEulerAngles(Vec3 deg) { SetRotation(Euler(deg)); }

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }

    /// Turns the object so its forward axis points at `target`.
    void LookAt(Vec3 target, Vec3 worldUp = kUp);
    /// Rotates by Euler degrees about the object's own axes, or the world's.
    void Rotate(Vec3 eulerDeg, Space relativeTo = Space::Self);
    void Translate(Vec3 delta, Space relativeTo = Space::Self);

    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
    Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }

    Transform* parent() const { return parent_; }
    /// Re-parents (null for the scene root). With `worldPositionStays` the world pose is kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const;
    /// A descendant by name; "a/b" walks the path. Direct children first; inactive ones count.
    Transform* Find(std::string_view nameOrPath) const;
    bool IsChildOf(const Transform& other) const;
    Transform& root();

    /// Counts writes from game code (any pose setter), for layers that mirror the pose.
    std::uint64_t writeSerial() const { return writeSerial_; }
    /// Sets the world pose from a simulation (physics, network) without bumping writeSerial.
    void SetPoseFromSimulation(Vec3 worldPosition, Quat worldRotation);

    /// Pose to draw this frame when a layer interpolates between states; else the pose.
    void SetRenderPose(Vec3 worldPosition, Quat worldRotation);
    void ClearRenderPose() { hasRenderPose_ = false; }
    /// True while a layer has set a render pose for this object.
    bool hasRenderPose() const { return hasRenderPose_; }
    Vec3 renderPosition() const { return hasRenderPose_ ? renderPosition_ : position(); }
    Quat renderRotation() const { return hasRenderPose_ ? renderRotation_ : rotation(); }

private:
    friend class GameObject;
    friend class Scene;
    void SetWorldPoseRaw(Vec3 p, Quat q);
    void DetachChild(Transform* child);

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{0.0f};
    Quat localRotation_ = QuatIdentity();
    Vec3 localScale_{1.0f};
    std::uint64_t writeSerial_ = 0;
    bool hasRenderPose_ = false;
    Vec3 renderPosition_{0.0f};
    Quat renderRotation_ = QuatIdentity();
};

}  // namespace orv
