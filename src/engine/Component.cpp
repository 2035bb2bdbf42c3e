/*
 * Connects a component to its owner, scene and runtime; these calls go through owner_, which must
 * be set first. Routines and delayed calls live in the runtime's scheduler, keyed by this
 * component's serial.
 */
#include "engine/Component.hpp"

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"

namespace orv {

Transform& Component::transform() const {
    return owner_->transform();
}
Scene& Component::scene() const {
    return owner_->scene();
}
Runtime& Component::runtime() const {
    return owner_->scene().runtime();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // Comes before the early return, so the scene hears of an enable even when no hook runs.
    if (enabled) owner_->scene().NoteStartStateChanged();
    if (!awoken_ || !owner_->activeInHierarchy()) return;
    if (enabled) {
        // Set before the hook, so a component that disables itself inside OnEnable still gets its
        // OnDisable.
        enabledHookRan_ = true;
        OnEnable();
    } else if (enabledHookRan_) {
        enabledHookRan_ = false;
        OnDisable();
    }
}

RoutineId Component::StartRoutine(Routine routine) {
    return runtime().routines().Start(serial_, std::move(routine));
}
void Component::StopRoutine(RoutineId id) {
    runtime().routines().Stop(id);
}
void Component::StopAllRoutines() {
    auto& r = runtime().routines();
    // Keep delayed calls: only routines stop here.
    r.StopOwnerRoutines(serial_);
}
void Component::Invoke(std::string name, float delay, std::function<void()> fn) {
    runtime().routines().Invoke(serial_, std::move(name), delay, std::move(fn));
}
void Component::InvokeRepeating(std::string name, float delay, float rate,
                                std::function<void()> fn) {
    // The same call as a single Invoke, with the rate added to make it repeat.
    runtime().routines().Invoke(serial_, std::move(name), delay, std::move(fn), rate);
}
void Component::CancelInvoke(std::string_view name) {
    runtime().routines().CancelInvoke(serial_, name);
}
bool Component::IsInvoking(std::string_view name) const {
    return runtime().routines().IsInvoking(serial_, name);
}

}  // namespace orv
