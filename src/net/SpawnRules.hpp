#pragma once
// What the relay lets a peer spawn, declared by the game beside its templates, as remote-call
// rules are declared beside their methods. A spawn that passes the authority rule (its id in
// the spawner's namespace, its own player as input authority, or none from the master) is
// still checked here: the template must exist, the spawner may hold only so many live objects
// of its kind and create them only so fast, and what the spawn's replicated fields claim must
// agree with what the relay knows of the spawner's other objects.
//
// Declaring a rule beside a template (src/content), in a few lines:
//
//     void DeclareBoltRules(net::SpawnRuleBook& book) {
//         const net::FieldRef damage = book.Field(&Laser::damage);
//         net::SpawnRule& rule = book.Declare("leaserBolt1");
//         rule.kind = "bolt";          // counted together with the other bolts
//         rule.family = net::ClaimFamily::Bolt;  // where its lies are counted
//         rule.source = net::SpawnSource::OwnInput;
//         rule.maxLive = 200;          // per player
//         rule.perSecond = 50;         // sustained, with `burst` in hand
//         rule.claims = [damage](const net::SpawnClaim& c) -> net::ClaimResult {
//             auto d = c.Float(c.spawn, damage);
//             if (!d || *d > 100) return net::ClaimResult::Hostile("damage out of range");
//             return {};
//         };
//     }
//
// Every rule says no until it is filled in: a template without a rule is spawned by no peer, a
// rule's caps start at 0, and a rule without a claim check refuses every spawn (a template whose
// fields claim nothing says so with `SpawnRule::NothingToClaim`). Fields are named by member
// pointer and found in each ruled template when the book is resolved (one prototype built per
// template), so a rule never counts field positions by hand.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/PlayerId.hpp"
#include "engine/Runtime.hpp"
#include "net/Networked.hpp"
#include "net/Wire.hpp"

namespace orv {
class NetworkBehaviour;
class NetworkObject;
}  // namespace orv

namespace orv::net {

/// Who may spawn a template.
enum class SpawnSource {
    Default,   ///< own player as input authority, or none from the master
    OwnInput,  ///< only with the spawner's own player as input authority
    Master,    ///< only the master, with no input authority
};

/// The families of claims, each counted under its own name when a peer lies about one.
enum class ClaimFamily {
    Other,
    Ship,
    Bolt,
    Missile,
    HeavyMissile,
    Beam,
    Blast,
    Coin,
    Monster,
    MonsterBolt,
    Chat,
};

class SpawnClaim;

/// A claim the relay cannot settle when the spawn arrives (a coin dropped by a monster whose
/// death is still on the way): it holds if `holds` is true of `object` within `seconds`, or
/// when the object's state authority despawns it; otherwise it was a lie.
struct PendingClaim {
    NetworkId object;
    double seconds = 0.0;
    std::function<bool(const SpawnClaim&, const SpawnMessage& object)> holds;
};

/// The outcome of a claim check. Refused spawns are dropped and counted; hostile ones also
/// count as a strike against the spawner (only a forged client sends them).
struct ClaimResult {
    enum class Verdict { Allowed, Refused, Hostile } verdict = Verdict::Allowed;
    std::string why;
    /// An object of the relay's records that this spawn uses up one of (a missile's salvo on
    /// its ship, a blast's heavy missile); its tally is what `SpawnClaim::TallyOf` reports.
    NetworkId uses;
    /// Starts the used object's tally afresh with this spawn (a new salvo), marked `tallyKey`.
    bool restartTally = false;
    std::uint32_t tallyKey = 0;
    std::optional<PendingClaim> pending;
    bool cut = false;  ///< set by Cut: no second chance
    static ClaimResult Refused(std::string why) { return Of(Verdict::Refused, std::move(why)); }
    static ClaimResult Hostile(std::string why) { return Of(Verdict::Hostile, std::move(why)); }
    /// Allowed, using up one of `object` (see `uses`); `restart` begins a tally marked `key`.
    static ClaimResult Using(NetworkId object, bool restart = false, std::uint32_t key = 0) {
        ClaimResult r;
        r.uses = object;
        r.restartTally = restart;
        r.tallyKey = key;
        return r;
    }
    /// A lie about who the sender is or what its ship is: the sender is cut off at once.
    static ClaimResult Cut(std::string why) {
        ClaimResult r = Of(Verdict::Hostile, std::move(why));
        r.cut = true;
        return r;
    }
    static ClaimResult Of(Verdict verdict, std::string why) {
        ClaimResult r;
        r.verdict = verdict;
        r.why = std::move(why);
        return r;
    }
    bool allowed() const { return verdict == Verdict::Allowed; }
};

/// How often an object has been used by later spawns (see ClaimResult::uses).
struct SpawnTally {
    int count = 0;
    std::uint32_t key = 0;  ///< what the tally counts since it restarted (a salvo's tick)
    double firstAt = 0.0;   ///< relay seconds of the first use since the tally restarted
    double lastAt = 0.0;
};

/// A replicated property named by its behaviour's member; see SpawnRuleBook::Field.
struct FieldRef {
    int id = -1;
};

class SpawnRuleBook;

/// What a claim check may look at: the spawn and the relay's records of the spawner's objects.
class SpawnClaim {
public:
    SpawnClaim(const SpawnRuleBook& book, const SpawnMessage& spawn, PlayerId sender,
               std::uint32_t tick, double now = 0.0, bool update = false)
        : spawn(spawn), sender(sender), tick(tick), now(now), update(update), book_(book) {}
    virtual ~SpawnClaim() = default;

    const SpawnMessage& spawn;
    const PlayerId sender;
    const std::uint32_t tick;  ///< the relay's session tick (fixed steps)
    const double now;          ///< the relay's clock, seconds
    /// A state update of a live object is being checked (`spawn` holds its new values), not
    /// its spawn: where it started and what it used were settled then.
    const bool update;

    /// The sender's live object of `kind` with its own input authority, or null.
    virtual const SpawnMessage* OwnObject(std::string_view kind) const = 0;
    /// Every live object of `kind`.
    virtual std::vector<const SpawnMessage*> ObjectsOfKind(std::string_view kind) const = 0;
    /// True when the relay has received a state update for this field since the spawn.
    virtual bool Updated(const SpawnMessage& object, FieldRef field) const = 0;
    /// The sender's pilot name as the relay recorded it when the sender joined.
    virtual std::string_view SenderName() const = 0;
    /// True when `name` is the joined name of a player in the session.
    virtual bool NamesAPlayer(std::string_view name) const = 0;
    /// True when the sender is the session's master (it holds the monsters).
    virtual bool SenderIsMaster() const = 0;
    /// The sender's session tick as it wrote its latest datagram: a peer whose frames stall
    /// runs behind the relay's own tick.
    virtual std::uint32_t SenderTick() const = 0;
    /// How often later spawns have used `object` (see ClaimResult::uses).
    virtual SpawnTally TallyOf(const SpawnMessage& object) const = 0;
    /// Seconds since the relay last saw the field's value change (or the spawn).
    virtual double SecondsSinceChange(const SpawnMessage& object, FieldRef field) const = 0;

    /// A field's value as the relay holds it; none when the template lacks it or it is bad.
    template <class T>
    std::optional<T> Read(const SpawnMessage& object, FieldRef field) const;
    std::optional<float> Float(const SpawnMessage& object, FieldRef field) const {
        return Read<float>(object, field);
    }
    std::optional<std::string> Text(const SpawnMessage& object, FieldRef field) const;

private:
    const FieldValue* ValueOf(const SpawnMessage& object, FieldRef field) const;
    const SpawnRuleBook& book_;
};

/// One template's rule. Every value starts at "no": a rule lets through only what it states.
struct SpawnRule {
    std::string kind;  ///< objects counted together; the template's own name when empty
    SpawnSource source = SpawnSource::Default;
    ClaimFamily family = ClaimFamily::Other;  ///< where lies about its claims are counted
    std::size_t maxLive = 0;                  ///< live objects of this kind per spawner
    double perSecond = 0.0;                   ///< sustained spawns of this kind per spawner
    double burst = 0.0;                       ///< spawns in hand after a quiet spell
    /// Its objects are what their player looks from (a ship): state near one goes first to
    /// that player, and the object itself matters more to the others.
    bool viewpoint = false;
    /// Checks what the spawn claims, and every later state update that changes a field other
    /// than its pose; unset refuses every spawn.
    std::function<ClaimResult(const SpawnClaim&)> claims;

    /// The claim check of a template whose fields claim nothing a peer could lie about.
    static ClaimResult NothingToClaim(const SpawnClaim&) { return {}; }
    /// Checks a state update that changes a field other than the pose, instead of `claims`
    /// when set: `after.spawn` holds the values the update would give, `before` the relay's
    /// values until now. A refused update is dropped whole.
    std::function<ClaimResult(const SpawnClaim& after, const SpawnMessage& before)> updates;
};

class SpawnRuleBook {
public:
    /// Declares (or replaces) the rule of a template; returns it for filling in.
    SpawnRule& Declare(std::string templateName);
    /// Makes a template known without a rule of its own.
    void AddTemplate(std::string templateName) { known_.insert(std::move(templateName)); }
    /// Makes every template of the runtime known.
    void AddTemplates(Runtime& runtime);
    /// With no template made known, every name passes (a relay that knows no game).
    bool Knows(std::string_view templateName) const;
    /// The template's rule, or null: a template without one is spawned by no peer.
    const SpawnRule* RuleFor(std::string_view templateName) const;
    /// The kind a template's objects count as.
    std::string KindOf(std::string_view templateName) const;

    /// Names a replicated property by member pointer: `book.Field(&Laser::damage)`.
    template <class B, class T>
    FieldRef Field(Networked<T> B::*member) {
        finders_.push_back([member](const NetworkBehaviour& b) -> const NetworkedBase* {
            const auto* typed = dynamic_cast<const B*>(&b);
            return typed ? &(typed->*member) : nullptr;
        });
        return FieldRef{static_cast<int>(finders_.size()) - 1};
    }

    /// Makes every template of `runtime` known and builds one prototype of every ruled
    /// template (in a scratch scene) to learn its layout and where each named field sits.
    void Resolve(Runtime& runtime);
    bool resolved() const { return resolved_; }
    /// The layout a ruled template has, or null when unknown.
    const ObjectLayout* LayoutOf(std::string_view templateName) const;
    /// The field's index in the template's layout, or -1.
    int FieldIndex(std::string_view templateName, FieldRef field) const;

private:
    struct Resolved {
        ObjectLayout layout;
        std::vector<int> fieldIndex;  // by FieldRef id
    };
    std::map<std::string, SpawnRule, std::less<>> rules_;
    std::set<std::string, std::less<>> known_;
    std::vector<std::function<const NetworkedBase*(const NetworkBehaviour&)>> finders_;
    std::map<std::string, Resolved, std::less<>> resolvedTemplates_;
    bool resolved_ = false;
};

/// The runtime's rule book, made on first use: the game declares its rules into it beside its
/// templates, and a relay hosted by the runtime applies them.
inline SpawnRuleBook& SpawnRulesOf(Runtime& runtime) {
    if (SpawnRuleBook* book = runtime.Service<SpawnRuleBook>()) return *book;
    return runtime.SetService(std::make_unique<SpawnRuleBook>());
}

template <class T>
std::optional<T> SpawnClaim::Read(const SpawnMessage& object, FieldRef field) const {
    const FieldValue* v = ValueOf(object, field);
    if (!v) return std::nullopt;
    ReadStream in(v->bytes);
    T value{};
    if (!NetCodec<T>::Serialize(in, value)) return std::nullopt;
    return value;
}

}  // namespace orv::net
