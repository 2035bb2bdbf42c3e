#include "game/hud/RadarUI.hpp"

#include <cmath>
#include <limits>

#include "core/Format.hpp"
#include "core/Math.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/ScreenMarker.hpp"
#include "engine/ui/Text.hpp"
#include "game/damage/DamageReceiver.hpp"
#include "game/weapons/MilitaryMissile.hpp"
#include "net/NetworkObject.hpp"
#include "physics/Collider.hpp"
#include "physics/PhysicsWorld.hpp"

namespace orv {

namespace {
constexpr float kAimConeDegrees = 20.0f;
constexpr float kMarkerHeight = 2.0f;        ///< scene units above the target
constexpr float kKilometresPerUnit = 10.0f;  ///< how the label reads a distance
}  // namespace

bool IsRadarSkippedName(std::string_view name) {
    for (std::string_view prefix : kRadarSkippedPrefixes) {
        if (name.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

namespace {

/// The tests a radar candidate must pass besides its distance.
bool IsRadarCandidate(const GameObject& object, const GameObject* self) {
    if (IsRadarSkippedName(object.name())) return false;
    if (&object == self || object.IsDestroying()) return false;
    // The collider's own object must be networked; a parent's networked object does not count,
    // so parts of a ship or a monster are not targets of their own.
    return object.GetComponent<NetworkObject>() != nullptr;
}

}  // namespace

NetworkObject* RadarUI::FindNearestObject() const {
    NetworkObject* centre = player.Get();
    if (!centre) return nullptr;
    PhysicsWorld* world = PhysicsWorld::Find(scene());
    if (!world) return nullptr;
    const Vec3 P = centre->transform().position();
    const GameObject* self = &centre->gameObject();
    constexpr float kLeftOut = std::numeric_limits<float>::quiet_NaN();
    // The nearest by distance to the candidate's position, the first in creation order on ties.
    Collider* nearest = world->OverlapSphereBest(
        P, detectionRadius, detectionRadius, [&](Collider& collider, float bound) {
            GameObject& object = collider.gameObject();
            // Farther than the best so far: it cannot win, whatever it is.
            const float d = Distance(P, object.transform().position());
            if (d > bound) return d;
            return IsRadarCandidate(object, self) ? d : kLeftOut;
        });
    return nearest ? nearest->gameObject().GetComponent<NetworkObject>() : nullptr;
}

bool RadarUI::HasTargetInRange() const {
    NetworkObject* centre = player.Get();
    if (!centre) return false;
    PhysicsWorld* world = PhysicsWorld::Find(scene());
    if (!world) return false;
    const Vec3 P = centre->transform().position();
    const GameObject* self = &centre->gameObject();
    constexpr float kLeftOut = std::numeric_limits<float>::quiet_NaN();
    // Every candidate ranks 0 under a limit of 1; once one is taken the bound drops to 0 and
    // the rest rank 1, which cannot win, so no further shape is tested.
    constexpr float kFound = 0.0f;
    constexpr float kLimit = 1.0f;
    const Collider* any =
        world->OverlapSphereBest(P, detectionRadius, kLimit, [&](Collider& collider, float bound) {
            if (bound < kLimit) return kLimit;
            GameObject& object = collider.gameObject();
            // Strictly inside the radius, as the nearest query asks.
            if (!(Distance(P, object.transform().position()) < detectionRadius)) return kLeftOut;
            return IsRadarCandidate(object, self) ? kFound : kLeftOut;
        });
    return any != nullptr;
}

void RadarUI::Update(float) {
    if (!HasInputAuthority()) return;
    NetworkObject* target = FindNearestObject();
    if (!target) {
        RemoveMarker();
        return;
    }
    if (!currentUIInstance) {
        GameObject* marker = scene().Instantiate(uiTemplate.name, &gameObject());
        if (!marker) return;  // the template is missing; the error is already logged
        currentUIInstance = marker;
        radarImage = marker->GetComponentInChildren<Image>(true);
    }
    UpdateUI(*target);
}

void RadarUI::UpdateUI(NetworkObject& nearestObject) {
    GameObject* marker = currentUIInstance.Get();
    NetworkObject* centre = player.Get();
    if (!marker || !centre) return;
    const Vec3 P = centre->transform().position();
    const Vec3 T = nearestObject.transform().position();
    marker->transform().SetPosition(T + Vec3(0.0f, kMarkerHeight, 0.0f));

    const float d = Distance(P, T);
    const float t = Clamp01(detectionRadius > 0.0f ? d / detectionRadius : 1.0f);
    const float s = minScale + (maxScale - minScale) * t;
    marker->transform().SetLocalScale(Vec3(s));

    if (Text* label = marker->GetComponentInChildren<Text>(true)) {
        label->text =
            nearestObject.gameObject().name() + "\n" + FormatF2(d * kKilometresPerUnit) + " KM";
        if (auto* edge = marker->GetComponent<ScreenMarker>()) edge->label = label->text;
    }

    const Vec3 v = T - P;
    const Vec3 f = centre->transform().forward();
    const float lengths = Magnitude(v) * Magnitude(f);
    float angle = 0.0f;
    if (!(lengths < 1e-15f))
        angle = std::acos(Clamp(glm::dot(v, f) / lengths, -1.0f, 1.0f)) * 57.29578f;
    Image* image = radarImage.Get();
    if (!(angle < kAimConeDegrees)) {
        if (image) image->sprite = defaultRadarSprite;
        return;
    }
    if (image) image->sprite = aimRadarSprite;

    // A homing missile carrying this radar is re-aimed at the current target.
    auto* missile = centre->gameObject().GetComponent<MilitaryMissile>();
    if (!missile) return;
    const std::string shooter = missile->shooterName.get().str();
    GameObject* shooterObject = scene().Find(shooter);
    if (!shooterObject) {
        runtime().log().Error("Shooter's scene object named \"" + shooter + "\" not found!");
        return;
    }
    DamageReceiver* ship = ShipReceiver(*shooterObject);
    if (!ship) {
        runtime().log().Error("Shooter's SpaceshipController component not found!");
        return;
    }
    missile->SetMissileProperties(missile->damage, ship->DisplayName(), &nearestObject);
}

void RadarUI::RemoveMarker() {
    if (GameObject* marker = currentUIInstance.Get()) scene().Destroy(*marker);
    currentUIInstance = nullptr;
    radarImage = nullptr;
}

void RadarUI::OnDestroy() {
    currentUIInstance = nullptr;
    radarImage = nullptr;
}

}  // namespace orv
