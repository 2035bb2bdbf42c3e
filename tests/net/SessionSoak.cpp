/*
 * Plays a long battle between several peers and a dedicated relay over a bad link, then checks
 * that all of them agree. Everyone joins and spawns a probe and a mover while the link is still
 * clean; then each step lets every peer call, turn, shoot and despawn before the world advances
 * once. At the end movement stops, the link stays bad for a settling time, and each peer's copies
 * are compared with what their authority holds. Failures are collected as lines in the report, so
 * one run can show several.
 */
#include "SessionSoak.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "NetTestWorld.hpp"
#include "core/Random.hpp"

namespace orv::test {

namespace {

// A shot is remembered by id and looked up again at each use, so one that has already gone is
// simply not found.
struct Shot {
    NetworkId id;
    double despawnAt = 0.0;
    double swerveAt = 0.0;  ///< when it turns once, a step or two after launch
    bool swerved = false;
};

// What one peer owns and when it acts next, in seconds of the loop's clock. Calls and turns start
// at 0 and so are due on the first step.
struct PeerPlan {
    NetworkId probe, mover;
    int callsSent = 0;
    double nextCall = 0.0;
    double nextShot = 0.0;
    double nextTurn = 0.0;
    std::vector<Shot> shots;
};

std::string Peer(int i) {
    return "peer " + std::to_string(i);
}

}  // namespace

SoakReport RunSessionSoak(const SoakOptions& o, std::ostream* progress) {
    using Clock = std::chrono::steady_clock;
    const auto wallStart = Clock::now();
    SoakReport report;
    NetTestOptions no;
    no.peers = o.peers;
    no.dedicated = true;
    no.seed = o.seed;
    NetTestWorld w(no);
    if (!w.ConnectAll(30.0)) {
        report.problems.push_back("not every peer could join on a clean link");
        return report;
    }
    // The plan has a generator of its own, seeded from the run's seed, so the same options draw
    // the same plan; seed 0 gives 1.
    Random random(o.seed * 7919 + 1);
    std::vector<PeerPlan> plans(static_cast<std::size_t>(o.peers));
    for (int i = 0; i < o.peers; ++i) {
        Session& s = w.session(i);
        PeerPlan& p = plans[static_cast<std::size_t>(i)];
        p.probe = s.Spawn("Probe", {}, QuatIdentity(), s.LocalPlayer())->Id();
        const Vec3 start(random.Range(-50.0f, 50.0f), random.Range(-50.0f, 50.0f), 0.0f);
        p.mover = s.Spawn("Mover", start, QuatIdentity(), s.LocalPlayer())->Id();
        // Spreads the first shots over one firing interval, so that the peers do not all fire in
        // the same step: at 2 shots a second they fall within the first half second.
        p.nextShot = random.Range(0.0f, 1.0f) / o.shotsPerSecond;
    }
    // A second on the clean link gives the first spawns time to arrive everywhere before losses
    // begin.
    w.RunSeconds(1.0);
    w.hub().SetConditions(o.link);

    // (viewer, pilot) -> the next call number the viewer's copy must show.
    std::map<std::pair<int, int>, int> expected;
    // Checks that each viewer ran every pilot's calls once and in order, using the number carried
    // in x. After a mismatch it carries on from the number seen, so one gap is reported once: if 5
    // was due and 7 came, that is one problem and 8 is due next. The list is cleared so that no
    // call is judged twice.
    auto checkCalls = [&] {
        for (int viewer = 0; viewer < o.peers; ++viewer) {
            for (int pilot = 0; pilot < o.peers; ++pilot) {
                if (viewer == pilot) continue;
                Probe* copy =
                    w.FindBehaviour<Probe>(viewer, plans[static_cast<std::size_t>(pilot)].probe);
                if (!copy) continue;  // not there yet is checked at the end
                // A new pair starts at 0, which is also the number of each pilot's first call.
                int& next = expected[{viewer, pilot}];
                for (const Vec3& a : copy->aims) {
                    if (a.x != static_cast<float>(next)) {
                        report.problems.push_back(
                            Peer(viewer) + " saw call " + std::to_string(static_cast<int>(a.x)) +
                            " of " + Peer(pilot) + " where " + std::to_string(next) + " was due");
                        next = static_cast<int>(a.x);
                    }
                    ++next;
                }
                copy->aims.clear();
            }
        }
    };

    const double dt = w.world().stepSeconds();
    // Rounded, because a quotient just below a whole number would otherwise lose a step: 60
    // seconds at 0.02 must give 3000.
    const auto steps = static_cast<long long>(std::llround(o.seconds / dt));
    double now = 0.0;
    for (long long step = 0; step < steps; ++step) {
        // Computed from the step number instead of added up, so rounding errors do not pile up
        // over a long run.
        now = static_cast<double>(step) * dt;
        for (int i = 0; i < o.peers; ++i) {
            Session& s = w.session(i);
            // A peer that was cut off stops acting; its disconnection is reported after the loop.
            if (!s.IsConnected()) continue;
            PeerPlan& p = plans[static_cast<std::size_t>(i)];
            if (now >= p.nextCall) {
                if (Probe* probe = w.FindBehaviour<Probe>(i, p.probe)) {
                    // The first call carries 0 and leaves callsSent, and so count, at 1. A float
                    // holds whole numbers exactly up to 16,777,216, so the comparison in
                    // checkCalls can be exact.
                    probe->RPC_Aim(Vec3(static_cast<float>(p.callsSent++), 0.0f, 0.0f));
                    probe->count = p.callsSent;  // replicated state that keeps changing
                }
                // Counted from the time the call was due, not from now, so the average rate holds
                // although calls can only go out on whole steps.
                p.nextCall += 1.0 / o.callsPerSecond;
                ++report.calls;
            }
            if (now >= p.nextTurn) {
                if (Flyer* f = w.FindBehaviour<Flyer>(i, p.mover)) {
                    // Towards a random point near the middle, so flight stays in bounds.
                    const Vec3 to(random.Range(-80.0f, 80.0f), random.Range(-80.0f, 80.0f),
                                  random.Range(-20.0f, 20.0f));
                    const Vec3 at = f->transform().position();
                    // The floor of 1 avoids dividing by zero when the target is where the flyer
                    // already is. Otherwise the drawn value is the speed: 100 units away at 10
                    // gives a tenth of the offset per second.
                    const float d = std::max(1.0f, Distance(to, at));
                    f->velocity = (to - at) * (random.Range(5.0f, 25.0f) / d);
                }
                p.nextTurn = now + random.Range(2.0f, 10.0f);
            }
            if (now >= p.nextShot) {
                NetworkObject* mover = s.Find(p.mover);
                const Vec3 at = mover ? mover->transform().position() : Vec3(0.0f);
                if (NetworkObject* shot = s.Spawn("Mover", at, QuatIdentity(), s.LocalPlayer())) {
                    // Launched right after the spawn, as a firer launches a bolt (the spawn
                    // carries that flight); it swerves a step or two later, as a homing missile
                    // does, so its state follows the spawn at once and may overtake it.
                    shot->gameObject().GetComponent<Flyer>()->velocity =
                        Vec3(random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), 1.0f) * 50.0f;
                    // The shot lives for half to one and a half times shotSeconds: 2 gives 1 to 3
                    // seconds. The swerve is at least 0.01 seconds away, so it cannot happen in
                    // the launch step.
                    p.shots.push_back({shot->Id(), now + o.shotSeconds * random.Range(0.5f, 1.5f),
                                       now + random.Range(0.01f, 0.05f)});
                    ++report.shots;
                }
                // Gaps vary from half to one and a half times the mean, 0.25 to 0.75 seconds at 2
                // shots a second. The time moves on even when the spawn gave nothing, so a failed
                // shot is not retried on the next step.
                p.nextShot += (0.5 + random.Range(0.0f, 1.0f)) / o.shotsPerSecond;
            }
            for (Shot& shot : p.shots) {
                if (shot.swerved || now < shot.swerveAt) continue;
                shot.swerved = true;
                if (Flyer* f = w.FindBehaviour<Flyer>(i, shot.id)) f->velocity.x += 20.0f;
            }
            // The test also does the despawning: a shot whose time is up is despawned if it still
            // exists, and leaves the list either way.
            std::erase_if(p.shots, [&](const Shot& shot) {
                if (now < shot.despawnAt) return false;
                if (NetworkObject* obj = s.Find(shot.id)) s.Despawn(*obj);
                return true;
            });
        }
        w.Step();
        // Every 3000 steps, one minute at a step of 0.02 seconds, the calls that have arrived are
        // checked and cleared, with or without a progress stream.
        if ((step + 1) % 3000 == 0) {
            checkCalls();
            if (progress) {
                const auto r = w.relay()->stats();
                *progress << "minute " << (step + 1) / 3000 << ": shots " << report.shots
                          << ", calls " << report.calls << ", relay held " << r.heldState
                          << " dropped " << r.droppedState << ", kicked " << r.kicked
                          << ", problems " << report.problems.size() << std::endl;
            }
        }
    }
    // Stop: the shots go, the flyers halt, the link stays as bad while copies settle.
    for (int i = 0; i < o.peers; ++i) {
        Session& s = w.session(i);
        PeerPlan& p = plans[static_cast<std::size_t>(i)];
        for (const Shot& shot : p.shots)
            if (NetworkObject* obj = s.Find(shot.id)) s.Despawn(*obj);
        p.shots.clear();
        // The mover has to stand still, or the copies would trail a moving authority and the
        // position check below would mean nothing.
        if (Flyer* f = w.FindBehaviour<Flyer>(i, p.mover)) f->velocity = Vec3(0.0f);
    }
    w.RunSeconds(o.settleSeconds);
    // Takes in the calls that arrived since the last full minute and during settling; the totals
    // compared below depend on it.
    checkCalls();

    const net::RelayStats rs = w.relay()->stats();
    report.datagrams = w.hub().stats().datagrams;
    report.dropped = w.hub().stats().dropped;
    report.heldState = rs.heldState;
    report.droppedState = rs.droppedState;
    report.kicked = rs.kicked;
    report.strikes = rs.strikes;
    report.refusedSpawns = rs.refusedSpawns;
    // These peers keep to the rules, so any refused spawn, strike or kick is the relay's
    // misjudgement and counts as a problem.
    if (report.refusedSpawns)
        report.problems.push_back("the relay refused " + std::to_string(report.refusedSpawns) +
                                  " honest spawns");
    for (int i = 0; i < o.peers; ++i) report.clientHeldState += w.session(i).stats().heldState;
    if (rs.kicked) report.problems.push_back(std::to_string(rs.kicked) + " peers were kicked");
    if (report.strikes)
        report.problems.push_back("the relay struck honest peers " +
                                  std::to_string(report.strikes) + " times");

    for (int i = 0; i < o.peers; ++i) {
        if (!w.session(i).IsConnected())
            report.problems.push_back(Peer(i) + " was disconnected: " + w.session(i).closeReason());
    }
    for (int pilot = 0; pilot < o.peers; ++pilot) {
        const PeerPlan& p = plans[static_cast<std::size_t>(pilot)];
        Session& own = w.session(pilot);
        // What the authority holds is what everyone must hold.
        std::set<NetworkId> truth;
        for (NetworkObject* obj : own.Objects())
            if (obj->HasStateAuthority() && obj->Id().creator == own.LocalPlayer())
                truth.insert(obj->Id());
        for (int viewer = 0; viewer < o.peers; ++viewer) {
            if (viewer == pilot) continue;
            std::set<NetworkId> seen;
            for (NetworkObject* obj : w.session(viewer).Objects())
                if (obj->Id().creator == own.LocalPlayer()) seen.insert(obj->Id());
            // Comparing ids catches a lost despawn as well as a lost spawn. The message gives only
            // the sizes, so two equal numbers mean that the ids differ.
            if (seen != truth)
                report.problems.push_back(Peer(viewer) + " holds " + std::to_string(seen.size()) +
                                          " objects of " + Peer(pilot) + ", which holds " +
                                          std::to_string(truth.size()));
            // The next number due equals the number of calls seen: after calls 0 to 9 it is 10.
            // This catches calls missing at the very end, where no later number arrives to reveal
            // the gap.
            if (expected[{viewer, pilot}] != p.callsSent)
                report.problems.push_back(Peer(viewer) + " saw " +
                                          std::to_string(expected[{viewer, pilot}]) + " of " +
                                          std::to_string(p.callsSent) + " calls of " + Peer(pilot));
            for (NetworkId id : truth) {
                // Null for an object without a Probe, such as a mover, and for a copy the viewer
                // lacks, which the id comparison has already reported.
                Probe* a = w.FindBehaviour<Probe>(pilot, id);
                Probe* b = w.FindBehaviour<Probe>(viewer, id);
                if (a && b &&
                    (a->count.get() != b->count.get() || a->health.get() != b->health.get()))
                    report.problems.push_back(Peer(viewer) + "'s copy of " + id.ToString() +
                                              " differs from its authority's");
                // Positions are compared for every kind of object, with 0.05 units allowed between
                // copy and authority.
                NetworkObject* ma = w.Find(pilot, id);
                NetworkObject* mb = w.Find(viewer, id);
                if (ma && mb &&
                    Distance(ma->transform().position(), mb->transform().position()) > 0.05f)
                    report.problems.push_back(Peer(viewer) + "'s copy of " + id.ToString() +
                                              " is " +
                                              std::to_string(Distance(ma->transform().position(),
                                                                      mb->transform().position())) +
                                              " units from its authority's");
            }
        }
    }
    // Real time for the whole run, joining and settling included, unlike the simulated seconds
    // used everywhere else here.
    report.wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
    return report;
}

}  // namespace orv::test
