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
// A template with no rule spawns under `SpawnRuleBook::generic`: the authority rule, a live cap
// and a rate cap per spawner and template, no claim check. Fields are named by member pointer
// and found in each ruled template when the book is resolved (one prototype built per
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

/// The outcome of a claim check. Refused spawns are dropped and counted; hostile ones also
/// count as a strike against the spawner (only a forged client sends them).
struct ClaimResult {
    enum class Verdict { Allowed, Refused, Hostile } verdict = Verdict::Allowed;
    std::string why;
    /// A lie about who the sender is or what its ship is: the sender is cut off at once.
    bool cut = false;
    static ClaimResult Refused(std::string why) { return {Verdict::Refused, std::move(why)}; }
    static ClaimResult Hostile(std::string why) { return {Verdict::Hostile, std::move(why)}; }
    static ClaimResult Cut(std::string why) { return {Verdict::Hostile, std::move(why), true}; }
    bool allowed() const { return verdict == Verdict::Allowed; }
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
               std::uint32_t tick)
        : spawn(spawn), sender(sender), tick(tick), book_(book) {}
    virtual ~SpawnClaim() = default;

    const SpawnMessage& spawn;
    const PlayerId sender;
    const std::uint32_t tick;  ///< the relay's session tick (fixed steps)

    /// The sender's live object of `kind` with its own input authority, or null.
    virtual const SpawnMessage* OwnObject(std::string_view kind) const = 0;
    /// Every live object of `kind`.
    virtual std::vector<const SpawnMessage*> ObjectsOfKind(std::string_view kind) const = 0;
    /// True when the relay has received a state update for this field since the spawn.
    virtual bool Updated(const SpawnMessage& object, FieldRef field) const = 0;
    /// The sender's pilot name as the relay recorded it at join.
    virtual std::string_view SenderName() const = 0;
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

/// Which of the relay's counters a template's lies count under, besides lyingSpawns.
enum class SpawnOffence { None, Ship, Chat };

/// One template's rule.
struct SpawnRule {
    std::string kind;  ///< objects counted together; the template's own name when empty
    SpawnSource source = SpawnSource::Default;
    std::size_t maxLive = 256;  ///< live objects of this kind per spawner
    double perSecond = 20.0;    ///< sustained spawns of this kind per spawner
    double burst = 60.0;        ///< spawns in hand after a quiet spell
    /// Its objects are what their player looks from (a ship): state near one goes first to
    /// that player, and the object itself matters more to the others.
    bool viewpoint = false;
    /// Checks what the spawn claims; unset accepts any claim.
    std::function<ClaimResult(const SpawnClaim&)> claims;
    /// Checks a state update that changes a field other than the pose: `after.spawn` holds
    /// the values the update would give, `before` the relay's values until now. Unset accepts
    /// any update; a refused one is dropped whole.
    std::function<ClaimResult(const SpawnClaim& after, const SpawnMessage& before)> updates;
    SpawnOffence offence = SpawnOffence::None;
};

class SpawnRuleBook {
public:
    /// The rule of every template that declares none.
    SpawnRule generic;

    /// Declares (or replaces) the rule of a template; returns it for filling in.
    SpawnRule& Declare(std::string templateName);
    /// Makes a template known without a rule of its own.
    void AddTemplate(std::string templateName) { known_.insert(std::move(templateName)); }
    /// Makes every template of the runtime known.
    void AddTemplates(Runtime& runtime);
    /// With no template made known, every name passes (a relay that knows no game).
    bool Knows(std::string_view templateName) const;
    const SpawnRule& RuleFor(std::string_view templateName) const;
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
