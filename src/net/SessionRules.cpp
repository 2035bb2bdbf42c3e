/*
 * Decides who may call, spawn and take over, from the player ids passed in alone; nothing is
 * stored or sent. Refusals come back as verdicts, which MissingRole and Describe turn into words,
 * and the caller acts on them, as Session::Spawn does before it creates anything.
 */
#include "net/SessionRules.hpp"

#include <algorithm>

namespace orv::net {

CallVerdict CheckCallSource(RpcSources sources, PlayerId sender, PlayerId inputAuthority,
                            PlayerId stateAuthority) {
    switch (sources) {
        case RpcSources::All:
            return CallVerdict::Allowed;
        case RpcSources::InputAuthority:
            // Without the validity test, a sender that is no player would match an object that has
            // no input authority.
            return sender.IsValid() && sender == inputAuthority ? CallVerdict::Allowed
                                                                : CallVerdict::NotInputAuthority;
        case RpcSources::StateAuthority:
            return sender.IsValid() && sender == stateAuthority ? CallVerdict::Allowed
                                                                : CallVerdict::NotStateAuthority;
    }
    // A value outside the enum ends here and is refused.
    return CallVerdict::NotStateAuthority;
}

std::string_view MissingRole(CallVerdict verdict) {
    switch (verdict) {
        case CallVerdict::NotInputAuthority:
            return "input authority";
        case CallVerdict::NotStateAuthority:
            return "state authority";
        case CallVerdict::Allowed:
            break;
    }
    return "";
}

// Read together with CallLeavesCaller: for All both are true. For any other target exactly one is:
// the state authority runs the body and sends nothing, everyone else sends and does not run it.
bool CallerRunsBody(RpcTargets targets, bool callerHasStateAuthority) {
    return targets == RpcTargets::All || callerHasStateAuthority;
}

bool CallLeavesCaller(RpcTargets targets, bool callerHasStateAuthority) {
    return targets == RpcTargets::All || !callerHasStateAuthority;
}

bool RelayDeliversCall(RpcTargets targets, PlayerId sender, PlayerId receiver,
                       PlayerId stateAuthority) {
    if (receiver == sender) return false;  // the caller ran it already
    // With player 2 calling, player 1 as state authority and player 3 present, All reaches 1 and
    // 3, while a call to the state authority reaches 1 only.
    return targets == RpcTargets::All || receiver == stateAuthority;
}

SpawnVerdict CheckSpawnAuthority(PlayerId spawner, NetworkId id, PlayerId inputAuthority,
                                 PlayerId master) {
    if (!spawner.IsValid() || id.creator != spawner) return SpawnVerdict::OutsideNamespace;
    // Being master does not help here: master 1 naming player 2 as input authority gets
    // NotItsPlayer.
    if (inputAuthority.IsValid())
        return inputAuthority == spawner ? SpawnVerdict::Allowed : SpawnVerdict::NotItsPlayer;
    return spawner == master ? SpawnVerdict::Allowed : SpawnVerdict::NotMaster;
}

std::string_view Describe(SpawnVerdict verdict) {
    switch (verdict) {
        case SpawnVerdict::Allowed:
            return "allowed";
        case SpawnVerdict::OutsideNamespace:
            return "its id is outside the spawner's namespace";
        case SpawnVerdict::NotItsPlayer:
            return "its input authority is another player";
        case SpawnVerdict::NotMaster:
            return "only the master may spawn objects without input authority";
    }
    return "";
}

LeaveOutcome OnPlayerLeaving(PlayerId leaver, PlayerId inputAuthority, PlayerId stateAuthority) {
    // Tested first, so an object whose leaver held both authorities is despawned and not passed
    // on.
    if (inputAuthority.IsValid() && inputAuthority == leaver) return LeaveOutcome::Despawned;
    if (stateAuthority == leaver) return LeaveOutcome::PassesToMaster;
    return LeaveOutcome::Stays;
}

PlayerId MasterAfterLeave(PlayerId currentMaster, PlayerId leaver,
                          const std::vector<PlayerId>& remaining) {
    // A master missing from `remaining` is replaced even when someone else left.
    if (currentMaster != leaver &&
        std::find(remaining.begin(), remaining.end(), currentMaster) != remaining.end())
        return currentMaster;
    PlayerId best;
    // The leaver is skipped even if still listed: when 1 leaves {1, 3, 2}, the result is 2.
    for (PlayerId p : remaining)
        if (p != leaver && p.IsValid() && (!best.IsValid() || p < best)) best = p;
    return best;
}

}  // namespace orv::net
