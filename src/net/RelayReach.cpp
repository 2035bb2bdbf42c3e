// The relay's fan-out by reach: which peers get an object's spawn (and so its state, despawn
// and calls). Objects that reach everyone go to every peer at once; a shot goes to the peers
// whose ships or objects it can hit and to pilots near it, an effect or a pickup to pilots
// near it (a peer without a ship gets everything), and a few such objects are looked at again
// each Send for peers they have come to matter to since.
#include <algorithm>

#include "net/NetworkTransform.hpp"
#include "net/RelayClient.hpp"

namespace orv::net {

namespace {
/// Squared distance from `q` to the path `p` + `v` t, t in [0, `horizon`].
float PathDistance2(const Vec3& p, const Vec3& v, float horizon, const Vec3& q) {
    const float vv = glm::dot(v, v);
    float t = vv > 1e-6f ? glm::dot(q - p, v) / vv : 0.0f;
    t = std::clamp(t, 0.0f, horizon);
    const Vec3 d = p + v * t - q;
    return glm::dot(d, d);
}
}  // namespace

bool Relay::Holds(Client& c, const Object& o) const {
    return c.player == o.record.stateAuthority || c.state.IsTracked(o.slot, o.record.id);
}

void Relay::NoteMotion(Object& o, double now) {
    o.position = PositionOf(o);
    o.velocity = Vec3(0.0f);
    o.motionAt = now;
    if (o.motionField < 0 || static_cast<std::size_t>(o.motionField) >= o.record.values.size())
        return;
    ReadStream in(o.record.values[static_cast<std::size_t>(o.motionField)].bytes);
    NetMotion m;
    if (NetCodec<NetMotion>::Serialize(in, m)) o.velocity = m.velocity;
}

void Relay::FanOutSpawn(Client& from, Object& o) {
    o.reach = o.record.sceneObject || !config_.reach ? Reach::Everyone
                                                     : config_.reach->Of(o.record.templateName);
    NoteMotion(o, now_);
    if (o.reach == Reach::Everyone) {
        for (auto& [h, other] : clients_) {
            if (other.get() == &from || !other->welcomed || other->closing) continue;
            SendSpawn(*other, o);
        }
        return;
    }
    o.limited = static_cast<std::int32_t>(limited_.size());
    limited_.push_back(o.slot);
    AudienceOf(o, now_, audience_);
    for (auto& [h, other] : clients_) {
        if (other.get() == &from || !other->welcomed || other->closing) continue;
        // A peer without a ship (watching, or about to fly) has no place to judge from: it
        // gets everything.
        if (std::find(audience_.begin(), audience_.end(), other->player) == audience_.end() &&
            EyeOf(*other))
            continue;
        SendSpawn(*other, o);
    }
}

void Relay::Unlist(Object& o) {
    if (o.limited < 0) return;
    const auto at = static_cast<std::size_t>(o.limited);
    if (at < limited_.size()) {
        limited_[at] = limited_.back();
        limited_.pop_back();
        if (at < limited_.size() && limited_[at] < slots_.size() && slots_[limited_[at]])
            slots_[limited_[at]]->limited = static_cast<std::int32_t>(at);
    }
    o.limited = -1;
}

void Relay::AudienceOf(const Object& o, double now, std::vector<PlayerId>& out) const {
    out.clear();
    out.push_back(o.record.stateAuthority);
    if (o.record.inputAuthority.IsValid() && o.record.inputAuthority != o.record.stateAuthority)
        out.push_back(o.record.inputAuthority);
    const auto age = static_cast<float>(std::clamp(now - o.motionAt, 0.0, 60.0));
    const Vec3 at = o.position + o.velocity * age;
    const bool shot = o.reach == Reach::Shot;
    const bool moving = shot && glm::dot(o.velocity, o.velocity) > 1e-6f;
    const float near2 = config_.relevanceRadius * config_.relevanceRadius;
    const float target2 = config_.targetRadius * config_.targetRadius;
    const float aim2 = config_.aimRadius * config_.aimRadius;
    // Targets sit together by owner: once an owner is in, the rest of its targets are passed.
    for (const TargetGroup& g : targetGroups_) {
        if (std::find(out.begin(), out.end(), g.owner) != out.end()) continue;
        for (std::uint32_t i = g.begin; i < g.end; ++i) {
            const Target& t = targets_[i];
            const Vec3 d = t.position - at;
            const float d2 = glm::dot(d, d);
            bool reaches = t.viewpoint ? d2 <= near2 : shot && d2 <= target2;
            if (!reaches && moving)
                reaches =
                    PathDistance2(at, o.velocity, config_.shotHorizonSeconds, t.position) <= aim2;
            if (reaches) {
                out.push_back(g.owner);
                break;
            }
        }
    }
}

void Relay::SweepReach(double now) {
    targets_.clear();
    targetGroups_.clear();
    for (const Object* o : slots_)
        if (o && o->reach == Reach::Everyone && o->motionField >= 0 && !o->record.sceneObject)
            targets_.push_back({o->position, o->record.stateAuthority, o->viewpoint});
    std::sort(targets_.begin(), targets_.end(),
              [](const Target& a, const Target& b) { return a.owner.value < b.owner.value; });
    for (std::uint32_t i = 0; i < targets_.size(); ++i) {
        if (targetGroups_.empty() || targetGroups_.back().owner != targets_[i].owner)
            targetGroups_.push_back({targets_[i].owner, i, i});
        targetGroups_.back().end = i + 1;
    }
    if (limited_.empty()) return;
    const std::size_t checks = std::min(
        limited_.size(), static_cast<std::size_t>(std::max(0, config_.reachChecksPerSend)));
    for (std::size_t k = 0; k < checks; ++k) {
        if (reachSweep_ >= limited_.size()) reachSweep_ = 0;
        const std::uint32_t slot = limited_[reachSweep_++];
        Object* o = slot < slots_.size() ? slots_[slot] : nullptr;
        if (!o) continue;
        AudienceOf(*o, now, audience_);
        for (PlayerId p : audience_) {
            Client* c = FindClient(p);
            if (!c || c->closing || Holds(*c, *o)) continue;
            SendSpawn(*c, *o);
        }
    }
}

}  // namespace orv::net
