#include "content/bots/BotPilot.hpp"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Controls.hpp"
#include "game/hangar/LoginManager1.hpp"
#include "game/monsters/Coin.hpp"
#include "game/monsters/Monster.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkTransform.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

namespace {
Vec3 SampledVelocity(const GameObject& object) {
    // A remote object's velocity is the one its pose samples carry.
    if (auto* motion = object.GetComponent<NetworkTransform>()) return motion->motion().velocity;
    return Vec3(0.0f);
}
}  // namespace

BotPilot::Goal BotPilot::MakeGoal(GameObject& target, float keep, bool fire, bool circle,
                                  float cone) {
    Goal g;
    g.target = Handle<GameObject>(&target);
    g.keep = keep;
    g.fire = fire;
    g.circle = circle;
    g.cone = cone;
    return g;
}

bool BotPilot::GaveUp(const GameObject& coin) const {
    for (const Handle<GameObject>& h : givenUp_)
        if (h.Get() == &coin) return true;
    return false;
}

bool BotPilot::ChooseGoal(SpaceshipController& own, Goal& goal) const {
    Scene& scene = runtime_.scene();
    const Vec3 me = own.transform().position();
    SpaceshipController* ship = nullptr;
    float shipDistance = 0;
    for (SpaceshipController* s : scene.FindObjectsOfType<SpaceshipController>()) {
        if (s == &own || s->health <= 0.0f) continue;
        const float d = Distance(s->transform().position(), me);
        if (!ship || d < shipDistance) {
            ship = s;
            shipDistance = d;
        }
    }
    // A Serenity with its beam ready holds off at the beam's range and takes aim, rather than
    // circling in close where the beam, which moves off, would pass the target by.
    const bool beamReady = runtime_.profile().GetFloat(ProfileKeys::kShipType, 0.0f) == 0.0f &&
                           own.cooldownSkill == 0.0f;
    auto fightShip = [&] {
        goal = MakeGoal(ship->gameObject(), beamReady ? beamHoldDistance : keepDistance, true,
                        !beamReady, fireConeDegrees);
        return true;
    };
    if (ship && shipDistance < shipNearRange) return fightShip();

    Coin* coin = nullptr;
    float coinDistance = coinRange;
    for (Coin* c : scene.FindObjectsOfType<Coin>()) {
        if (c->gameObject().IsDestroying() || GaveUp(c->gameObject())) continue;
        const float d = Distance(c->transform().position(), me);
        if (d < coinDistance) {
            coin = c;
            coinDistance = d;
        }
    }
    if (coin) {
        goal = MakeGoal(coin->gameObject(), -10.0f, false, false, 0.0f);
        goal.coin = true;
        return true;
    }

    // The nearest monster, counting higher levels as much farther: a weak pilot starts small.
    Monster* monster = nullptr;
    float best = 0;
    for (Monster* m : scene.FindObjectsOfType<Monster>()) {
        if (m->health <= 0.0f || m->gameObject().IsDestroying()) continue;
        float score = Distance(m->transform().position(), me) * (1.0f + m->LVL);
        // One that is already chasing this ship comes first: it is shot back at.
        if (m->isFollowing && m->closestSpaceship.Get() == &own.gameObject()) score *= 0.01f;
        if (!monster || score < best) {
            monster = m;
            best = score;
        }
    }
    if (monster) {
        // Fired at from just beyond where it would notice the ship, so it never fires back.
        const float reach = std::max(monster->detectionRange, monster->attackRange);
        goal = MakeGoal(monster->gameObject(), reach + monsterStandOff, true, false,
                        monsterConeDegrees);
        return true;
    }
    if (ship) return fightShip();
    return false;
}

void BotPilot::InHangar(double now) {
    LoginManager1* hangar = runtime_.scene().FindObjectOfType<LoginManager1>();
    GameObject* letsGo = hangar ? hangar->LetsGoButton.Get() : nullptr;
    if (!letsGo || !letsGo->activeInHierarchy()) {
        hangarSince_ = -1.0;
        return;
    }
    if (hangarSince_ < 0.0) hangarSince_ = now;
    if (now - hangarSince_ < hangarSeconds) return;
    hangarSince_ = -1.0;
    if (Button* button = letsGo->GetComponent<Button>()) button->Press();
}

void BotPilot::Poll(Input& input, double now) {
    InHangar(now);
    input.SetKey(Key::W, false);
    input.SetKey(Key::S, false);
    input.SetKey(Key::A, false);
    input.SetKey(Key::D, false);
    input.SetKey(Key::F, false);
    input.SetKey(Key::Z, false);
    SpaceshipController* own = own_.Get();
    if (!own || !own->HasInputAuthority()) {
        own = nullptr;
        for (SpaceshipController* s : runtime_.scene().FindObjectsOfType<SpaceshipController>()) {
            if (s->HasInputAuthority()) own = s;
        }
        own_ = own;
    }
    if (!own) return;
    // A new target a few times a second, or at once when the old one is gone.
    if (!goal_.target.Get() || now - chosenAt_ >= rethinkSeconds) {
        chosenAt_ = now;
        if (!ChooseGoal(*own, goal_)) goal_ = Goal{};
    }
    GameObject* target = goal_.target.Get();
    if (target != chasing_.Get()) {
        chasing_ = target;
        chasingSince_ = now;
    }
    // A coin it cannot reach (inside a rock, say) is left for good after a while.
    if (target && goal_.coin && now - chasingSince_ > coinPatienceSeconds) {
        std::erase_if(givenUp_, [](const Handle<GameObject>& h) { return !h.Get(); });
        givenUp_.emplace_back(target);
        chosenAt_ = -1e9;
        goal_ = Goal{};
        return;
    }
    if (!target) return;
    const Goal& goal = goal_;
    const Vec3 goalPosition = target->transform().position();
    const Vec3 goalVelocity = SampledVelocity(*target);
    const Transform& me = own->transform();
    const float best = Distance(goalPosition, me.position());

    // Aim where the target will be when a bolt gets there (bolts do not inherit the ship's
    // velocity).
    const float flight = own->laserSpeed > 1.0f ? best / own->laserSpeed : 0.0f;
    const Vec3 aimPoint = goalPosition + goalVelocity * flight;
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
    const float desired = Clamp((best - goal.keep) * 0.5f, 0.0f, cruiseSpeed);
    const bool facing = std::abs(yawError) < 90.0f && std::abs(pitchError) < 90.0f;
    if (facing && closing < desired - 1.0f) input.SetKey(Key::W, true);
    if (closing > desired + 4.0f) input.SetKey(Key::S, true);
    if (goal.fire && std::abs(yawError) < goal.cone && std::abs(pitchError) < goal.cone &&
        best < fireRange)
        input.SetKey(Key::F, true);
    // The ship's step picks what Z fires: the beam, the heavy missile, or nothing (X-wing).
    const bool serenity = runtime_.profile().GetFloat(ProfileKeys::kShipType, 0.0f) == 0.0f;
    const bool beamAimed = std::abs(yawError) < beamConeDegrees &&
                           std::abs(pitchError) < beamConeDegrees && best > beamMinRange &&
                           best < beamMaxRange;
    const bool missileAimed =
        std::abs(yawError) < goal.cone && std::abs(pitchError) < goal.cone && best < fireRange;
    if (goal.fire && (serenity ? beamAimed : missileAimed)) input.SetKey(Key::Z, true);
    // Circle a ship within range, so scenery between the two does not block the fight for
    // long; the direction flips every few seconds.
    if (goal.circle && best < circleRange) {
        const bool right = static_cast<long long>(now / strafeSeconds) % 2 == 0;
        input.SetKey(right ? Key::D : Key::A, true);
    }
}

}  // namespace orv
