/*
 * Runs one enemy's frame: pick the nearest player ship, chase it inside `detectionRange`, shoot on
 * a cooldown inside `attackRange`, then refresh the labels and the bar. `Awake` has to store the
 * template's health before `Start` calls `StartHealth`, because `StartingHealth` hands that stored
 * value to copies that do not own the networked one. Shots and coins leave as remote calls, whose
 * bodies `FireLaser` and `Coin` spawn objects through the session. Damage lowers the same `health`
 * that the label and bar read, and a death ends in a delayed despawn.
 */
#include "game/monsters/Monster.hpp"

#include <limits>
#include <vector>

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/render/Animator.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/TextLabel3D.hpp"
#include "game/monsters/Coin.hpp"
#include "game/monsters/PlayerShipQuery.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/weapons/Laser.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/Session.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

void Monster::Awake() {
    templateHealth_ = health;
}

float Monster::StartingHealth() const {
    // A copy that does not own the health receives the owner's current value, already raised
    // at the owner's start (or lowered by hits since), so its bar counts from the template's.
    return !IsSpawned() || HasStateAuthority() ? health.get() : templateHealth_;
}

Vec3 Monster::MoveTowards(Vec3 from, Vec3 to, float maxStep) {
    const Vec3 d = to - from;
    const float length = Magnitude(d);
    // With `maxStep` 3, a gap of 10 advances 3 units, while a gap of 2 lands exactly on `to`. The
    // zero test keeps the division below from seeing a zero length even if `maxStep` is negative.
    if (length <= maxStep || length == 0.0f) return to;
    return from + d * (maxStep / length);
}

void Monster::Start() {
    anim = gameObject().GetComponent<Animator>();
    // Must come before `UpdateUI`, which divides by `MaxHealth`, and that is 0 until this hook
    // sets it.
    StartHealth();
    UpdateUI();
}

void Monster::Update(float dt) {
    BeforeSearch();
    FindClosestSpaceship();
    if (GameObject* ship = closestSpaceship.Get()) {
        const float d = Distance(transform().position(), ship->transform().position());
        if (d <= detectionRange) {
            FollowSpaceship(dt);
            const double now = runtime().time().time;
            // With the default cooldown of 2, a shot at 7.5 allows the next from 9.5. Since
            // `lastAttackTime` starts at 0, the first shot also waits until the clock reads 2.
            // This test sits inside the detection check, so an `attackRange` beyond
            // `detectionRange` gains nothing.
            if (d <= attackRange && now >= static_cast<double>(lastAttackTime) + attackCooldown) {
                AttackSpaceship();
                lastAttackTime = static_cast<float>(now);
            }
        } else {
            StopFollowingSpaceship();
        }
    } else {
        StopFollowingSpaceship();
    }
    UpdateUI();
}

// Looks at ships at any distance; `Update` applies the ranges afterwards. The strict comparison
// keeps the earlier ship on a tie, and an empty list clears the handle, which ends the pursuit.
void Monster::FindClosestSpaceship() {
    GameObject* nearest = nullptr;
    float best = std::numeric_limits<float>::infinity();
    const Vec3 here = transform().position();
    for (GameObject* candidate : PlayerShipQuery::Ships(runtime())) {
        const float d = Distance(here, candidate->transform().position());
        if (d < best) {
            best = d;
            nearest = candidate;
        }
    }
    closestSpaceship = nearest;
}

void Monster::FollowSpaceship(float dt) {
    GameObject* ship = closestSpaceship.Get();
    if (!ship) return;
    // The level adds directly to units per second: the defaults 3.5 and 1 give 4.5, so a frame of
    // 0.02 s moves 0.09 units. The same product is passed as the turn amount.
    const float speed = moveSpeed + LVL;
    MoveAndFace(ship->transform().position(), speed * dt, speed * dt);
    isFollowing = true;
    auto* controller = ship->GetComponent<SpaceshipController>();
    // The flag limits the message to one per pursuit; `StopFollowingSpaceship` rearms it.
    if (controller && !SendDetectedLog) {
        controller->AddLog(" \r\n Monster Detected Our Spaceship");
        SendDetectedLog = true;
    }
}

void Monster::StopFollowingSpaceship() {
    // Called every frame without a ship in range, so this return keeps the idle fade from
    // restarting each time.
    if (!isFollowing) return;
    SendDetectedLog = false;
    CrossFade(IDLE);
    isFollowing = false;
}

void Monster::AttackSpaceship() {
    RPC_FireLaser();
    CrossFade(ATTACK);
    runtime().log().Debug(AttackLine());  // one a shot, on every peer: detail, not news
}

void Monster::FireLaser() {
    Transform* muzzle = laserSpawnPoint.Get();
    Session* s = session();
    if (laserTemplate.empty() || !muzzle || !s || !Object()) return;
    NetworkObject* spawned = s->Spawn(laserTemplate.name, muzzle->position(), muzzle->rotation(),
                                      Object()->InputAuthority());
    if (!spawned) return;
    GameObject& bolt = spawned->gameObject();
    Laser* laser = bolt.GetComponent<Laser>();
    if (!laser) return;
    // The hook has to run before the launch because it returns the speed. A bolt without a
    // `Rigidbody` is still prepared but gets no velocity here.
    const float speed = PrepareBolt(bolt, *laser);
    if (Rigidbody* body = bolt.GetComponent<Rigidbody>())
        body->SetVelocity(muzzle->forward() * speed);
}

void Monster::Coin() {
    Transform* muzzle = laserSpawnPoint.Get();
    Session* s = session();
    if (coinTemplate.empty() || !s || !Object()) return;
    const Vec3 at = muzzle ? muzzle->position() : transform().position();
    const Quat rotation = muzzle ? muzzle->rotation() : transform().rotation();
    if (!s->Spawn(coinTemplate.name, at, rotation, Object()->InputAuthority())) return;
    // Oldest first: look-ups by type come in creation order.
    std::vector<NetworkObject*> owned;
    // The `orv::` qualifier is needed: inside this class plain `Coin` names the member function.
    for (orv::Coin* coin : scene().FindObjectsOfType<orv::Coin>()) {
        NetworkObject* o = coin->Object();
        if (o && o->IsAttached() && o->HasStateAuthority()) owned.push_back(o);
    }
    // Adding on the left avoids unsigned wrap-around when fewer coins exist than the cap. With 203
    // owned and a cap of 200, indices 0 to 2 go, the three oldest.
    for (std::size_t i = 0; i + maxLiveCoins < owned.size(); ++i) s->Despawn(*owned[i]);
}

bool Monster::TakeDamage(float damageAmount, std::string_view /*shooterName*/) {
    health = health - damageAmount;
    UpdateHealthBar();
    // Exactly zero counts as dead: a hit of 30 on 30 health goes on to the coins and returns true.
    if (health > 0.0f) {
        CrossFade(DAMAGE);
        return false;
    }
    const int coins = CoinsOnDeath();
    for (int i = 0; i < coins; ++i) RPC_Coin();
    CrossFade(DEATH);
    StartRoutine(DespawnAfterDelay(1.0f));
    return true;
}

// The object is looked up after the wait, not before, since it may have been detached or begun
// destruction in the meantime.
Routine Monster::DespawnAfterDelay(float delay) {
    co_await Wait(delay);
    NetworkObject* object = Object();
    // Only the owner of the monster's state may remove it; the others follow its despawn.
    if (!object || !object->IsAttached() || !object->HasStateAuthority() ||
        gameObject().IsDestroying())
        co_return;
    object->session()->Despawn(*object);
}

void Monster::UpdateUI() {
    // Every frame on every peer for every monster: texts are rebuilt only when they change.
    if (TextLabel3D* label = nameText.Get(); label && label->text != monsterName)
        label->text = monsterName;
    if (TextLabel3D* label = healthText.Get()) {
        const float shown = health.get();
        // `shownHealth_` starts as NaN, which equals nothing, so the negated comparison makes the
        // first pass write the label.
        if (!(shown == shownHealth_) || label->text.empty()) {
            label->text = FormatF1(shown);
            shownHealth_ = shown;
        }
    }
    UpdateHealthBar();
}

void Monster::UpdateHealthBar() {
    if (Image* bar = healthBarFill.Get()) bar->SetFillAmount(health / MaxHealth);
}

void Monster::Place(Vec3 position, Quat rotation) {
    // Written straight to the transform rather than as a teleport: the pursuit is continuous,
    // so receivers blend it along the sampled velocity instead of snapping every frame.
    transform().SetPositionAndRotation(position, rotation);
}

void Monster::CrossFade(std::string_view clip) {
    if (LVL > kClipLevelLimit) return;
    if (Animator* a = anim.Get()) a->CrossFade(clip, kCrossFadeSeconds);
}

}  // namespace orv
