#pragma once
// A scene object: name, tag, active flag, transform (with parent and children) and components.
// Created and destroyed through its Scene; destruction is deferred to the end of the frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "engine/Transform.hpp"

namespace orv {

class Scene;
class Runtime;

class GameObject {
public:
    GameObject(Scene& scene, std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag);
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    /// The object's own flag.
    bool activeSelf() const { return active_; }
    /// Active itself and all its ancestors.
    bool activeInHierarchy() const;
    /// Activates or deactivates; components get OnEnable/OnDisable (and a first Awake) as the
    /// hierarchy's state changes.
    void SetActive(bool active);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Scene& scene() const { return *scene_; }
    Runtime& runtime() const;
    ObjectId id() const { return id_; }
    Handle<GameObject> handle() { return Handle<GameObject>(this); }
    /// True once Destroy was called; the object still exists until the end of the frame.
    bool IsDestroying() const { return destroying_; }
    /// The template this object was built from ("" for objects made directly).
    const std::string& templateName() const { return templateName_; }
    /// Order of creation within the scene; look-ups return objects in this order.
    std::uint64_t creationOrder() const { return creationOrder_; }

    /// Adds a component, constructed from `args`. Awake runs at once, or when the template
    /// being built finishes, or when the object first becomes active.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }

    /// First component of type T (or derived from it), or null.
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            if (c->destroying_) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (c->destroying_) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        }
        return out;
    }
    /// First T on this object or its descendants (depth first, in child order).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children()) {
            if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    /// First T on this object or its ancestors, nearest first.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent()) {
            if (T* c = t->gameObject().GetComponent<T>()) return c;
        }
        return nullptr;
    }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class Scene;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* child : transform_.children()) {
            child->gameObject().CollectInChildren<T>(out, includeInactive);
        }
    }
    void Attach(std::unique_ptr<Component> c);
    void PropagateActive(bool wasActive);

    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    std::string templateName_;
    bool active_ = true;
    bool destroying_ = false;
    ObjectId id_{};
    std::uint64_t creationOrder_ = 0;
    std::size_t sceneSlot_ = 0;  ///< place in the scene's object list
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}

}  // namespace orv
