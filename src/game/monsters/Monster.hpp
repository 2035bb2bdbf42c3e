#pragma once
// A computer-controlled enemy. Every peer runs the search, the pursuit, the attack decision
// and the labels on its own copy; the state authority's movement is what the others see, and
// only its remote calls fire bolts and drop coins. `StoneMonster` and `SpaceshipMonster` share
// this design and differ only in the hooks below.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "core/Math.hpp"
#include "engine/Handle.hpp"
#include "engine/TemplateRef.hpp"
#include "game/damage/DamageReceiver.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class Animator;
class GameObject;
class Image;
class Laser;
class TextLabel3D;
class Transform;

class Monster : public NetworkBehaviour, public DamageReceiver {
public:
    static constexpr std::string_view IDLE = "Anim_Idle";
    static constexpr std::string_view RUN = "Anim_Run";
    static constexpr std::string_view ATTACK = "Anim_Attack";
    static constexpr std::string_view DAMAGE = "Anim_Damage";
    static constexpr std::string_view DEATH = "Anim_Death";
    /// Clips play only at this level and below.
    static constexpr float kClipLevelLimit = 10.0f;
    /// Cross-fade length of the clips.
    static constexpr float kCrossFadeSeconds = 0.25f;

    Rpc<> RPC_FireLaser{this, &Monster::FireLaser, RpcSources::StateAuthority, RpcTargets::All};
    Rpc<> RPC_Coin{this, &Monster::Coin, RpcSources::StateAuthority, RpcTargets::All};

    float detectionRange = 10;
    float attackRange = 2;
    float moveSpeed = 3.5f;
    float attackCooldown = 2;
    Networked<float> health{this, 100.0f};
    std::string monsterName;
    Handle<GameObject> closestSpaceship;
    bool SendDetectedLog = false;
    bool isFollowing = false;
    float lastAttackTime = 0;
    float MaxHealth = 0;
    float LVL = 1;
    Handle<Image> healthBarFill;
    Handle<Animator> anim;
    Handle<Transform> laserSpawnPoint;
    TemplateRef laserTemplate;
    TemplateRef coinTemplate;
    /// Uncollected coins the dropping peer keeps at most: one more retires the oldest, so a
    /// long battle does not fill with coins nobody flies through.
    static constexpr std::size_t kMaxLiveCoins = 200;
    std::size_t maxLiveCoins = kMaxLiveCoins;
    Handle<TextLabel3D> nameText;
    Handle<TextLabel3D> healthText;

    void Awake() override;
    void Start() override;
    void Update(float dt) override;

    // DamageReceiver.
    ReceiverKind Kind() const override { return ReceiverKind::Monster; }
    bool TakeDamage(float damageAmount, std::string_view shooterName) override;
    /// Monsters keep no log.
    void AddLog(std::string_view) override {}
    float Health() const override { return health; }
    std::string DisplayName() const override { return monsterName; }

    void FindClosestSpaceship();
    void FollowSpaceship(float dt);
    void StopFollowingSpaceship();
    void AttackSpaceship();
    void UpdateUI();
    void UpdateHealthBar();
    Routine DespawnAfterDelay(float delay);

protected:
    explicit Monster(std::string defaultName) : monsterName(std::move(defaultName)) {}

    /// Sets `health` and `MaxHealth` at start.
    virtual void StartHealth() = 0;
    /// Runs before the search each frame.
    virtual void BeforeSearch() {}
    /// Moves the monster `step` units towards `target` and turns it to face the ship.
    virtual void MoveAndFace(Vec3 target, float step, float turn) = 0;
    virtual const char* AttackLine() const = 0;
    /// Readies a freshly fired bolt: its scale, damage and shooter; returns its speed.
    virtual float PrepareBolt(GameObject& bolt, Laser& laser) = 0;
    /// How many coins one death drops.
    virtual int CoinsOnDeath() const = 0;

    /// Places the monster through its networked position (the transform where it has none).
    void Place(Vec3 position, Quat rotation);
    void CrossFade(std::string_view clip);
    /// The health the start-up rule counts from on this peer.
    float StartingHealth() const;
    /// Whether this copy writes the health that the other peers see.
    bool OwnsHealth() const { return !IsSpawned() || HasStateAuthority(); }
    /// `from` moved towards `to` by at most `maxStep`, without overshooting.
    static Vec3 MoveTowards(Vec3 from, Vec3 to, float maxStep);

private:
    void FireLaser();
    void Coin();

    float templateHealth_ = 100.0f;
    float shownHealth_ = std::numeric_limits<float>::quiet_NaN();  // in the health label
};

}  // namespace orv
