/*
 * Resolves the other side of a contact to its body's object, else its collider's, so `collider`
 * must be set whenever `rigidbody` is null.
 */
#include "physics/Collision.hpp"

#include "engine/GameObject.hpp"
#include "physics/Collider.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

GameObject& Collision::gameObject() const {
    return rigidbody ? rigidbody->gameObject() : collider->gameObject();
}

Transform& Collision::transform() const {
    return gameObject().transform();
}

}  // namespace orv
