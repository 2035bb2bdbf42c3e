/*
 * Caches the object's Animator at start and cross-fades it to the requested clip, doing nothing
 * without one.
 */
#include "game/util/Animation_Test.hpp"

#include "engine/GameObject.hpp"
#include "engine/render/Animator.hpp"

namespace orv {

void Animation_Test::Start() {
    anim = GetComponent<Animator>();
}

void Animation_Test::Play(std::string_view clip) {
    if (Animator* a = anim.Get()) a->CrossFade(clip, kDefaultFade);
}

}  // namespace orv
