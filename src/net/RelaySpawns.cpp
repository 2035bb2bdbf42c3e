// The relay's spawn checks: the authority rule, then the game's rule for the template (who may
// spawn it, how many live, how often, what its fields may claim), on the spawn and on every
// later state update that changes what it claims.
#include <algorithm>

#include "net/NetworkTransform.hpp"
#include "net/RelayClient.hpp"
#include "net/SessionRules.hpp"

namespace orv::net {

/// What a claim check sees of the relay's records.
class Relay::Claim final : public SpawnClaim {
public:
    // Keeps references to the relay and the client, so a claim must not outlive the check it is
    // built for. `update` is true when the object is already recorded, as for a state update or a
    // pending claim.
    Claim(const Relay& relay, const SpawnMessage& spawn, const Client& sender, bool update = false)
        : SpawnClaim(relay.rules(), spawn, sender.player, relay.tick_, relay.now_, update),
          relay_(relay),
          client_(sender) {}
    std::string_view SenderName() const override { return client_.name; }
    // Compares whole names exactly, against welcomed peers only; the sender's own name counts as
    // well.
    bool NamesAPlayer(std::string_view name) const override {
        for (const auto& [h, c] : relay_.clients_)
            if (c->welcomed && c->name == name) return true;
        return false;
    }
    bool SenderIsMaster() const override { return sender == relay_.master_; }
    // A clock of 0 counts as not heard yet and gives way to the relay's own tick.
    std::uint32_t SenderTick() const override { return client_.clock ? client_.clock : tick; }
    // An object the relay does not know gives an empty tally. The rule gets a copy: the count
    // itself moves in SpawnRuleAllows, once a spawn has passed.
    SpawnTally TallyOf(const SpawnMessage& object) const override {
        auto it = relay_.byId_.find(object.id);
        return it == relay_.byId_.end() ? SpawnTally{} : it->second->tally;
    }
    // With several of one kind the lowest id is returned. Objects the sender spawned without its
    // own input authority are passed over.
    const SpawnMessage* OwnObject(std::string_view kind) const override {
        // The sender's objects sit together in id order: only its own range is searched.
        for (auto it = relay_.objects_.lower_bound(NetworkId{sender, 0});
             it != relay_.objects_.end() && it->first.creator == sender; ++it)
            if (it->second.record.inputAuthority == sender && it->second.kind == kind)
                return &it->second.record;
        return nullptr;
    }
    // Gathers the kind from all peers' objects, not just the sender's. The pointers lead into the
    // relay's own records, so use them within the check and do not keep them.
    std::vector<const SpawnMessage*> ObjectsOfKind(std::string_view kind) const override {
        std::vector<const SpawnMessage*> out;
        auto ids = relay_.idsByKind_.find(kind);
        if (ids == relay_.idsByKind_.end()) return out;
        for (NetworkId id : ids->second)
            if (auto it = relay_.byId_.find(id); it != relay_.byId_.end())
                out.push_back(&it->second->record);
        return out;
    }
    bool Updated(const SpawnMessage& object, FieldRef field) const override {
        auto it = relay_.objects_.find(object.id);
        const int index = relay_.rules().FieldIndex(object.templateName, field);
        if (it == relay_.objects_.end() || index < 0 ||
            static_cast<std::size_t>(index) >= it->second.versions.size())
            return false;
        // ListObject starts each version at 1, so 1 means the field still holds what the spawn
        // gave it.
        return it->second.versions[static_cast<std::size_t>(index)] > 1;
    }
    double SecondsSinceChange(const SpawnMessage& object, FieldRef field) const override {
        auto it = relay_.objects_.find(object.id);
        const int index = relay_.rules().FieldIndex(object.templateName, field);
        if (it == relay_.objects_.end() || index < 0 ||
            static_cast<std::size_t>(index) >= it->second.changedAt.size())
            return 0.0;
        // A field never changed counts from its listing: listed at 100.0 and asked at 103.5, it
        // gives 3.5. An unknown object or field gives 0.0 above, the same as one changed just now.
        return std::max(0.0, relay_.now_ - it->second.changedAt[static_cast<std::size_t>(index)]);
    }

private:
    const Relay& relay_;
    const Client& client_;
};

// Nothing is recorded or sent to other peers until each check has passed. Breaches of identity or
// authority are strikes and end there; a peer's spawn refused by a limit or by its rule is also
// taken back from the spawner.
void Relay::OnSpawn(Client& c, SpawnMessage& s, double now) {
    if (s.sceneObject) {
        // A scene object belongs to no peer, so its id may name no creator and it may carry no
        // input authority.
        if (c.player != master_ || s.id.creator.IsValid() || s.inputAuthority.IsValid()) {
            Strike(c, stats_.badSpawns,
                   "a scene object announcement from a peer that is not the master");
            return;
        }
        if (objects_.contains(s.id)) return;  // already announced by an earlier master
    } else {
        const SpawnVerdict verdict = CheckSpawnAuthority(c.player, s.id, s.inputAuthority, master_);
        if (verdict != SpawnVerdict::Allowed) {
            // A master's objects (coins, monsters) from another peer: counted under their name.
            if (const SpawnRule* rule = rules().RuleFor(s.templateName);
                rule && rule->family != ClaimFamily::Other)
                ++LiesOf(rule->family);
            Strike(c, stats_.badSpawns,
                   "a spawn of " + s.id.ToString() + ": " + std::string(net::Describe(verdict)));
            return;
        }
        // Serials must rise for each player, though gaps are fine: after 7, both 5 and 7 are
        // refused and 9 passes. This also keeps the id of an object since removed from being used
        // again.
        if (s.templateName.empty() || objects_.contains(s.id) ||
            s.id.serial <= highestSerial_[c.player]) {
            Strike(c, stats_.badSpawns,
                   "a spawn with a missing template or a used id (" + s.id.ToString() + ")");
            return;
        }
        // Noted before the template and rule checks, so a refused spawn uses up its serial too and
        // another try needs a higher one.
        highestSerial_[c.player] = s.id.serial;
        if (!rules().Knows(s.templateName)) {
            Strike(c, stats_.unknownTemplates,
                   "a spawn of unknown template \"" + s.templateName.substr(0, 64) + "\"");
            return;
        }
    }
    // Scene objects count towards the master's total here, though they skip the rule and the count
    // by kind below.
    if (objectsBy_[c.player] >= config_.maxObjectsPerPlayer) {
        RefuseSpawn(c, "total",
                    "a spawn from " + Describe(c) + " beyond its limit of " +
                        std::to_string(config_.maxObjectsPerPlayer) + " objects");
        if (!s.sceneObject) TakeBackSpawn(c, s.id);
        return;
    }
    const std::string kind = s.sceneObject ? std::string() : rules().KindOf(s.templateName);
    if (!s.sceneObject) {
        if (!SpawnRuleAllows(c, s, kind, now)) {
            TakeBackSpawn(c, s.id);
            return;
        }
        ++liveByKind_[{c.player, kind}];
    }
    ++objectsBy_[c.player];
    // Whatever state authority the message named is overwritten: the spawner holds it. Holds and
    // AudienceOf rely on this to know who already has the object.
    s.stateAuthority = c.player;
    // Copied because `s` is moved into the record below and the id is still needed after that.
    const NetworkId id = s.id;
    Object& o = objects_[id];
    o.record = std::move(s);
    o.kind = kind;
    // The order matters: ListObject finds the motion field that FanOutSpawn reads for the object's
    // velocity, and state that came ahead of its spawn is released only after the spawn has gone
    // out.
    ListObject(o, now);
    FanOutSpawn(c, o);
    ReleaseHeld(c, id);
}

void Relay::ListObject(Object& o, double now) {
    // These three lists run parallel to the record's values, one entry a field, and must keep the
    // same length. Field numbers start at 0, so a first update numbered 1 already counts as newer.
    o.versions.assign(o.record.values.size(), 1);
    o.fieldNumbers.assign(o.record.values.size(), 0);
    o.changedAt.assign(o.record.values.size(), now);
    const SpawnRule* rule = o.record.sceneObject ? nullptr : rules().RuleFor(o.record.templateName);
    o.rule = rule;
    o.viewpoint = rule && rule->viewpoint;
    // Found once here, not on each state entry: a rule checks later state when it has an
    // update check, or a claim check other than "nothing to claim".
    using Check = ClaimResult (*)(const SpawnClaim&);
    // target gives a pointer only when the rule holds a plain function of exactly this type. For a
    // lambda it is null, and the rule then counts as having a real check.
    const Check* check = rule ? rule->claims.target<Check>() : nullptr;
    o.checksUpdates = rule && (rule->updates ||
                               (rule->claims && !(check && *check == &SpawnRule::NothingToClaim)));
    // Stays -1 when no field carries motion: NoteMotion then leaves the velocity at zero and
    // SweepReach does not take the object as a target. With several such fields the first is used.
    o.motionField = -1;
    for (std::size_t i = 0; i < o.record.layout.fields.size(); ++i)
        if (o.record.layout.fields[i] == NetCodec<NetMotion>::kFormat) {
            o.motionField = static_cast<int>(i);
            break;
        }
    o.position = PositionOf(o);
    TakeSlot(o);
}

// Only the spawner is told, since a refused spawn was never passed on to the others.
void Relay::TakeBackSpawn(Client& c, NetworkId id) {
    // The spawner made its copy before asking: without this it would keep an object nobody
    // else has (a coin only its master sees and collects, a bolt that hits only there).
    if (c.closing) return;
    Message m;
    m.type = MessageType::Despawn;
    m.id = id;
    SendTo(c, std::move(m));
}

// Runs from what the spawn is to how many there are: rule, input authority, layout, claims, live
// cap, rate. Tallies, pending claims and the spent token come after the last refusal, so a refused
// spawn leaves no trace in them.
bool Relay::SpawnRuleAllows(Client& c, const SpawnMessage& s, const std::string& kind, double now) {
    const std::string what = "a spawn of " + s.templateName.substr(0, 64) + " (" + s.id.ToString() +
                             ") from " + Describe(c);
    const SpawnRule* rule = rules().RuleFor(s.templateName);
    if (!rule) {
        // Default no: what the game declared no rule for, no peer spawns.
        ++stats_.refusedSpawns;
        Strike(c, stats_.unruledSpawns, what + ": its template has no spawn rule");
        return false;
    }
    // OwnInput wants the spawner itself as input authority, Master wants none at all; another
    // source is not limited here.
    const bool ownInput = s.inputAuthority == c.player;
    if ((rule->source == SpawnSource::OwnInput && !ownInput) ||
        (rule->source == SpawnSource::Master && s.inputAuthority.IsValid())) {
        ++stats_.refusedSpawns;
        ++LiesOf(rule->family);
        Strike(c, stats_.badSpawns,
               what + ": its rule does not let this peer spawn it with that input authority");
        return false;
    }
    // Compared before the claims are checked, so that check reads fields laid out as the template
    // has them. A template without a declared layout skips this.
    if (const ObjectLayout* layout = rules().LayoutOf(s.templateName);
        layout && !(*layout == s.layout)) {
        ++stats_.refusedSpawns;
        Lie(c, rule->family, what + ": its layout is not the template's");
        return false;
    }
    // What it claims first: a lie is a lie whatever the caps would have said.
    ClaimResult result;
    // A rule without a claim check refuses everyone, the host's player included. With one, the
    // host's player is not checked but still meets the live cap and the rate below.
    if (!rule->claims)
        result = ClaimResult::Refused("its rule checks no claims");
    else if (c.player != hostPlayer_)
        result = rule->claims(Claim(*this, s, c));
    if (result.verdict == ClaimResult::Verdict::Hostile) {
        ++stats_.refusedSpawns;
        if (result.cut)
            CutLiar(c, rule->family, what + ": " + result.why);
        else
            Lie(c, rule->family, what + ": " + result.why);
        return false;
    }
    if (result.verdict == ClaimResult::Verdict::Refused) {
        RefuseSpawn(c, "claim:" + kind + ":" + result.why, what + ": " + result.why);
        return false;
    }
    // The count does not yet include this spawn: with maxLive 2, counts of 0 and 1 pass and a
    // third spawn finds 2 and is refused.
    if (liveByKind_[{c.player, kind}] >= rule->maxLive) {
        RefuseSpawn(c, "live:" + kind,
                    what + ": it already holds " + std::to_string(rule->maxLive) + " live " + kind +
                        " objects");
        return false;
    }
    // A bucket never used starts full. With burst 3 and perSecond 2, one emptied at 10.0 holds 0.5
    // at 10.25, which is refused, and 1.0 at 10.5, which passes. The time moves on refusals too,
    // so no stretch is credited twice.
    Bucket& b = spawnBuckets_[{c.player, kind}];
    if (b.at == 0.0) b.tokens = rule->burst;
    b.tokens = std::min(rule->burst, b.tokens + std::max(0.0, now - b.at) * rule->perSecond);
    b.at = now;
    if (b.tokens < 1.0) {
        RefuseSpawn(c, "rate:" + kind,
                    what + ": more than " + std::to_string(rule->perSecond).substr(0, 5) + " " +
                        kind + " spawns a second");
        return false;
    }
    // Counts this spawn against the object it draws on, if that still exists. A tally of 2 becomes
    // 3 and keeps its firstAt; a restart makes it 1 with firstAt set to now.
    if (result.uses.creator.IsValid() || result.uses.serial != 0)
        if (auto used = byId_.find(result.uses); used != byId_.end()) {
            SpawnTally& t = used->second->tally;
            if (result.restartTally || t.count == 0) {
                t.count = 0;
                t.firstAt = now;
                t.key = result.tallyKey;
            }
            ++t.count;
            t.lastAt = now;
        }
    // The spawn is let through on trust until its deadline; SettlePending decides later. The
    // seconds are read before the claim is moved, as a braced list is evaluated left to right.
    if (result.pending) {
        ++stats_.pendingClaims;
        pending_.push_back({c.player, rule->family, what, now + result.pending->seconds,
                            std::move(*result.pending)});
    }
    b.tokens -= 1.0;
    return true;
}

// Judges the record as the update would leave it, on a copy, so a failed check leaves the object
// as it was.
bool Relay::UpdateClaimsHold(Client& c, const Object& o, const StateUpdate& u,
                             std::uint64_t number) {
    if (o.record.sceneObject || c.player == hostPlayer_ || !o.checksUpdates) return true;
    const SpawnRule* rule = o.rule;
    // Only a change the update would make is checked again (values older than the relay's are
    // not applied anyway); its pose moves freely.
    bool claimsChange = false;
    // With a field last set by number 40, a value numbered 38 is passed over, and so is one
    // numbered 41 that equals the value held.
    for (const auto& [field, value] : u.fields)
        if (static_cast<int>(field) != o.motionField && field < o.record.values.size() &&
            number > o.fieldNumbers[field] && !(o.record.values[field] == value))
            claimsChange = true;
    if (!claimsChange) return true;
    SpawnMessage next = o.record;
    // The motion field is copied here as well, so the check sees the new pose even though a pose
    // alone does not call for one.
    for (const auto& [field, value] : u.fields)
        if (field < next.values.size() && number > o.fieldNumbers[field])
            next.values[field] = value;
    const Claim claim(*this, next, c, true);
    // checksUpdates makes sure that a rule exists and has one of the two. The update check also
    // gets the record as it stands, to compare old with new.
    const ClaimResult result = rule->updates ? rule->updates(claim, o.record) : rule->claims(claim);
    if (result.allowed()) return true;
    const std::string what = "a state update of " + o.record.templateName + " (" +
                             o.record.id.ToString() + ") from " + Describe(c) + ": " + result.why;
    if (result.cut)
        CutLiar(c, rule->family, what);
    else if (result.verdict == ClaimResult::Verdict::Hostile)
        Lie(c, rule->family, what);
    else
        Note(stats_.droppedState, "update:" + o.kind + ":" + result.why, what);
    return false;
}

// Returns the counter itself, so callers raise it in place; Other keeps the one set at the start.
std::uint64_t& Relay::LiesOf(ClaimFamily family) {
    std::uint64_t* counter = &stats_.otherLies;
    switch (family) {
        case ClaimFamily::Ship:
            counter = &stats_.shipLies;
            break;
        case ClaimFamily::Bolt:
            counter = &stats_.boltLies;
            break;
        case ClaimFamily::Missile:
            counter = &stats_.missileLies;
            break;
        case ClaimFamily::HeavyMissile:
            counter = &stats_.heavyMissileLies;
            break;
        case ClaimFamily::Beam:
            counter = &stats_.beamLies;
            break;
        case ClaimFamily::Blast:
            counter = &stats_.blastLies;
            break;
        case ClaimFamily::Coin:
            counter = &stats_.coinLies;
            break;
        case ClaimFamily::Monster:
            counter = &stats_.monsterLies;
            break;
        case ClaimFamily::MonsterBolt:
            counter = &stats_.monsterBoltLies;
            break;
        case ClaimFamily::Chat:
            counter = &stats_.chatLies;
            break;
        case ClaimFamily::Other:
            break;
    }
    return *counter;
}

// Counts twice on purpose: once under the family and once as a strike against the peer.
void Relay::Lie(Client& c, ClaimFamily family, const std::string& what) {
    ++LiesOf(family);
    Strike(c, stats_.lyingSpawns, what);
}

// Only marks the peer to be kicked and removes nothing, so callers may go on using `c`. A further
// lie is still counted, but the kick is counted and logged once.
void Relay::CutLiar(Client& c, ClaimFamily family, const std::string& what) {
    Lie(c, family, what);
    if (c.kick) return;
    // A lie about who it is or what its ship is: nothing an honest peer sends, so no second
    // chance.
    c.kick = true;
    ++stats_.kicked;
    log_.Warning("[Relay] Disconnecting " + Describe(c) + ": it lied about " +
                 (family == ClaimFamily::Chat ? "who speaks" : "its ship") + " (" + what + ")");
}

void Relay::RefuseSpawn(Client& c, const std::string& kind, const std::string& what) {
    Note(stats_.refusedSpawns, kind, what);
    // Honest peers meet a refusal now and then (a race, a burst at a cap); a peer that meets
    // them on and on is flooding.
    c.refusedSpawns = std::max(
        0.0, c.refusedSpawns - (now_ - c.refusedSpawnsAt) * config_.refusedSpawnsForgivenPerSecond);
    // With 0.5 forgiven a second and 3 in hand, four refusals at once reach 4 and disconnect the
    // peer; four seconds apart, each finds the count back at 0 and it never passes 1.
    c.refusedSpawnsAt = now_;
    c.refusedSpawns += 1.0;
    if (c.refusedSpawns > config_.refusedSpawnsInHand && !c.kick) {
        c.kick = true;
        ++stats_.kicked;
        ++stats_.spawnFloods;
        log_.Warning("[Relay] Disconnecting " + Describe(c) + ": a flood of refused spawns (" +
                     what + ")");
    }
}

// With an object, settles the claims waiting on it; with null, ends those whose deadline has come.
void Relay::SettlePending(const Object* object, bool despawned) {
    if (pending_.empty()) return;
    std::vector<Pending> broken;
    std::erase_if(pending_, [&](Pending& p) {
        if (object) {
            // A claim on another object stays. One whose object despawned or whose sender left is
            // dropped without blame, and one that now holds is settled. A claim without a `holds`
            // check waits on.
            if (p.claim.object != object->record.id) return false;
            if (despawned) return true;
            const Client* sender = FindClient(p.sender);
            if (!sender) return true;
            return p.claim.holds &&
                   p.claim.holds(Claim(*this, object->record, *sender, true), object->record);
        }
        // A claim made at 20.0 with 2 seconds to run still waits at 21.9 and is broken at 22.0.
        if (now_ < p.deadline) return false;
        broken.push_back(std::move(p));
        return true;
    });
    // Punished only after the sweep, so nothing Lie sets off runs while pending_ is being erased
    // from. A broken claim is counted even when its sender has gone.
    for (Pending& p : broken) {
        ++stats_.brokenClaims;
        if (Client* c = FindClient(p.sender)) Lie(*c, p.family, p.what + ": never borne out");
    }
}

}  // namespace orv::net
