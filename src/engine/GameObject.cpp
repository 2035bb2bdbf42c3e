/*
 * Answers what handles ask about objects and components, and carries out the changes to a
 * GameObject that its scene must hear of. Tag, active flag and new components are stored on the
 * object and passed on to the Scene. Whether an object counts as active is worked out from the
 * parent chain on demand, not cached.
 */
#include "engine/GameObject.hpp"

#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"

namespace orv {

namespace detail {
bool HoldsComponent(const GameObject* object, const Component* component, std::uint64_t serial) {
    // Pointers first: the list is contiguous, the components are not. The serial tells a
    // component from a newer one that took a destroyed one's memory.
    for (const auto& c : object->components()) {
        // `component` may point at freed memory, so it is only compared; the serial is read from
        // the entry the object owns.
        if (c.get() == component) return c->serial() == serial;
    }
    return false;
}
Transform* TransformOf(GameObject* object) {
    return &object->transform();
}
std::weak_ptr<ObjectTable> TableOf(const GameObject& object) {
    return object.scene().table();
}
ObjectId IdOf(const GameObject& object) {
    return object.id();
}
GameObject& OwnerOf(const Component& component) {
    return component.gameObject();
}
std::uint64_t SerialOf(const Component& component) {
    return component.serial();
}
ObjectId TableIdOf(const Component& component) {
    return component.tableId();
}
}  // namespace detail

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

Runtime& GameObject::runtime() const {
    return scene_->runtime();
}

void GameObject::SetTag(std::string tag) {
    if (tag == tag_) return;
    // Has to run while tag_ still holds the old tag and before `tag` is moved from.
    scene_->Retag(*this, tag_, tag);
    tag_ = std::move(tag);
}

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent()) {
        if (!t->gameObject().active_) return false;
    }
    return true;
}

void GameObject::SetActive(bool active) {
    if (active == active_) return;
    // Must be sampled before active_ flips. Under an inactive parent the result is false before
    // and after, so only the flag changes and the scene is not told.
    const bool wasActive = activeInHierarchy();
    active_ = active;
    PropagateActive(wasActive);
}

void GameObject::PropagateActive(bool wasActive) {
    const bool isActive = activeInHierarchy();
    if (wasActive == isActive) return;
    if (isActive) {
        scene_->OnActivated(*this);
    } else {
        scene_->OnDeactivated(*this);
    }
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    // Owner and list entry come first, so that the component is already reachable through its
    // object when Register runs.
    ref.owner_ = this;
    components_.push_back(std::move(c));
    scene_->Register(ref);
}

}  // namespace orv
