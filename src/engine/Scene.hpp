#pragma once
// One loaded scene: owns its objects and their components, runs their hooks in creation
// order, and offers the look-ups game code uses. Destruction is deferred to the end of frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "core/Math.hpp"
#include "engine/ComponentIndex.hpp"
#include "engine/FrameSystem.hpp"
#include "engine/GameObject.hpp"
#include "engine/ObjectTable.hpp"

namespace orv {

class Runtime;

class Scene {
public:
    Scene(Runtime& runtime, int buildIndex, std::string name);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    Runtime& runtime() const { return *runtime_; }
    int buildIndex() const { return buildIndex_; }
    const std::string& name() const { return name_; }

    /// Creates an empty object at the origin, as a child of `parent` when given.
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    /// Builds the named template; null (with a logged error) when no such template exists.
    GameObject* Instantiate(std::string_view templateName, GameObject* parent = nullptr);
    GameObject* Instantiate(std::string_view templateName, Vec3 position, Quat rotation,
                            GameObject* parent = nullptr);

    /// Defers Awake of every component added while it lives, so a builder can set fields first.
    class BuildScope {
    public:
        explicit BuildScope(Scene& scene);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

    private:
        Scene& scene_;
    };

    /// Destroys the object and its descendants at the end of this frame.
    void Destroy(GameObject& object);
    /// Destroys the object after `delay` seconds of game time.
    void Destroy(GameObject& object, float delay);
    /// Removes one component at the end of this frame.
    void Destroy(Component& component);

    /// First active object with this name, in creation order.
    GameObject* Find(std::string_view name) const;
    /// First active object with this tag, in creation order.
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    /// First component of type T on an active object (any object with includeInactive).
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (const ComponentIndex::Entry& e : IndexOf<T>()) {
            Component* c = e.component;
            if (!c || c->IsDestroying()) continue;
            if (!includeInactive && !c->isActiveAndEnabled()) continue;
            return CastTo<T>(c);
        }
        return nullptr;
    }
    /// Every component of type T (or derived from it), in creation order; a snapshot, so the
    /// scene may change while the caller walks it.
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const ComponentIndex::Entry& e : IndexOf<T>()) {
            Component* c = e.component;
            if (!c || c->IsDestroying()) continue;
            if (!includeInactive && !c->isActiveAndEnabled()) continue;
            out.push_back(CastTo<T>(c));
        }
        return out;
    }
    /// Every live object (destroying ones included), in creation order.
    std::vector<GameObject*> objects() const;
    std::size_t objectCount() const { return objects_.size() - freeObjectSlots_; }

    /// Adds a system that lives and steps with this scene.
    template <class T>
    T& AddSystem(std::unique_ptr<T> system) {
        T& ref = *system;
        systems_.push_back(std::move(system));
        return ref;
    }
    template <class T>
    T* GetSystem() const {
        for (const auto& s : systems_) {
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<FrameSystem>>& systems() const { return systems_; }

    // Frame phases, driven by the Runtime.
    void RunStarts();
    void RunFixedUpdate(float dt);
    void RunUpdate(float dt);
    /// Destroys what was marked; returns the number of objects destroyed.
    std::size_t FlushDestroys();
    /// Destroys everything (scene unload).
    void DestroyAll();

    // Used by GameObject.
    void Register(Component& c);
    void OnActivated(GameObject& object);
    void Retag(GameObject& object, const std::string& from, const std::string& to);
    void OnDeactivated(GameObject& object);
    void AwakeComponent(Component& c);
    /// Something that decides whether a component may start changed (an enable, a new parent).
    void NoteStartStateChanged() {
        startStateChanged_ = true;
        ++hierarchyVersion_;
    }
    /// Changes whenever an object may have become active or inactive in its hierarchy, been
    /// marked for destruction or been destroyed: an answer kept from a look-up over objects'
    /// liveness holds while it stays the same.
    std::uint64_t hierarchyVersion() const { return hierarchyVersion_; }
    /// Unique to this scene within its runtime.
    std::uint64_t serial() const { return serial_; }
    const std::shared_ptr<ObjectTable>& table() const { return table_; }
    bool building() const { return buildDepth_ > 0; }

private:
    template <class T>
    const std::vector<ComponentIndex::Entry>& IndexOf() const {
        return index_.List(
            typeid(T), [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; },
            components_);
    }
    template <class T>
    static T* CastTo(Component* c) {
        // The index holds only matches: a plain cast where the type allows one.
        if constexpr (std::is_base_of_v<Component, T>)
            return static_cast<T*>(c);
        else
            return dynamic_cast<T*>(c);
    }
    /// Drops a component from the per-frame lists it is still in.
    void Unlist(Component& c);
    void MarkDestroying(GameObject& object);
    void DestroyObjectNow(GameObject& object);
    void DestroyComponentNow(Component& c);
    void EndBuild();

    Runtime* runtime_;
    int buildIndex_;
    std::uint64_t serial_;
    std::string name_;
    std::shared_ptr<ObjectTable> table_ = std::make_shared<ObjectTable>();
    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order; null where destroyed
    std::size_t freeObjectSlots_ = 0;
    std::vector<std::size_t> destroyedSlots_;  // freed at the end of FlushDestroys
    /// Objects by tag other than the default one, in creation order, so a tag look-up costs its
    /// matches rather than every object.
    std::unordered_map<std::string, std::vector<GameObject*>> tagged_;
    const std::vector<GameObject*>* Tagged(std::string_view tag) const;
    std::vector<Component*> components_;  // creation order; null where removed
    // Those that may have Update / FixedUpdate work, in creation order; a component whose hook
    // turns out to be the empty default leaves its list.
    std::vector<Component*> updaters_;
    std::vector<Component*> fixedUpdaters_;
    mutable ComponentIndex index_;
    std::vector<Component*> pendingStart_;
    std::size_t startsChecked_ = 0;  // a prefix of pendingStart_ found waiting, unchanged since
    bool startStateChanged_ = true;
    std::uint64_t hierarchyVersion_ = 0;
    std::vector<Component*> pendingAwake_;
    std::vector<Handle<GameObject>> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    std::vector<std::unique_ptr<FrameSystem>> systems_;
    std::uint64_t nextCreationOrder_ = 0;
    int buildDepth_ = 0;
    bool tearingDown_ = false;
};

}  // namespace orv
