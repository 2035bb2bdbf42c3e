#pragma once
// The networked session of one peer: a Runtime service and frame system. It joins a relay
// (or hosts one in listen mode), spawns and despawns networked objects from templates,
// replicates the state authority's properties, routes remote calls by their declared rules,
// and follows players joining and leaving. Network receive runs at the start of each fixed
// step, send at its end, change detection once per rendered frame.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.hpp"
#include "core/PlayerId.hpp"
#include "engine/Event.hpp"
#include "engine/FrameSystem.hpp"
#include "engine/Handle.hpp"
#include "net/Connection.hpp"
#include "net/LinkMeter.hpp"
#include "net/Relay.hpp"
#include "net/StateSender.hpp"
#include "net/Transport.hpp"
#include "net/Wire.hpp"

namespace orv {

class Runtime;
class Scene;
class NetworkObject;
class RpcBase;

/// Scene components that want to hear of players implement these; the session calls every
/// active one in the current scene (as well as its events).
class PlayerJoinedHandler {
public:
    virtual ~PlayerJoinedHandler() = default;
    virtual void PlayerJoined(PlayerId player) = 0;
};
class PlayerLeftHandler {
public:
    virtual ~PlayerLeftHandler() = default;
    virtual void PlayerLeft(PlayerId player) = 0;
};
/// A player's link dropped (`PlayerLost`, its objects wait) or it came back (`PlayerResumed`,
/// on every peer, its own included).
class PlayerReturnHandler {
public:
    virtual ~PlayerReturnHandler() = default;
    virtual void PlayerLost(PlayerId player) = 0;
    virtual void PlayerResumed(PlayerId player) = 0;
};

/// Resuming: the link to the relay dropped; the scene is kept while this peer asks to be taken
/// back with its resume token (with backoff, within the window the relay named).
enum class ConnectionState { Idle, Connecting, Connected, Resuming, Closed };

struct SessionStats {
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t datagramsSent = 0;
    std::uint64_t datagramsReceived = 0;
    double rtt = 0.0;                 ///< seconds, smoothed
    std::uint64_t refusedCalls = 0;   ///< remote calls refused here (made or received)
    std::uint64_t refusedSpawns = 0;  ///< spawns the spawn rule refused
    std::uint64_t refusedDespawns = 0;
    std::uint64_t badMessages = 0;   ///< undecodable input from the relay
    std::uint64_t heldState = 0;     ///< state entries that arrived before their object's spawn
    std::uint64_t droppedState = 0;  ///< held entries whose spawn never came in time
};

/// The spawn rules a relay hosted by this runtime applies: the runtime's SpawnRuleBook service
/// (the game's declared rules) resolved against its templates; a template without a rule is
/// spawned by no peer.
std::shared_ptr<const net::SpawnRuleBook> HostSpawnRules(Runtime& runtime);

class Session final : public FrameSystem {
public:
    Session(Runtime& runtime, std::shared_ptr<net::Network> network);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Listen mode: runs a relay on `port` in this runtime (its HostedRelay, which outlives
    /// the session) and joins it. False (with closeReason set) when the port cannot be opened.
    [[nodiscard]] bool StartHost(std::uint16_t port, net::RelayConfig config = {});
    /// Joins the battle this runtime's relay still hosts (the host back from its hangar).
    /// False when it hosts none.
    [[nodiscard]] bool JoinHosted();
    /// Joins the relay at `address`:`port`.
    void StartJoin(const std::string& address, std::uint16_t port);
    /// Who this peer says it is at the handshake (for the operator's lines) and the password
    /// of a private battle (never sent: it answers the relay's challenge). Before a start.
    void SetJoinIdentity(std::string pilotName, std::string password);
    /// Asks the relay at `address`:`port` for `player` back with `token` (a peer that was
    /// stopped while in a battle and restarted): its objects there become this peer's again.
    /// A refusal closes the session (refused() holds).
    void StartResume(const std::string& address, std::uint16_t port, PlayerId player,
                     const net::ResumeToken& token, double holdSeconds);
    /// Leaves the session: every networked object here is destroyed. A hosted relay goes on
    /// serving the others (HostedRelay::HandOver ends it).
    void Shutdown(const std::string& reason = "Session shut down");

    ConnectionState state() const { return state_; }
    bool IsConnected() const { return state_ == ConnectionState::Connected; }
    bool IsResuming() const { return state_ == ConnectionState::Resuming; }
    /// Seconds since the link dropped, while resuming.
    double resumeWaited() const;
    /// The secret that takes this peer's player back after a drop (valid once welcomed).
    const net::ResumeToken& resumeToken() const { return token_; }
    bool hasResumeToken() const { return hasToken_; }
    /// How long the relay holds this peer's objects after a drop (from its welcome).
    double holdSeconds() const { return holdSeconds_; }
    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }
    /// Why the session closed ("" while open).
    const std::string& closeReason() const { return closeReason_; }
    /// True when the session closed because this peer asked it to.
    bool closedLocally() const { return closedLocally_; }
    /// True when the relay answered and refused to let this peer in (full, another version).
    bool refused() const { return refused_; }

    PlayerId LocalPlayer() const { return local_; }
    /// The hosting peer in listen mode; no peer is the server in dedicated mode.
    bool IsServer() const { return relay() != nullptr; }
    /// The session's master: owns scene objects and objects without input authority.
    bool IsMaster() const { return local_.IsValid() && local_ == master_; }
    PlayerId Master() const { return master_; }
    const std::vector<PlayerId>& Players() const { return players_; }
    const std::string& sessionName() const { return sessionName_; }

    Event<PlayerId> playerJoined;
    Event<PlayerId> playerLeft;
    /// Another player's link dropped: its ship waits, frozen, for its return.
    Event<PlayerId> playerLost;
    /// A player came back after a drop, with its objects (this peer's own return included).
    Event<PlayerId> playerResumed;
    /// This peer's link dropped and it is trying to get back.
    Event<> connectionLost;
    /// The session closed: refused, the relay went away, or Shutdown.
    Event<const std::string&> closed;

    /// Lines the server sent for the pilot's log (message of the day, the operator's word),
    /// the newest last; at most kMaxNotices are kept.
    const std::deque<std::string>& notices() const { return notices_; }
    /// How many lines have arrived in all, so a reader can tell which are new.
    std::uint64_t noticeCount() const { return noticeCount_; }
    static constexpr std::size_t kMaxNotices = 16;

    /// Spawns a networked object from a template. Returns null when the spawn rule refuses
    /// (input authority that is not this peer's player; none, unless this peer is the master),
    /// when not connected, or when the template is unknown or carries no NetworkObject.
    NetworkObject* Spawn(std::string_view templateName, Vec3 position = Vec3(0.0f),
                         Quat rotation = QuatIdentity(), PlayerId inputAuthority = kNoPlayer);
    /// True when Spawn with this input authority passes the spawn rule and the connection test
    /// here, so only the template can still make it fail.
    bool SpawnAllowed(PlayerId inputAuthority) const;
    /// Despawns on every peer. Refused (logged, false) unless this peer has state authority.
    bool Despawn(NetworkObject& object);

    NetworkObject* Find(NetworkId id) const;
    /// Every object attached here, in id order.
    std::vector<NetworkObject*> Objects() const;

    SessionStats stats() const;
    /// How the link to the relay is doing now (round trip, loss, jitter, rates, gaps).
    net::LinkQuality linkQuality() const;
    /// The relay when hosting, else null.
    net::Relay* relay() const;
    /// Whether this session pumps its runtime's hosted relay around its own receive and send.
    bool pumpsHostedRelay() const { return hosting_ && state_ != ConnectionState::Closed; }
    /// True while a hosted relay that closed is still telling its players (a second at most).
    bool hostClosing() const;
    /// The player standing by to take the battle over if the host goes, as last heard (none:
    /// nobody can, or not heard yet).
    PlayerId heir() const { return heir_.player; }
    /// The session clock in fixed steps, shared by all peers within a step or so.
    double SessionTick() const;
    Runtime& runtime() const { return runtime_; }

    // Frame phases.
    void FixedStepBegin(double dt) override;
    void FixedStepEnd(double dt) override;
    void FrameEnd(double frameDt) override;
    void BeforeRender(double alpha) override;

    // Used by the networked components.
    void CallRpc(RpcBase& rpc, std::vector<std::uint8_t> args, const std::function<void()>& body);
    void OnObjectDestroyed(NetworkObject& object);
    /// The object's properties were first written here since its last restore.
    void OnLocalWrite(NetworkObject& object);

private:
    struct Replica {
        net::SpawnMessage record;
        std::vector<std::uint32_t> versions;
        Handle<NetworkObject> local;
        bool announced = false;                   // its spawn has gone to the relay (own objects)
        std::vector<std::uint64_t> fieldNumbers;  // datagram each received value came in
    };
    struct HeldState {
        net::StateEntry entry;
        std::uint64_t number = 0;
        double at = 0.0;
    };
    static constexpr std::size_t kMaxHeldState = 1024;
    static constexpr double kHoldStateSeconds = 3.0;
    struct Outgoing {
        enum class Kind { Spawn, Message } kind;
        NetworkId id;
        net::Message message;
    };

    double Now() const;
    void Receive(double now);
    void OnMessage(net::Message& m);
    void OnWelcome(const net::Message& m);
    void OnChallenge(const net::Message& m);
    void OnNotice(const std::string& text);
    void OnRemoteSpawn(net::SpawnMessage& s);
    void BuildRemoteSpawn(net::SpawnMessage& s);
    void OnRemoteDespawn(NetworkId id);
    void OnRemoteRpc(const net::RpcMessage& rpc);
    void OnPlayerJoined(PlayerId p);
    void OnPlayerLeft(PlayerId p, PlayerId newMaster);
    void OnPlayerHeld(PlayerId p, PlayerId newMaster);
    void OnPlayerResumed(PlayerId p);
    /// Objects of `p` without its input authority now belong to `newMaster`.
    void PassToMaster(PlayerId p, PlayerId newMaster);
    void BeginResume(double now);
    void ResumeStep(double now);
    void OnResumeSpawn(net::SpawnMessage& s);
    void FinishResume(PlayerId master);
    void SendHello();
    // Succession (SessionSuccession.cpp).
    struct Target {
        PlayerId player;
        std::string address;
        std::uint16_t port = 0;
        net::ResumeToken key{};
    };
    void OnHeir(const net::Message& m);
    void OnHeirKey(const net::Message& m);
    void OnHandOver();
    /// Opens this runtime's standby relay and tells the relay where it listens.
    void StandBy();
    /// The standby relay here takes the battle over from what this session holds.
    bool TakeOverHere();
    /// Leaves the current link for `to`, asking it for this peer's player back.
    void MoveTo(const Target& to, const std::string& why);
    /// An attempt to get back failed: the next goes to the other place the battle may be.
    void NextResumeTarget(double now);
    /// The heir lost its host: whether the host is gone for the others too.
    bool HeirShouldTakeOver() const;
    void TakeOverFromLoss(double now);
    /// Lets the current link go without a goodbye and starts asking to be taken back.
    void LeaveLink(double now);
    void Close(const std::string& reason, bool locally);
    void Attach(NetworkObject& object, Replica& replica, bool remote);
    void CaptureScenePlaced();
    void AttachSceneObjects();
    void ApplyValues(Replica& r, const std::vector<net::FieldValue>& values);
    void CaptureOwnValues();
    void Flush();
    void SendToRelay(net::Message m);
    std::string DescribeCall(const RpcBase& rpc) const;
    void RefuseCall(const RpcBase& rpc, const std::string& why);
    /// Refuses a call made here: logged once per call declaration, counted every time.
    void RefuseCallQuietly(const RpcBase& rpc, const std::string& why);
    void FollowAuthorities(double dt);
    /// The attached objects held here and elsewhere. A replica that comes or goes is listed or
    /// unlisted at once; one that changes hands (or a reset) lists everything again. Destruction
    /// is deferred to the end of a frame and reported through OnObjectDestroyed, so the pointers
    /// hold in between.
    void RefreshObjectLists();
    /// Adds a newly attached object to the lists it belongs in, in id order.
    void ListObject(NetworkId id, Replica& r, NetworkObject& o);
    /// Takes the replica's object out of the lists; call before the replica is erased.
    void UnlistObject(NetworkId id);
    /// Whether the replica `id` still has `o` as its object.
    bool StillHeld(NetworkId id, const NetworkObject* o) const;
    void ApplyStateEntry(const net::StateEntry& entry, std::uint64_t number);
    void HoldState(net::StateEntry entry, std::uint64_t number, double now);
    void ReleaseHeldState(NetworkId id);
    void ExpireHeldState(double now);
    void SendDatagram(double now);
    template <class F>
    void ForEachHandler(F&& f);

    Runtime& runtime_;
    std::shared_ptr<net::Network> network_;
    bool hosting_ = false;  // joined this runtime's own HostedRelay
    std::unique_ptr<net::Transport> transport_;
    std::unique_ptr<net::Connection> connection_;
    net::StateSender stateSender_;
    ConnectionState state_ = ConnectionState::Idle;
    bool transportConnected_ = false;
    std::string closeReason_;
    bool closedLocally_ = false;
    bool refused_ = false;
    std::string sessionName_;
    std::string pilotName_;
    std::string password_;
    bool answeredChallenge_ = false;
    std::deque<std::string> notices_;
    std::uint64_t noticeCount_ = 0;
    PlayerId local_;
    PlayerId master_;
    std::vector<PlayerId> players_;
    std::uint32_t nextSerial_ = 0;
    std::map<NetworkId, Replica> replicas_;
    /// An attached object in the lists below, which are kept in id order (the map's order).
    struct Listed {
        NetworkId id;
        NetworkObject* object;
        Replica* replica;
    };
    std::vector<Listed> ownObjects_;  // state held here
    /// A behaviour that follows state held elsewhere, listed by its object's id.
    struct Follower {
        NetworkId id;
        NetworkBehaviour* behaviour;
    };
    std::vector<Follower> remoteMovers_;  // state held elsewhere, with behaviours that follow it
    std::vector<Listed> watchedObjects_;  // with change callbacks, wherever their state is held
    bool objectListsDirty_ = true;
    /// Objects written here since their last restore (remote ones get the authority's values
    /// back at the next step).
    std::vector<Handle<NetworkObject>> written_;
    std::uint64_t objectsDestroyed_ = 0;  // attached objects whose destruction was reported
    std::vector<Outgoing> outgoing_;
    std::vector<Handle<NetworkObject>> scenePlaced_;  // objects placed in the scene, in order
    std::deque<HeldState> held_;
    std::uint64_t newestTickNumber_ = 0;
    double tickOffset_ = 0.0;
    bool tickSynced_ = false;
    SessionStats stats_;
    net::LinkMeter meter_;
    // Return after a drop.
    std::string address_;
    std::uint16_t port_ = 0;
    bool hasToken_ = false;
    net::ResumeToken token_{};
    double holdSeconds_ = 0.0;
    double lostAt_ = 0.0;
    double attemptAt_ = 0.0;  // when the current attempt began, or when the next one may
    double backoff_ = 0.5;
    bool syncing_ = false;  // welcomed back; the relay's catch-up is arriving
    bool adopt_ = false;    // restarted: own objects the relay holds are rebuilt here
    std::set<NetworkId> synced_;
    std::vector<PlayerId> syncPlayers_;
    std::set<std::string> reportedRefusals_;  // calls made here whose refusal was logged
    std::uint8_t maxPlayers_ = 0;             // from the welcome, for a relay that takes over
    Target heir_;                             // who takes the battle over, as last heard
    std::map<PlayerId, net::RelaySeed::Player> heirKeys_;  // standing by: whom to take back
    std::uint16_t heirLastPlayer_ = 0;
    bool hasFallback_ = false;  // resuming: the other place to try (the heir, or the old host)
    Target fallback_;
    bool takeOverOnFail_ = false;  // resuming as the heir: it may take the battle over
    bool triedHost_ = false;       // and its first try at the host has failed
    int sceneLoadedListener_ = 0;
};

}  // namespace orv
