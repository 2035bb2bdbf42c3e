#pragma once
// Generation-checked references to scene objects, their transforms and components. A handle
// whose target has been destroyed (or whose scene has gone) reads as empty; it never dangles.
#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/ObjectId.hpp"
#include "engine/ObjectTable.hpp"

namespace orv {

class GameObject;
class Transform;
class Component;

namespace detail {
/// Whether `component` (with this serial) is still one of `object`'s components.
bool HoldsComponent(const GameObject* object, const Component* component, std::uint64_t serial);
/// The component's slot in its scene's table (invalid before it joins a scene).
ObjectId TableIdOf(const Component& component);
Transform* TransformOf(GameObject* object);
std::weak_ptr<ObjectTable> TableOf(const GameObject& object);
ObjectId IdOf(const GameObject& object);
GameObject& OwnerOf(const Component& component);
std::uint64_t SerialOf(const Component& component);
}  // namespace detail

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}  // NOLINT
    /// Refers to `target`, which must belong to a scene.
    Handle(T* target) { Reset(target); }   // NOLINT
    Handle(T& target) { Reset(&target); }  // NOLINT

    void Reset(T* target = nullptr) {
        if (!target) {
            *this = Handle();
            return;
        }
        GameObject* object;
        if constexpr (std::is_same_v<T, GameObject>) {
            object = target;
        } else if constexpr (std::is_same_v<T, Transform>) {
            object = &target->gameObject();
        } else {
            object = &detail::OwnerOf(*target);
            serial_ = detail::SerialOf(*target);
            componentId_ = detail::TableIdOf(*target);
            component_ = target;
        }
        table_ = detail::TableOf(*object);
        id_ = detail::IdOf(*object);
    }

    /// The target, or null once it is destroyed.
    T* Get() const {
        auto table = table_.lock();
        if (!table) return nullptr;
        if constexpr (!std::is_same_v<T, GameObject> && !std::is_same_v<T, Transform>) {
            // A live component means a live object: one slot to check.
            if (componentId_.IsValid())
                return table->GetComponent(componentId_) ? component_ : nullptr;
        }
        GameObject* object = table->Get(id_);
        if (!object) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>) {
            return object;
        } else if constexpr (std::is_same_v<T, Transform>) {
            return detail::TransformOf(object);
        } else {
            return detail::HoldsComponent(object, component_, serial_) ? component_ : nullptr;
        }
    }

    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsEmpty() const { return Get() == nullptr; }
    ObjectId objectId() const { return id_; }

    friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }

private:
    std::weak_ptr<ObjectTable> table_;
    ObjectId id_{};
    std::uint64_t serial_ = 0;
    ObjectId componentId_{};
    T* component_ = nullptr;
};

}  // namespace orv
