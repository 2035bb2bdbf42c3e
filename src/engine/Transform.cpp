/*
 * Stores each object's pose relative to its parent and works out world values by climbing the
 * parent chain on each call, with nothing cached. World setters convert into the parent's space
 * and keep the local result. SetWorldPoseRaw leaves writeSerial_ alone, so its callers decide
 * whether a write counts as one from game code. SetParent updates the parent link and both child
 * lists together.
 */
#include "engine/Transform.hpp"

#include <algorithm>

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"

namespace orv {

void Transform::SetLocalPosition(Vec3 p) {
    localPosition_ = p;
    ++writeSerial_;
    // Otherwise drawing would go on using the old interpolated pose after the object was moved.
    hasRenderPose_ = false;
}

void Transform::SetLocalRotation(Quat q) {
    // Keeps rounding errors from building up over repeated turns.
    localRotation_ = glm::normalize(q);
    ++writeSerial_;
    hasRenderPose_ = false;
}

void Transform::SetLocalScale(Vec3 s) {
    localScale_ = s;
    ++writeSerial_;
}

Vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    return parent_->TransformPoint(localPosition_);
}

Quat Transform::rotation() const {
    if (!parent_) return localRotation_;
    return parent_->rotation() * localRotation_;
}

Vec3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    return parent_->lossyScale() * localScale_;
}

Vec3 Transform::TransformPoint(Vec3 local) const {
    return position() + rotation() * (lossyScale() * local);
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    Vec3 s = lossyScale();
    Vec3 v = glm::inverse(rotation()) * (world - position());
    // An axis scaled to zero has lost its coordinate, so it gives 0 rather than a division by
    // zero.
    return {s.x != 0 ? v.x / s.x : 0.0f, s.y != 0 ? v.y / s.y : 0.0f, s.z != 0 ? v.z / s.z : 0.0f};
}

void Transform::SetWorldPoseRaw(Vec3 p, Quat q) {
    if (!parent_) {
        localPosition_ = p;
        localRotation_ = glm::normalize(q);
        return;
    }
    localPosition_ = parent_->InverseTransformPoint(p);
    // World rotation is parent times local, so the parent's inverse goes on the left.
    localRotation_ = glm::normalize(glm::inverse(parent_->rotation()) * q);
}

void Transform::SetPosition(Vec3 p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(Quat q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(Vec3 p, Quat q) {
    SetWorldPoseRaw(p, q);
    ++writeSerial_;
    hasRenderPose_ = false;
}

void Transform::SetPoseFromSimulation(Vec3 p, Quat q) {
    SetWorldPoseRaw(p, q);
}

void Transform::SetRenderPose(Vec3 p, Quat q) {
    renderPosition_ = p;
    renderRotation_ = q;
    hasRenderPose_ = true;
}

void Transform::LookAt(Vec3 target, Vec3 worldUp) {
    Vec3 dir = target - position();
    // A target within about a millionth of a unit gives no usable direction, so the rotation
    // stays.
    if (glm::dot(dir, dir) < 1e-12f) return;
    SetRotation(LookRotation(dir, worldUp));
}

void Transform::Rotate(Vec3 eulerDeg, Space relativeTo) {
    Quat r = Euler(eulerDeg);
    if (relativeTo == Space::Self) {
        // Multiplying on the right turns about the object's own axes, on the left about the
        // world's.
        SetLocalRotation(localRotation_ * r);
    } else {
        SetRotation(r * rotation());
    }
}

void Transform::Translate(Vec3 delta, Space relativeTo) {
    SetPosition(position() + (relativeTo == Space::Self ? rotation() * delta : delta));
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_ || parent == this) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    // Read before parent_ changes, because both accessors go through it.
    const Vec3 p = position();
    const Quat q = rotation();
    if (parent_) parent_->DetachChild(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    // Only position and rotation are restored; the local scale stays, so the world scale may
    // change with the new parent.
    if (worldPositionStays) SetWorldPoseRaw(p, q);
    ++writeSerial_;
    gameObject().scene().NoteStartStateChanged();  // it may now be active in its hierarchy
}

void Transform::DetachChild(Transform* child) {
    std::erase(children_, child);
}

Transform* Transform::GetChild(int i) const {
    if (i < 0 || i >= childCount()) return nullptr;
    return children_[static_cast<std::size_t>(i)];
}

Transform* Transform::Find(std::string_view path) const {
    auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (Transform* c : children_) {
        if (c->gameObject().name() == head) {
            if (slash == std::string_view::npos) return c;
            // If this branch lacks the rest of the path, the loop goes on to siblings of the same
            // name.
            if (Transform* t = c->Find(path.substr(slash + 1))) return t;
        }
    }
    // The first name of a path must be a direct child; only a single name is searched for at
    // depth.
    if (slash != std::string_view::npos) return nullptr;
    // Not a direct child: search each subtree in turn.
    for (Transform* c : children_) {
        if (Transform* t = c->Find(path)) return t;
    }
    return nullptr;
}

bool Transform::IsChildOf(const Transform& other) const {
    // The walk starts at the object itself, so a transform counts as its own child.
    for (const Transform* t = this; t; t = t->parent_) {
        if (t == &other) return true;
    }
    return false;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

}  // namespace orv
