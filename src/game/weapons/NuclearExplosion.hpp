#pragma once
// The heavy missile's blast: for a few seconds after it appears it damages, at fixed intervals,
// every networked object within a large sphere, by bands of distance from its centre. It
// spares nobody, not even the ship whose missile set it off.
#include <string>

#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

class Collider;

class NuclearExplosion final : public Component {
public:
    float explosionDuration = 5.0f;
    float radius = 2000.0f;
    int damageCloseRange = 500;  ///< distance up to 500
    int damageMidRange = 200;    ///< distance over 500, up to 1000
    int damageFarRange = 50;     ///< distance over 1000, up to 2000
    std::string shooterName;     ///< set on the template; every receiver is told this name
    float elapsedTime = 0.0f;
    float nextDamageTime = 0.0f;
    float damageInterval = 1.0f;

    /// One pass around `explosionPosition`.
    void ApplyDamageByDistance(Vec3 explosionPosition);
    void ApplyDamage(Collider& hit, int damageAmount, Vec3 explosionPosition, float distance);

    /// The band damage for a distance from the centre, or 0 beyond the outer band.
    int BandDamage(float distance) const;

    void Start() override;
    void Update(float dt) override;
};

}  // namespace orv
