#include "content/bots/BotPilot.hpp"

#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkTransform.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

void BotPilot::Poll(Input& input, double now) {
    SpaceshipController* own = nullptr;
    for (SpaceshipController* s : runtime_.scene().FindObjectsOfType<SpaceshipController>()) {
        if (s->HasInputAuthority()) own = s;
    }
    input.SetKey(Key::W, false);
    input.SetKey(Key::S, false);
    input.SetKey(Key::A, false);
    input.SetKey(Key::D, false);
    input.SetKey(Key::F, false);
    input.SetKey(Key::Z, false);
    if (!own) return;
    const Transform& me = own->transform();
    SpaceshipController* target = nullptr;
    float best = 0;
    for (SpaceshipController* s : runtime_.scene().FindObjectsOfType<SpaceshipController>()) {
        if (s == own || s->health <= 0.0f) continue;
        const float d = Distance(s->transform().position(), me.position());
        if (!target || d < best) {
            target = s;
            best = d;
        }
    }
    if (!target) return;

    // Aim where the target will be when a bolt gets there (bolts do not inherit the ship's
    // velocity); a remote ship's velocity is the one its pose samples carry.
    Vec3 targetVelocity(0.0f);
    if (auto* motion = target->GetComponent<NetworkTransform>())
        targetVelocity = motion->motion().velocity;
    const float flight = own->laserSpeed > 1.0f ? best / own->laserSpeed : 0.0f;
    const Vec3 aimPoint = target->transform().position() + targetVelocity * flight;
    // Where the aim point lies in the ship's own frame, as yaw and pitch errors in degrees.
    const Vec3 toTarget = aimPoint - me.position();
    const Vec3 dir = Normalized(toTarget);
    const Vec3 local = me.InverseTransformDirection(dir);
    const float yawError = std::atan2(local.x, local.z) * 57.29578f;
    const float pitchError =
        std::atan2(-local.y, std::sqrt(local.x * local.x + local.z * local.z)) * 57.29578f;
    // The look step multiplies the axes by the sensitivity; ask for a fraction of the error
    // per frame so the turn eases in.
    const float sensitivity = own->lookSensitivity > 0 ? own->lookSensitivity : 1.0f;
    input.AddMouseAxes(Vec2(Clamp(yawError * 0.25f, -6, 6), Clamp(-pitchError * 0.25f, -6, 6)) /
                       sensitivity);

    // Close in at a speed that falls with the distance, braking when too fast.
    const Vec3 velocity = own->rb ? own->rb->velocity() : Vec3(0.0f);
    const float closing = glm::dot(velocity, dir);
    const float desired = Clamp((best - keepDistance) * 0.5f, 0.0f, cruiseSpeed);
    const bool facing = std::abs(yawError) < 90.0f && std::abs(pitchError) < 90.0f;
    if (facing && closing < desired - 1.0f) input.SetKey(Key::W, true);
    if (closing > desired + 4.0f) input.SetKey(Key::S, true);
    const bool onTheNose =
        std::abs(yawError) < fireConeDegrees && std::abs(pitchError) < fireConeDegrees;
    if (onTheNose && best < fireRange) input.SetKey(Key::F, true);
    // The ship's step picks what Z fires: the beam, the heavy missile, or nothing (X-wing).
    const bool serenity = runtime_.profile().GetFloat(ProfileKeys::kShipType, 0.0f) == 0.0f;
    const bool beamAimed = std::abs(yawError) < beamConeDegrees &&
                           std::abs(pitchError) < beamConeDegrees && best > beamMinRange &&
                           best < beamMaxRange;
    if (serenity ? beamAimed : onTheNose && best < fireRange) input.SetKey(Key::Z, true);
    // Circle the target within range, so scenery between the two does not block the fight
    // for long; the direction flips every few seconds.
    if (best < circleRange) {
        const bool right = static_cast<long long>(now / strafeSeconds) % 2 == 0;
        input.SetKey(right ? Key::D : Key::A, true);
    }
}

}  // namespace orv
