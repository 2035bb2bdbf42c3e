#pragma once
// How a monster's clips look: the animation player holds only the clip's name, so this moves
// the monster's body (a child of the networked root) for each clip, and bursts into an
// explosion the first time the monster's health reaches 0, on every peer.
#include <cstdint>

#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "engine/TemplateRef.hpp"

namespace orv {

class Animator;
class Monster;
class Transform;

class MonsterLook final : public Component {
public:
    Handle<Transform> body;
    TemplateRef deathEffectTemplate;
    float size = 1.0f;

    void Start() override;
    void Update(float dt) override;

private:
    Handle<Monster> monster_;
    Handle<Animator> anim_;
    int lastChange_ = -1;
    float clipTime_ = 0.0f;
    float age_ = 0.0f;
    bool burst_ = false;
};

}  // namespace orv
