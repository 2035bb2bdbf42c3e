/*
 * Reads the runtime's clock, against which Play and elapsed measure time.
 */
#include "engine/render/ParticleEffect.hpp"

#include "engine/Runtime.hpp"

namespace orv {

double ParticleEffect::Now() const {
    return runtime().time().time;
}

}  // namespace orv
