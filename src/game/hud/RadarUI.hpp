#pragma once
// The ship's radar. On the pilot's peer it marks the nearest target in range every frame with a
// marker above it (name, distance, a scale that grows with the distance and a picture that
// changes when the target lies off the nose or on it); on every peer it answers
// `FindNearestObject`, which the missile weapons use to pick their target.
#include <array>
#include <string>
#include <string_view>

#include "engine/Handle.hpp"
#include "engine/TemplateRef.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class GameObject;
class Image;
class NetworkObject;

/// Objects whose names begin with one of these are never radar targets: shots, chat signals,
/// spawn areas and stray helper shapes.
inline constexpr std::array<std::string_view, 8> kRadarSkippedPrefixes = {
    "ChatSignal", "MonsterGeneration", "leaser", "Collider",
    "Missile",    "Cylinder",          "Sphere", "MonsterLaser"};

/// True when the radar skips objects of this name (a case-sensitive prefix test).
bool IsRadarSkippedName(std::string_view name);

class RadarUI final : public NetworkBehaviour {
public:
    Handle<NetworkObject> player;  ///< centre of the search; the ship's own networked object
    TemplateRef uiTemplate;        ///< the marker: an image and optionally a text
    std::string defaultRadarSprite;
    std::string aimRadarSprite;
    float minScale = 0.01f;
    float maxScale = 1.0f;
    float detectionRadius = 3000.0f;
    Handle<GameObject> currentUIInstance;
    Handle<Image> radarImage;

    /// The nearest qualifying networked object strictly closer than `detectionRadius` to
    /// `player`, or null. Changes nothing; answers on any peer.
    NetworkObject* FindNearestObject() const;
    /// True exactly when FindNearestObject would return an object; stops at the first one found,
    /// for callers that only need to know whether there is a target.
    bool HasTargetInRange() const;
    /// Places, scales, labels and pictures the live marker for `nearestObject`.
    void UpdateUI(NetworkObject& nearestObject);

    void Update(float dt) override;
    void OnDestroy() override;

private:
    void RemoveMarker();
};

}  // namespace orv
