/*
 * Answers every caller from one shared PlayerShipQuery kept as a runtime service, created on first
 * use. Two caches are stacked: handles found by tag, renewed when the frame or scene serial
 * changes, and plain pointers filtered from them, renewed when the hierarchy version moves.
 */
#include "game/monsters/PlayerShipQuery.hpp"

#include <memory>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"

namespace orv {

const std::vector<GameObject*>& PlayerShipQuery::Ships(Runtime& runtime) {
    PlayerShipQuery* q = runtime.Service<PlayerShipQuery>();
    if (!q) q = &runtime.SetService(std::make_unique<PlayerShipQuery>());
    const std::uint64_t frame = runtime.time().frameCount;
    Scene& scene = runtime.scene();
    if (q->frame_ != frame || q->scene_ != scene.serial()) {
        q->frame_ = frame;
        q->scene_ = scene.serial();
        // Makes the version test below fail, so a new search is filtered even if the hierarchy
        // version has not moved.
        q->liveVersion_ = ~std::uint64_t{0};
        q->found_.clear();
        for (GameObject* o : scene.FindGameObjectsWithTag("Player")) q->found_.emplace_back(o);
    }
    if (q->liveVersion_ == scene.hierarchyVersion()) return q->live_;
    q->liveVersion_ = scene.hierarchyVersion();
    // Handles, so a ship destroyed or deactivated since the search drops out at once.
    q->live_.clear();
    for (const Handle<GameObject>& h : q->found_) {
        GameObject* o = h.Get();
        if (o && !o->IsDestroying() && o->activeInHierarchy()) q->live_.push_back(o);
    }
    // This is the shared list itself, so a later call may clear and refill it under a caller still
    // holding the reference.
    return q->live_;
}

}  // namespace orv
