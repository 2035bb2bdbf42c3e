// The session's authority rules as tables: the same functions decide at the caller, at the
// relay and at the receiver.
#include <gtest/gtest.h>

#include "net/SessionRules.hpp"

namespace orv::net {
namespace {

// Feeds plain player ids to the rule functions and compares their verdicts, with no session, relay
// or clock involved. Calls are checked in two stages, first who may send and then where the body
// runs and whom the relay passes it to; after that come spawning and what happens when a player
// leaves. The default id kNone stands for nobody, and several rows make sure that two kNone values
// never count as a match that grants authority.
constexpr PlayerId kNone{}, kA{1}, kB{2}, kC{3};

TEST(SessionRules, CallSourceTable) {
    struct Row {
        RpcSources sources;
        // The sender makes the call; input and state are the holders of the object's two
        // authorities.
        PlayerId sender, input, state;
        CallVerdict verdict;
    };
    // In the fourth row B holds state authority and is still refused, because the source asks for
    // input authority. The last row has nobody as both sender and state authority, and equal ids
    // do not help there.
    const Row rows[] = {
        {RpcSources::All, kB, kA, kA, CallVerdict::Allowed},
        {RpcSources::All, kNone, kNone, kA, CallVerdict::Allowed},
        {RpcSources::InputAuthority, kA, kA, kB, CallVerdict::Allowed},
        {RpcSources::InputAuthority, kB, kA, kB, CallVerdict::NotInputAuthority},
        // An object without input authority: nobody is its input authority.
        {RpcSources::InputAuthority, kNone, kNone, kA, CallVerdict::NotInputAuthority},
        {RpcSources::StateAuthority, kB, kA, kB, CallVerdict::Allowed},
        {RpcSources::StateAuthority, kA, kA, kB, CallVerdict::NotStateAuthority},
        {RpcSources::StateAuthority, kNone, kA, kNone, CallVerdict::NotStateAuthority},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(r.sources) << " sender " << r.sender.value);
        EXPECT_EQ(CheckCallSource(r.sources, r.sender, r.input, r.state), r.verdict);
    }
    EXPECT_EQ(MissingRole(CallVerdict::NotInputAuthority), "input authority");
    EXPECT_EQ(MissingRole(CallVerdict::NotStateAuthority), "state authority");
}

TEST(SessionRules, CallTargetsTable) {
    // (targets, caller holds state) -> runs at the caller, goes to the relay.
    EXPECT_TRUE(CallerRunsBody(RpcTargets::All, false));
    EXPECT_TRUE(CallLeavesCaller(RpcTargets::All, true));
    // For this target exactly one of the two answers is true: the holder runs the body and sends
    // nothing, while any other caller sends and runs nothing.
    EXPECT_TRUE(CallerRunsBody(RpcTargets::StateAuthority, true));
    EXPECT_FALSE(CallLeavesCaller(RpcTargets::StateAuthority, true));
    EXPECT_FALSE(CallerRunsBody(RpcTargets::StateAuthority, false));
    EXPECT_TRUE(CallLeavesCaller(RpcTargets::StateAuthority, false));
    // The relay never echoes to the sender; a state-authority call reaches that peer only.
    EXPECT_FALSE(RelayDeliversCall(RpcTargets::All, kA, kA, kB));
    // After the targets come the sender, the receiver and the state authority: A's call reaches C
    // although B holds the object.
    EXPECT_TRUE(RelayDeliversCall(RpcTargets::All, kA, kC, kB));
    EXPECT_TRUE(RelayDeliversCall(RpcTargets::StateAuthority, kA, kB, kB));
    EXPECT_FALSE(RelayDeliversCall(RpcTargets::StateAuthority, kA, kC, kB));
}

TEST(SessionRules, SpawnAuthorityTable) {
    struct Row {
        PlayerId spawner;
        // An id is its creator plus a number, and the creator part is the namespace a spawner must
        // stay within.
        NetworkId id;
        PlayerId input, master;
        SpawnVerdict verdict;
    };
    // Being master does not lift the other rules: in the second row A is master and names itself
    // as input, yet the id belongs to B. In the fourth A is master but may not spawn for B. The
    // master matters only when the input is kNone.
    const Row rows[] = {
        {kA, {kA, 1}, kA, kB, SpawnVerdict::Allowed},
        {kA, {kB, 1}, kA, kA, SpawnVerdict::OutsideNamespace},
        {kA, {kNone, 1}, kNone, kA, SpawnVerdict::OutsideNamespace},
        {kA, {kA, 1}, kB, kA, SpawnVerdict::NotItsPlayer},
        {kA, {kA, 1}, kNone, kA, SpawnVerdict::Allowed},
        {kA, {kA, 1}, kNone, kB, SpawnVerdict::NotMaster},
        {kNone, {kNone, 1}, kNone, kNone, SpawnVerdict::OutsideNamespace},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.spawner.value << " spawns " << r.id.ToString());
        EXPECT_EQ(CheckSpawnAuthority(r.spawner, r.id, r.input, r.master), r.verdict);
    }
}

TEST(SessionRules, HandOverWhenAPlayerLeaves) {
    struct Row {
        PlayerId input, state;
        LeaveOutcome outcome;
    };
    // Player A leaves.
    const Row rows[] = {
        {kA, kA, LeaveOutcome::Despawned},
        {kA, kB, LeaveOutcome::Despawned},
        {kNone, kA, LeaveOutcome::PassesToMaster},
        {kB, kA, LeaveOutcome::PassesToMaster},
        {kB, kB, LeaveOutcome::Stays},
        {kNone, kB, LeaveOutcome::Stays},
    };
    // Input authority is decisive: when A holds it the object goes, even if B holds the state.
    // Otherwise only A's state authority has to be passed on.
    for (const Row& r : rows) EXPECT_EQ(OnPlayerLeaving(kA, r.input, r.state), r.outcome);

    EXPECT_EQ(MasterAfterLeave(kB, kA, {kB, kC}), kB);  // the master stays
    // The remaining players are listed as C, B, so picking the first one instead of the lowest id
    // would fail here.
    EXPECT_EQ(MasterAfterLeave(kA, kA, {kC, kB}), kB);  // the lowest id takes over
    EXPECT_EQ(MasterAfterLeave(kA, kA, {}), kNone);
}

}  // namespace
}  // namespace orv::net
