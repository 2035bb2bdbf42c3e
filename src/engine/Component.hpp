#pragma once
// Base of every behaviour attached to a scene object. Hooks run on the main thread:
// Awake when the object is built (after its template finishes), Start before the first
// FixedUpdate or Update, FixedUpdate on every fixed step, Update once a frame, contact
// hooks after each physics step, OnDestroy when the object or component is destroyed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/ObjectId.hpp"
#include "engine/Routine.hpp"

namespace orv {

class GameObject;
class Transform;
class Runtime;
class Scene;
class Collider;
struct Collision;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    Scene& scene() const;
    Runtime& runtime() const;

    /// Disabled components get no Start, Update, FixedUpdate or contact hooks.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    /// Enabled and on an object that is active in the hierarchy.
    bool isActiveAndEnabled() const;
    /// Serial number, unique within the runtime; keys routines and handles.
    std::uint64_t serial() const { return serial_; }
    bool IsDestroying() const { return destroying_; }
    /// Its slot in the scene's object table, which handles check.
    ObjectId tableId() const { return tableId_; }

    virtual void Awake() {}
    virtual void Start() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    /// The defaults do nothing and tell the scene so: a component that keeps them costs
    /// nothing per step or per frame after the first.
    virtual void FixedUpdate(float /*dt*/) { noFixedUpdate_ = true; }
    virtual void Update(float /*dt*/) { noUpdate_ = true; }
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(Collision& /*collision*/) {}
    virtual void OnDestroy() {}

    /// Starts a routine owned by this component; it dies with the component.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    /// Calls `fn` after `delay` seconds of game time, under `name` (a named delayed call).
    void Invoke(std::string name, float delay, std::function<void()> fn);
    /// Calls `fn` after `delay` seconds and then every `rate` seconds.
    void InvokeRepeating(std::string name, float delay, float rate, std::function<void()> fn);
    /// Cancels the delayed calls under `name` (all of them when empty).
    void CancelInvoke(std::string_view name = {});
    bool IsInvoking(std::string_view name = {}) const;

    template <class T>
    T* GetComponent() const;

private:
    friend class GameObject;
    friend class Scene;
    GameObject* owner_ = nullptr;
    std::uint64_t serial_ = 0;
    ObjectId tableId_{};  // its slot in the scene's table, for handles
    std::size_t sceneIndex_ = 0;
    std::size_t updateIndex_ = 0;
    std::size_t fixedUpdateIndex_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledHookRan_ = false;
    bool destroying_ = false;
    bool noUpdate_ = false;  // set by the default hooks
    bool noFixedUpdate_ = false;
};

}  // namespace orv
