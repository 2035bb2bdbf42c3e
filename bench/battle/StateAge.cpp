/*
 * Compares the poses clients hold with a history of the poses their authorities made, matched by
 * network id. Record adds to the history whenever an authority's sample changes, Measure looks up
 * each client's copy in it and collects ages, position errors and spawn delays, and Print turns
 * those lists into percentiles. Record should run before Measure in a frame, with the same clock,
 * or copies are compared with the previous frame's history.
 */
#include "StateAge.hpp"

#include <algorithm>
#include <cstdio>

#include "DownstreamTally.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace bench {

namespace {
constexpr std::size_t kHistory = 256;  // samples kept per object: seconds of a turning ship

// Takes the nearest rank without interpolating, on a sorted copy. Ten values at p 0.99 give 8.91 +
// 0.5, so index 9, the largest: with few samples p99 equals the maximum. An empty list gives 0,
// which in the printout looks the same as a true zero.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

orv::NetworkTransform* PoseOf(orv::NetworkObject& o) {
    return o.gameObject().GetComponent<orv::NetworkTransform>();
}

bool Same(const orv::NetworkTransform& t, const orv::NetMotion& m, const orv::Quat& q) {
    // A rotation the authority never sampled is its unquantized start: the copy holds the same
    // rotation on the wire's grid.
    return t.motion() == m && orv::AngleBetween(t.rotationSample().value, q) < 0.3f;
}
}  // namespace

void StateAge::Record(const std::vector<orv::Runtime*>& runtimes, double now) {
    if (++frame_ == 1) firstFrameAt_ = now;
    for (orv::Runtime* rt : runtimes) {
        orv::Session* s = rt->Service<orv::Session>();
        if (!s || !s->IsConnected()) continue;
        for (orv::NetworkObject* o : s->Objects()) {
            if (!o->HasStateAuthority()) continue;
            orv::NetworkTransform* t = PoseOf(*o);
            if (!t) continue;
            // Keeps the existing history when the id is known, so firstSeen stays at the first
            // sighting even if another runtime takes over the authority.
            auto [it, fresh] = history_.try_emplace(o->Id());
            History& h = it->second;
            if (fresh) h.firstSeen = now;
            h.frame = frame_;
            h.position = o->transform().position();
            const orv::Quat q = t->rotationSample().value;
            // Only a changed sample is stored, so "at" is the time a pose first appeared. AgeOf
            // relies on this: storing repeats would move the start of a pose forward.
            if (h.samples.empty() || !(h.samples.back().motion == t->motion()) ||
                !(h.samples.back().rotation == q)) {
                h.samples.push_back({now, t->motion(), q});
                if (h.samples.size() > kHistory) h.samples.pop_front();
            }
        }
    }
    // Objects gone from their authority are forgotten a while later.
    if (frame_ % 250 == 0)
        std::erase_if(history_, [&](const auto& e) { return frame_ - e.second.frame > 250; });
}

double StateAge::AgeOf(const orv::NetworkTransform& copy, const History& h, double now) const {
    if (h.samples.empty()) return -1.0;
    for (std::size_t i = h.samples.size(); i-- > 0;) {
        if (!Same(copy, h.samples[i].motion, h.samples[i].rotation)) continue;
        return i + 1 == h.samples.size() ? 0.0 : now - h.samples[i + 1].at;
    }
    // Older than every sample kept: at least this old.
    return now - h.samples.front().at;
}

void StateAge::Measure(const std::vector<Client>& clients, double now, bool sample) {
    // arrived_ goes by position in clients, so callers must keep each client at the same index
    // from call to call.
    if (arrived_.size() < clients.size()) arrived_.resize(clients.size());
    for (std::size_t ci = 0; ci < clients.size(); ++ci) {
        orv::Runtime& rt = *clients[ci].runtime;
        orv::Session* s = rt.Service<orv::Session>();
        if (!s || !s->IsConnected()) continue;
        // Without a ship of its own a client still yields spawn delays, but no ages or errors.
        const orv::GameObject* ship = nullptr;
        for (auto* c : rt.scene().FindObjectsOfType<orv::SpaceshipController>())
            if (c->HasInputAuthority()) ship = &c->gameObject();
        for (orv::NetworkObject* o : s->Objects()) {
            if (o->HasStateAuthority()) continue;
            auto h = history_.find(o->Id());
            // Not yet marked as arrived, so the object is tried again on the next call.
            if (h == history_.end()) continue;
            // Objects there before the first record are not counted as arrivals.
            if (arrived_[ci].insert(o->Id()).second && h->second.firstSeen > firstFrameAt_)
                spawnDelay_.push_back(now - h->second.firstSeen);
            if (!sample || !ship) continue;
            orv::NetworkTransform* t = PoseOf(*o);
            if (!t) continue;
            // Pointers are compared, so the target must be the object in this client's own
            // runtime. A null target matches nothing.
            const bool isTarget = clients[ci].target == &o->gameObject();
            // Near where it really is: what can hit the ship, or be hit from it.
            const float d = orv::Distance(h->second.position, ship->transform().position());
            // The target is measured at any distance; when it is also near, it goes into both the
            // target and the near lists.
            if (!isTarget && d > nearRadius_) continue;
            const double age = AgeOf(*t, h->second, now);
            if (age < 0.0) continue;
            // Unlike the age, this compares the position shown on the client with the authority's
            // current one, so it can be above zero for a copy that holds the newest sample.
            const double error = orv::Distance(o->transform().position(), h->second.position);
            if (isTarget) {
                targetAge_.push_back(age);
                targetError_.push_back(error);
            }
            if (d <= nearRadius_) {
                nearAge_.push_back(age);
                nearError_.push_back(error);
                // Ships are told by their component, whatever their name; other objects are
                // grouped by name.
                const bool ship = o->gameObject().GetComponent<orv::SpaceshipController>();
                if (ship) shipAge_.push_back(age);
                nearAgeByKind_[ship ? "ship" : KindName(KindOfTemplate(o->gameObject().name()))]
                    .push_back(age);
            }
        }
    }
}

void StateAge::Print() const {
    // Ages and delays are kept in seconds and scaled here; position errors are printed in world
    // units as they are.
    auto ms = [](const std::vector<double>& v, double p) { return Percentile(v, p) * 1000.0; };
    std::printf(
        "state age within %.0f units of a client's ship (time since the authority made a pose "
        "the client lacks): p50 %.0f ms, p99 %.0f ms, max %.0f ms over %zu samples; other "
        "ships p50 %.0f ms, p99 %.0f ms; the pilot's target p50 %.0f ms, p99 %.0f ms\n",
        nearRadius_, ms(nearAge_, 0.5), ms(nearAge_, 0.99), ms(nearAge_, 1.0), nearAge_.size(),
        ms(shipAge_, 0.5), ms(shipAge_, 0.99), ms(targetAge_, 0.5), ms(targetAge_, 0.99));
    std::printf("state age near a client's ship by kind:");
    for (const auto& [kind, ages] : nearAgeByKind_)
        std::printf(" %s p50 %.0f / p99 %.0f ms (%zu);", kind.c_str(), ms(ages, 0.5),
                    ms(ages, 0.99), ages.size());
    std::printf("\n");
    std::printf(
        "shown pose off its authority's: near p50 %.2f, p99 %.2f units; target p50 %.2f, p99 "
        "%.2f units; spawn to client: p50 %.0f ms, p99 %.0f ms, max %.0f ms\n",
        Percentile(nearError_, 0.5), Percentile(nearError_, 0.99), Percentile(targetError_, 0.5),
        Percentile(targetError_, 0.99), ms(spawnDelay_, 0.5), ms(spawnDelay_, 0.99),
        ms(spawnDelay_, 1.0));
}

}  // namespace bench
