#pragma once
// The session's authority rules, each stated once as a pure function. The peer that makes a
// call or a spawn, the relay that forwards it and the peer that receives it all ask these, so
// the three can never disagree.
#include <string_view>
#include <vector>

#include "core/PlayerId.hpp"
#include "net/NetworkId.hpp"
#include "net/RpcRules.hpp"

namespace orv::net {

/// Whether `sender` may send a call with these sources, and if not, why.
enum class CallVerdict { Allowed, NotInputAuthority, NotStateAuthority };
CallVerdict CheckCallSource(RpcSources sources, PlayerId sender, PlayerId inputAuthority,
                            PlayerId stateAuthority);
/// "input authority" or "state authority": the role a refused sender lacks.
std::string_view MissingRole(CallVerdict verdict);

/// Whether the caller runs a call's body at once when it makes the call.
bool CallerRunsBody(RpcTargets targets, bool callerHasStateAuthority);
/// Whether the call goes to the relay at all (a call only the caller runs stays here).
bool CallLeavesCaller(RpcTargets targets, bool callerHasStateAuthority);
/// Whether the relay delivers a call from `sender` to the peer of `receiver`.
bool RelayDeliversCall(RpcTargets targets, PlayerId sender, PlayerId receiver,
                       PlayerId stateAuthority);

/// Whether `spawner` may create an object with id `id` and this input authority: only in its
/// own id namespace, with its own player as input authority, or with none when it is the
/// session's master.
enum class SpawnVerdict { Allowed, OutsideNamespace, NotItsPlayer, NotMaster };
SpawnVerdict CheckSpawnAuthority(PlayerId spawner, NetworkId id, PlayerId inputAuthority,
                                 PlayerId master);
/// Why a spawn was refused, for a log line.
std::string_view Describe(SpawnVerdict verdict);

/// What becomes of an object when a player leaves the session.
enum class LeaveOutcome { Stays, Despawned, PassesToMaster };
LeaveOutcome OnPlayerLeaving(PlayerId leaver, PlayerId inputAuthority, PlayerId stateAuthority);
/// The master after `leaver` left: the current one if it stays, else the remaining player with
/// the lowest id (none when nobody remains).
PlayerId MasterAfterLeave(PlayerId currentMaster, PlayerId leaver,
                          const std::vector<PlayerId>& remaining);

}  // namespace orv::net
