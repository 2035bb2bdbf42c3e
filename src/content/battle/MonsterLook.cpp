/*
 * Poses a monster's body from its current clip and sets off its death effect. Start looks up the
 * Monster and Animator on the same object, and Update works the pose out afresh each frame from
 * two clocks: the time since the start and the time since the last clip change. A missing body
 * skips the pose but not the death effect.
 */
#include "content/battle/MonsterLook.hpp"

#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/render/Animator.hpp"
#include "game/monsters/Monster.hpp"

namespace orv {

void MonsterLook::Start() {
    monster_ = gameObject().GetComponent<Monster>();
    anim_ = gameObject().GetComponent<Animator>();
}

void MonsterLook::Update(float dt) {
    age_ += dt;
    Monster* monster = monster_.Get();
    // Health stays at or below 0 on later frames, so burst_ is what keeps the effect to one. An
    // empty template name still sets it.
    if (monster && !burst_ && monster->health <= 0.0f) {
        burst_ = true;
        if (!deathEffectTemplate.empty())
            scene().Instantiate(deathEffectTemplate.name, transform().position(), QuatIdentity());
    }
    Transform* t = body.Get();
    if (!t) return;
    Animator* anim = anim_.Get();
    if (!anim) {
        // No clips above level 10: the body just turns slowly.
        t->SetLocalRotation(Euler(0.0f, age_ * 12.0f, 0.0f));
        return;
    }
    // lastChange_ starts at -1, so a first count of 0 or more also resets the clip's clock.
    if (anim->changes() != lastChange_) {
        lastChange_ = anim->changes();
        clipTime_ = 0.0f;
    }
    clipTime_ += dt;
    const std::string& clip = anim->currentClip();
    Vec3 offset(0.0f);
    Vec3 angles(0.0f, 0.0f, 0.0f);
    float scale = 1.0f;
    // Half a sine wave: 0 at the start, 0.4 * size at 0.175 s, back to 0 at 0.35 s. After that the
    // clip falls through to the idle bob.
    if (clip == Monster::ATTACK && clipTime_ < 0.35f) {
        offset.z = std::sin(clipTime_ / 0.35f * 3.14159f) * 0.4f * size;  // a lunge
    } else if (clip == Monster::DAMAGE && clipTime_ < 0.3f) {
        offset.x = std::sin(clipTime_ * 80.0f) * 0.12f * size;  // a shudder
        angles.z = std::sin(clipTime_ * 60.0f) * 8.0f;
    } else if (clip == Monster::DEATH) {
        // Held at 1 after one second, so the body stays at a fifth of its scale with one full turn
        // done.
        const float k = std::min(clipTime_, 1.0f);
        scale = 1.0f - 0.8f * k;
        angles.y = k * 360.0f;
    } else {
        offset.y = std::sin(age_ * 2.0f) * 0.15f * size;  // idle bob
        angles.y = std::sin(age_ * 0.7f) * 10.0f;
    }
    // All three are written every frame, even at their neutral values, so nothing of the previous
    // clip's pose is left over.
    t->SetLocalPosition(offset);
    t->SetLocalRotation(Euler(angles));
    t->SetLocalScale(Vec3(scale));
}

}  // namespace orv
