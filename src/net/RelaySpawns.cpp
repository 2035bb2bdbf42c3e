// The relay's spawn checks: the authority rule, then the game's rule for the template (who may
// spawn it, how many live, how often, what its fields may claim).
#include "net/NetworkTransform.hpp"
#include "net/RelayClient.hpp"
#include "net/SessionRules.hpp"

namespace orv::net {

/// What a claim check sees of the relay's records.
class Relay::Claim final : public SpawnClaim {
public:
    Claim(const Relay& relay, const SpawnMessage& spawn, PlayerId sender)
        : SpawnClaim(relay.rules(), spawn, sender, relay.tick_), relay_(relay) {}
    const SpawnMessage* OwnObject(std::string_view kind) const override {
        // The sender's objects sit together in id order: only its own range is searched.
        for (auto it = relay_.objects_.lower_bound(NetworkId{sender, 0});
             it != relay_.objects_.end() && it->first.creator == sender; ++it)
            if (it->second.record.inputAuthority == sender && it->second.kind == kind)
                return &it->second.record;
        return nullptr;
    }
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
        return it->second.versions[static_cast<std::size_t>(index)] > 1;
    }

private:
    const Relay& relay_;
};

void Relay::OnSpawn(Client& c, SpawnMessage& s, double now) {
    if (s.sceneObject) {
        if (c.player != master_ || s.id.creator.IsValid() || s.inputAuthority.IsValid()) {
            Strike(c, stats_.badSpawns,
                   "a scene object announcement from a peer that is not the master");
            return;
        }
        if (objects_.contains(s.id)) return;  // already announced by an earlier master
    } else {
        const SpawnVerdict verdict = CheckSpawnAuthority(c.player, s.id, s.inputAuthority, master_);
        if (verdict != SpawnVerdict::Allowed) {
            Strike(c, stats_.badSpawns,
                   "a spawn of " + s.id.ToString() + ": " + std::string(net::Describe(verdict)));
            return;
        }
        if (s.templateName.empty() || objects_.contains(s.id) ||
            s.id.serial <= highestSerial_[c.player]) {
            Strike(c, stats_.badSpawns,
                   "a spawn with a missing template or a used id (" + s.id.ToString() + ")");
            return;
        }
        highestSerial_[c.player] = s.id.serial;
        if (!rules().Knows(s.templateName)) {
            Strike(c, stats_.unknownTemplates,
                   "a spawn of unknown template \"" + s.templateName.substr(0, 64) + "\"");
            return;
        }
    }
    if (objectsBy_[c.player] >= config_.maxObjectsPerPlayer) {
        Note(stats_.refusedSpawns, "total",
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
    s.stateAuthority = c.player;
    const NetworkId id = s.id;
    Object& o = objects_[id];
    o.record = std::move(s);
    o.kind = kind;
    o.versions.assign(o.record.values.size(), 1);
    o.fieldNumbers.assign(o.record.values.size(), 0);
    o.viewpoint = !o.record.sceneObject && rules().RuleFor(o.record.templateName).viewpoint;
    o.motionField = -1;
    for (std::size_t i = 0; i < o.record.layout.fields.size(); ++i)
        if (o.record.layout.fields[i] == NetCodec<NetMotion>::kFormat) {
            o.motionField = static_cast<int>(i);
            break;
        }
    o.position = PositionOf(o);
    TakeSlot(o);
    FanOutSpawn(c, o);
    ReleaseHeld(c, id);
}

void Relay::TakeBackSpawn(Client& c, NetworkId id) {
    // The spawner made its copy before asking: without this it would keep an object nobody
    // else has (a coin only its master sees and collects, a bolt that hits only there).
    if (c.closing) return;
    Message m;
    m.type = MessageType::Despawn;
    m.id = id;
    SendTo(c, std::move(m));
}

bool Relay::SpawnRuleAllows(Client& c, const SpawnMessage& s, const std::string& kind, double now) {
    const SpawnRule& rule = rules().RuleFor(s.templateName);
    const std::string what =
        "a spawn of " + s.templateName + " (" + s.id.ToString() + ") from " + Describe(c);
    const bool ownInput = s.inputAuthority == c.player;
    if ((rule.source == SpawnSource::OwnInput && !ownInput) ||
        (rule.source == SpawnSource::Master && s.inputAuthority.IsValid())) {
        Strike(c, stats_.badSpawns,
               what + ": its rule does not let this peer spawn it with that input authority");
        return false;
    }
    if (const ObjectLayout* layout = rules().LayoutOf(s.templateName);
        layout && !(*layout == s.layout)) {
        Strike(c, stats_.lyingSpawns, what + ": its layout is not the template's");
        ++stats_.refusedSpawns;
        return false;
    }
    if (liveByKind_[{c.player, kind}] >= rule.maxLive) {
        Note(stats_.refusedSpawns, "live:" + kind,
             what + ": it already holds " + std::to_string(rule.maxLive) + " live " + kind +
                 " objects");
        return false;
    }
    Bucket& b = spawnBuckets_[{c.player, kind}];
    if (b.at == 0.0) b.tokens = rule.burst;
    b.tokens = std::min(rule.burst, b.tokens + std::max(0.0, now - b.at) * rule.perSecond);
    b.at = now;
    if (b.tokens < 1.0) {
        Note(stats_.refusedSpawns, "rate:" + kind,
             what + ": more than " + std::to_string(rule.perSecond).substr(0, 5) + " " + kind +
                 " spawns a second");
        return false;
    }
    if (rule.claims) {
        const ClaimResult result = rule.claims(Claim(*this, s, c.player));
        if (result.verdict == ClaimResult::Verdict::Hostile) {
            ++stats_.refusedSpawns;
            Strike(c, stats_.lyingSpawns, what + ": " + result.why);
            return false;
        }
        if (result.verdict == ClaimResult::Verdict::Refused) {
            Note(stats_.refusedSpawns, "claim:" + kind + ":" + result.why,
                 what + ": " + result.why);
            return false;
        }
    }
    b.tokens -= 1.0;
    return true;
}

}  // namespace orv::net
