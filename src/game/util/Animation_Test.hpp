#pragma once
// Plays the monster clips on request (UI controls or animation events call these).
#include <string_view>

#include "engine/Component.hpp"
#include "engine/Handle.hpp"

namespace orv {

class Animator;

class Animation_Test final : public Component {
public:
    static constexpr std::string_view IDLE = "Anim_Idle";
    static constexpr std::string_view RUN = "Anim_Run";
    static constexpr std::string_view ATTACK = "Anim_Attack";
    static constexpr std::string_view DAMAGE = "Anim_Damage";
    static constexpr std::string_view DEATH = "Anim_Death";
    /// The animation player's fade time when none is given.
    static constexpr float kDefaultFade = 0.3f;

    Handle<Animator> anim;

    void Start() override;
    void IdleAni() { Play(IDLE); }
    void RunAni() { Play(RUN); }
    void AttackAni() { Play(ATTACK); }
    void DamageAni() { Play(DAMAGE); }
    void DeathAni() { Play(DEATH); }

private:
    void Play(std::string_view clip);
};

}  // namespace orv
