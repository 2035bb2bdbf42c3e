#pragma once
// The hub of the star: every peer talks to it. It hands out player ids, keeps its own record
// of every networked object (layout, authorities, current field values), forwards spawns,
// despawns, remote calls and state, and trusts no client: each message is checked against
// that record and against size and rate limits, failures are dropped and counted, and a peer
// that keeps failing is disconnected. Runs inside the hosting peer or in orvane-server.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Log.hpp"
#include "net/Connection.hpp"
#include "net/ReachBook.hpp"
#include "net/RelayAccess.hpp"
#include "net/ResumeTable.hpp"
#include "net/SpawnRules.hpp"
#include "net/StateSender.hpp"
#include "net/Transport.hpp"
#include "net/Wire.hpp"

namespace orv::net {

struct RelayConfig {
    std::string name = "Orvane";
    int maxPlayers = 16;
    int maxStrikes = 16;                ///< strikes in hand before a peer is disconnected
    double strikeDecayPerSecond = 0.2;  ///< strikes forgiven per second of good behaviour
    double messagesPerSecond = 500;     ///< reliable messages a peer may send, sustained
    double messageBurst = 2500;
    double datagramsPerSecond = 150;
    double datagramBurst = 300;
    std::size_t maxObjectsPerPlayer = 5000;  ///< live objects one peer may hold, all kinds
    double handshakeSeconds = 2.0;           ///< a link that has not said Hello by then is let go
    int wrongPasswordsPerMinute = 10;        ///< from one address, before it must wait
    double holdStateSeconds = 3.0;           ///< how long state may wait for its object's spawn
    std::size_t maxHeldState = 1024;         ///< state entries held per peer
    /// A datagram goes to each peer every this many Sends (links take turns, so the relay's
    /// work is spread): fewer headers and coalesced state, a step more of delay.
    int sendEverySteps = 2;
    /// How long a player whose link dropped (no goodbye) keeps its objects, frozen, for a
    /// return with its resume token; 0 lets it leave at once.
    double resumeWindowSeconds = 60.0;
    /// A resume token is honoured for a player whose old link is still up only once that link
    /// has been silent for this many of the relay's steps (3 s at 50 a second): a token shown
    /// while its owner still answers is refused.
    std::uint32_t liveOwnerSilenceSteps = 150;
    /// Bytes a second each link aims to stay within on the wire (0: no limit): datagram
    /// payloads, each datagram's IP, UDP and transport framing, and the transport's own acks
    /// and pings, as the transport's WireCost says. Reliable messages (spawns, despawns,
    /// calls) always go; state takes what they leave, the most urgent objects first: those
    /// that waited longest, weighted by nearness to the player's own ship. The rest wait,
    /// their urgency growing.
    double linkBytesPerSecond = 3850;
    /// State bytes a second a link gets however many messages it carries, so that what is
    /// near a player keeps moving through a storm of spawns.
    double minStateBytesPerSecond = 600;
    /// Objects within about this distance of a player's ship count as near to that player;
    /// farther ones are updated less often the farther they are.
    float relevanceRadius = 150.0f;
    /// Spawns refused for a cap or a race (rate, live objects, no ship yet) that a peer is
    /// forgiven each second; beyond `refusedSpawnsInHand` more than that, it is flooding and
    /// is disconnected. No honest peer comes near: at 400 refusals a second it goes in under
    /// two seconds.
    double refusedSpawnsForgivenPerSecond = 20.0;
    double refusedSpawnsInHand = 600.0;
    /// Whom each template's objects reach (their spawns, despawns and calls); null: every
    /// object reaches every peer.
    std::shared_ptr<const ReachBook> reach;
    /// A shot reaches the peers whose ships or objects lie within `aimRadius` of its path over
    /// the next `shotHorizonSeconds`, or within `targetRadius` of where it is (a homing
    /// missile closing in); pilots whose ship is within `relevanceRadius` see it too.
    float aimRadius = 40.0f;
    float shotHorizonSeconds = 3.0f;
    float targetRadius = 60.0f;
    /// Objects with a limited reach looked at again each Send, for peers they have come to
    /// matter to (a pilot who flew near, a missile that turned).
    int reachChecksPerSend = 32;
    /// Which templates exist and how each may be spawned; null: any name, and no template has
    /// a rule, so no peer spawns anything.
    std::shared_ptr<const SpawnRuleBook> spawnRules;
    /// The operator's password, bans and message of the day; null: a public battle.
    std::shared_ptr<const RelayAccess> access;
    ConnectionConfig connection;
    /// Listen mode: keeps an heir among the players (one on the host's own network) so that
    /// the battle moves to it when the host goes (HandOver).
    bool handOver = false;
    /// An heir's relay, listening before its time: handshakes wait until TakeOver.
    bool standby = false;
};

/// What an heir knows of the battle it takes over: every object as its session holds it, and
/// every player it may take back, each with the hash of the key that player will show.
struct RelaySeed {
    struct Player {
        PlayerId player;
        ResumeToken keyHash{};
    };
    std::vector<SpawnMessage> objects;
    std::vector<Player> players;   ///< in join order
    std::uint16_t lastPlayer = 0;  ///< the newest player id the old relay handed out
};

/// An IPv4 address (host byte order) from "a.b.c.d" or "a.b.c.d:port"; none when it is not one.
std::optional<std::uint32_t> Ipv4Number(std::string_view text);
/// Whether a peer at this address can be reached by others on its network: loopback,
/// private and link-local addresses. A public address is taken to sit behind NAT.
bool OnLocalNetwork(std::uint32_t ipv4);
/// "a.b.c.d" of a host-order address.
std::string Ipv4Text(std::uint32_t ipv4);

/// What the relay refused, by rule, and what it moved.
struct RelayStats {
    std::uint64_t malformed = 0;         ///< undecodable datagrams, messages or state entries
    std::uint64_t forgedCalls = 0;       ///< remote calls from outside their sources
    std::uint64_t foreignState = 0;      ///< state updates from a peer without state authority
    std::uint64_t foreignDespawns = 0;   ///< despawns and releases without state authority
    std::uint64_t badSpawns = 0;         ///< spawns outside the sender's namespace or authority
    std::uint64_t unknownTemplates = 0;  ///< spawns of templates the game does not have
    std::uint64_t refusedSpawns = 0;     ///< spawns over a live or rate cap, or claiming a lie
    std::uint64_t lyingSpawns = 0;       ///< of those, claims only a forged client makes
    std::uint64_t unruledSpawns = 0;     ///< spawns of a template that has no spawn rule
    /// Lies by the family of the claim they broke (each also counts in lyingSpawns).
    std::uint64_t shipLies = 0;
    std::uint64_t boltLies = 0;
    std::uint64_t missileLies = 0;
    std::uint64_t heavyMissileLies = 0;
    std::uint64_t beamLies = 0;
    std::uint64_t blastLies = 0;
    std::uint64_t coinLies = 0;
    std::uint64_t monsterLies = 0;
    std::uint64_t monsterBoltLies = 0;
    std::uint64_t chatLies = 0;
    std::uint64_t otherLies = 0;
    std::uint64_t pendingClaims = 0;      ///< claims settled later (a coin before its death)
    std::uint64_t brokenClaims = 0;       ///< of those, never borne out: lies found late
    std::uint64_t spawnFloods = 0;        ///< peers disconnected for a flood of refused spawns
    std::uint64_t strikes = 0;            ///< refusals that counted against their sender
    std::uint64_t missingObjects = 0;     ///< calls and despawns for objects no longer live
    std::uint64_t unknownObjects = 0;     ///< calls and despawns for ids never spawned
    std::uint64_t rateLimited = 0;        ///< datagrams or messages over the rate limits
    std::uint64_t heldState = 0;          ///< state entries that waited for their spawn
    std::uint64_t droppedState = 0;       ///< held entries whose spawn never came in time
    std::uint64_t refusedJoins = 0;       ///< Hellos turned away, every kind below
    std::uint64_t refusedFull = 0;        ///< of those: the session was full (or out of ids)
    std::uint64_t refusedVersion = 0;     ///< another protocol version
    std::uint64_t refusedClosing = 0;     ///< the session was closing
    std::uint64_t refusedBanned = 0;      ///< a banned address
    std::uint64_t refusedPassword = 0;    ///< a wrong or missing password
    std::uint64_t refusedResumes = 0;     ///< returns refused (token unknown, wrong, or used)
    std::uint64_t resumes = 0;            ///< players that came back on a new link
    std::uint64_t unfinishedJoins = 0;    ///< links let go before they said Hello
    std::uint64_t abandonedConnects = 0;  ///< transport connects that never completed
    std::uint64_t kicked = 0;             ///< peers disconnected for bad messages
    std::uint64_t removed = 0;            ///< players the operator removed (kick, ban)
    std::uint64_t refusedNames = 0;       ///< joins whose pilot name the name rule refuses
    std::uint64_t refusedTakenNames = 0;  ///< joins with the name of a pilot already here
    std::uint64_t liveResumes = 0;        ///< returns refused: the token's owner still answers
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t datagramsSent = 0;
    std::uint64_t datagramsReceived = 0;
};

/// One line with every counter, for a server's status output.
std::string FormatRelayStats(const RelayStats& stats);
/// Every counter by name, in the order of the status line.
std::vector<std::pair<const char*, std::uint64_t>> RelayCounters(const RelayStats& stats);

/// One player in the session, as the operator sees it.
struct RelayPeer {
    PlayerId player;
    std::string name;         ///< the pilot's name from its handshake (sanitised)
    std::string address;      ///< "a.b.c.d:port"; empty on a transport without addresses
    double rtt = 0.0;         ///< seconds, smoothed
    double loss = 0.0;        ///< share of datagrams to it that went unacknowledged
    std::size_t objects = 0;  ///< live objects it holds state authority over
    double seconds = 0.0;     ///< since it joined
};

class Relay {
public:
    Relay(std::unique_ptr<Transport> transport, RelayConfig config, Log& log);
    ~Relay();

    /// Takes in everything that arrived by `now` (the transport is drained, not sampled).
    void Receive(double now);
    /// Blocks until input arrives or `seconds` pass (a dedicated server sleeps here).
    void WaitForInput(double seconds) { transport_->Wait(seconds); }
    /// Sends one datagram to every peer.
    void Send(double now);
    /// Tells every peer the session is over, with `reason`, and lets them go once they have
    /// the message (or after a second); keep calling Receive and Send until closed().
    void Close(const std::string& reason, double now);
    /// Lets every peer go at once.
    void CloseNow();
    bool closed() const { return closed_; }

    PlayerId master() const { return master_; }
    std::vector<PlayerId> players() const;
    /// Players whose link dropped and whose objects wait for their return.
    std::vector<PlayerId> heldPlayers() const;
    std::size_t objectCount() const { return objects_.size(); }
    RelayStats stats() const;
    std::uint32_t tick() const { return tick_; }
    /// Bytes sent to one player's peer so far (datagram payloads).
    std::uint64_t BytesSentTo(PlayerId player) const;
    std::uint64_t DatagramsSentTo(PlayerId player) const;

    /// The players in join order, with what the operator wants to know of each.
    std::vector<RelayPeer> Peers() const;
    /// Tells a player `reason` and lets it go (its objects go as for any leaver); false when
    /// there is no such player.
    bool RemovePlayer(PlayerId player, const std::string& reason);
    /// Sends a line to every player's log.
    void Notify(const std::string& text);
    /// Listen mode: the player of the hosting peer's own session. It is never chosen as heir,
    /// and what it spawns passes its claims unchecked, since a host that lied would not need a
    /// message to do it.
    void SetHostPlayer(PlayerId player) { hostPlayer_ = player; }
    /// The player standing by to take the battle over (none yet).
    PlayerId heir() const { return heirReady_ ? heir_ : kNoPlayer; }
    /// The host is going: its own player leaves, every other player is told to move to the
    /// heir (or, where the heir cannot serve it, that the battle ends); closed() once they have
    /// it. Without an heir this is Close.
    void HandOver(double now);
    /// A standby relay starts serving the battle in `seed`: its players are held for the
    /// resume window, the master's role waits for the first to return, and the handshakes
    /// that waited are answered.
    void TakeOver(const RelaySeed& seed, double now);
    bool standingBy() const { return standby_; }
    /// Handshakes waiting for a standby relay to take over.
    std::size_t waitingHandshakes() const;

private:
    struct Client;
    struct Object {
        SpawnMessage record;
        std::vector<std::uint32_t> versions;
        std::vector<std::uint64_t> fieldNumbers;  // datagram each value came in, on its link
        std::string kind;
        int motionField = -1;    // the pose sample's field, for nearness; -1: none
        bool viewpoint = false;  // a player's own ship: what the player looks from
        const SpawnRule* rule =
            nullptr;                 // its template's rule (the book outlives the relay's objects)
        bool checksUpdates = false;  // its rule looks at later state as well as the spawn
        Vec3 position{0.0f};         // where it was last heard to be, decoded once per change
        std::uint32_t slot = 0;      // its place in slots_: every link's key for it
        SpawnTally tally;            // how often later spawns used it (see ClaimResult::uses)
        std::vector<double> changedAt;  // when each field last changed here (relay clock)
        Reach reach = Reach::Everyone;
        Vec3 velocity{0.0f};  // of its pose sample, with the time it was heard
        double motionAt = 0.0;
        std::int32_t limited = -1;  // its place in limited_; -1: it reaches everyone
    };
    struct Pending {
        PlayerId sender;
        ClaimFamily family = ClaimFamily::Other;
        std::string what;
        double deadline = 0.0;
        PendingClaim claim;
    };
    /// Something a shot can hit, and the peer whose copy of it counts.
    struct Target {
        Vec3 position;
        PlayerId owner;
        bool viewpoint;
    };
    struct Bucket {
        double tokens = 0.0;
        double at = 0.0;
    };
    class Claim;
    Client* FindClient(PlayerId p);
    void OnConnected(PeerHandle peer, double now);
    void OnDatagram(Client& c, std::span<const std::uint8_t> data, double now);
    void OnStateEntry(Client& c, const StateEntry& entry, std::uint64_t number);
    void ApplyState(Object& o, const StateUpdate& u, std::uint64_t number);
    void ReleaseHeld(Client& c, NetworkId id);
    void OnMessage(Client& c, Message& m, double now);
    void OnHello(Client& c, const Message& m, double now);
    void OnAnswer(Client& c, const Message& m, double now);
    /// Lets a peer that passed every check into the session.
    void Admit(Client& c, double now);
    /// A new link asks for a held player back with its token.
    void OnResume(Client& c, const Message& m, double now);
    /// Sends a peer every live object and every player (a join or a return).
    void SendWorld(Client& c);
    void OnSpawn(Client& c, SpawnMessage& s, double now);
    /// Applies the game's spawn rule; false (counted, maybe a strike) when refused.
    bool SpawnRuleAllows(Client& c, const SpawnMessage& s, const std::string& kind, double now);
    /// Checks a state update of a live object against its template's claims; false (counted,
    /// maybe a strike) when it would make the object claim what it may not.
    bool UpdateClaimsHold(Client& c, const Object& o, const StateUpdate& u, std::uint64_t number);
    /// The counter of lies about claims of `family`.
    std::uint64_t& LiesOf(ClaimFamily family);
    /// Counts a lie about a claim of `family`: a strike against the liar.
    void Lie(Client& c, ClaimFamily family, const std::string& what);
    /// Counts a lie that names who the sender is: the liar is cut at once.
    void CutLiar(Client& c, ClaimFamily family, const std::string& what);
    /// Counts a refused spawn an honest peer may meet, and cuts a peer that keeps meeting them.
    void RefuseSpawn(Client& c, const std::string& kind, const std::string& what);
    /// Settles pending claims: those borne out by `object` (or all due by now when null).
    void SettlePending(const Object* object, bool despawned);
    /// Sets up the relay's bookkeeping of a newly listed object (its record filled in).
    void ListObject(Object& o, double now);
    /// Tells the spawner of a refused spawn to drop its own copy.
    void TakeBackSpawn(Client& c, NetworkId id);
    void OnDespawn(Client& c, NetworkId id, bool release);
    void OnRpc(Client& c, RpcMessage& rpc);
    /// Counts a message for an object that is not live: a race, or a lie when the id was
    /// never handed out.
    void OnMissingObject(Client& c, NetworkId id, const char* what);
    void Forget(std::map<NetworkId, Object>::iterator it);
    void SendTo(Client& c, Message m);
    void SendSpawn(Client& c, const Object& o);
    /// Sends a new object's spawn to the peers it reaches (all but its spawner `from`).
    void FanOutSpawn(Client& from, Object& o);
    /// The peers a limited-reach object matters to now, into `out` (its authorities first).
    void AudienceOf(const Object& o, double now, std::vector<PlayerId>& out) const;
    /// Looks again at a few limited-reach objects and sends each to the peers it has come to
    /// matter to; the targets shots are checked against are taken afresh first.
    void SweepReach(double now);
    /// Whether the peer holds the object: it made it, or the relay sent it its spawn.
    bool Holds(Client& c, const Object& o) const;
    /// Notes an object's pose sample (its position and velocity, as of `now`).
    void NoteMotion(Object& o, double now);
    void Unlist(Object& o);
    /// Where the object's record says it is (its pose sample, or where it was spawned).
    Vec3 PositionOf(const Object& o) const;
    /// Gives a new object its slot; frees the slot of one going away.
    void TakeSlot(Object& o);
    void FreeSlot(const Object& o);
    void ClearObjects();
    /// How much an object matters to a player whose ship is at `eye` (none: unknown).
    float WeightFor(const Object& o, const std::optional<Vec3>& eye) const;
    /// The position of the ship `c` flies, when it has one.
    std::optional<Vec3> EyeOf(Client& c);
    /// Counts a refusal that only a broken or hostile peer earns: a strike against it.
    void Strike(Client& c, std::uint64_t& counter, const std::string& what);
    /// Counts a refusal an honest peer may meet (a race, a limit); logged once per kind.
    void Note(std::uint64_t& counter, const std::string& kind, const std::string& what);
    /// Lets a link go. A welcomed player leaves, unless `mayHold` (its link dropped without a
    /// goodbye) and returns are allowed: then its objects wait for it.
    void Remove(PeerHandle peer, const std::string& why, bool mayHold = false);
    /// Keeps a dropped player's objects with input authority, frozen; the rest pass on.
    void Hold(PlayerId player);
    /// The normal leave: its objects with input authority go, the rest pass to the master.
    void Leave(PlayerId player, const std::string& why);
    void CountObjectsByAuthority();
    /// The heir's bookkeeping, once per Receive: keeps a live heir, or asks another player.
    void UpdateHeir();
    void OnStandby(Client& c, std::uint16_t port);
    /// Tells `c` where the heir listens, with a fresh key, and gives the heir the key's hash.
    void OfferHeir(Client& c);
    bool MayServeOthers(const Client& c) const;
    /// Objects whose state authority is nobody, or a held player without their input
    /// authority, pass to `master` (the first player back when nobody was left).
    void GiveOrphansTo(PlayerId master);
    /// Tells every welcomed player that `player` left or is held, and who is master now.
    void TellPlayers(MessageType type, PlayerId player);
    /// Players with a live link, in join order.
    std::vector<PlayerId> LivePlayers() const;
    void Refuse(Client& c, std::uint64_t& kind, const std::string& reason, double now);
    std::string Describe(const Client& c) const;
    const SpawnRuleBook& rules() const {
        return config_.spawnRules ? *config_.spawnRules : noRules_;
    }

    std::unique_ptr<Transport> transport_;
    RelayConfig config_;
    Log& log_;
    std::map<PeerHandle, std::unique_ptr<Client>> clients_;
    std::vector<PlayerId> joinOrder_;
    std::map<NetworkId, Object> objects_;
    // Live objects by slot (null: free), so that a link finds one by its key without a search.
    std::vector<Object*> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::unordered_map<NetworkId, Object*> byId_;  // live objects, for the busiest look-up
    std::vector<std::uint32_t> limited_;  // slots of the live objects that do not reach everyone
    std::size_t reachSweep_ = 0;          // where in limited_ the next SweepReach looks
    struct TargetGroup {
        PlayerId owner;
        std::uint32_t begin, end;  // its targets in targets_
    };
    std::vector<Target> targets_;  // as of the latest Send, by owner
    std::vector<TargetGroup> targetGroups_;
    std::vector<PlayerId> audience_;  // scratch
    std::map<std::string, std::set<NetworkId>, std::less<>> idsByKind_;
    std::map<PlayerId, std::size_t> objectsBy_;  // live objects per state authority
    std::map<std::pair<PlayerId, std::string>, std::size_t> liveByKind_;  // per spawner
    std::map<std::pair<PlayerId, std::string>, Bucket> spawnBuckets_;
    std::map<PlayerId, std::uint32_t> highestSerial_;  // newest id each creator announced
    std::set<std::string> noted_;                      // refusal kinds already logged
    struct Guesses {
        int count = 0;
        double since = 0.0;
    };
    std::map<std::string, Guesses> wrongPasswords_;  // by IPv4 address, the last minute
    ResumeTable resume_;
    struct Pilot {
        std::string name;  // as given at join
        std::string key;   // the name rule's form, unique among the players here or held
    };
    std::map<PlayerId, Pilot> pilots_;
    SpawnRuleBook noRules_;
    std::vector<Pending> pending_;
    std::uint64_t transportAbandoned_ = 0;
    PlayerId master_;
    std::uint16_t nextPlayer_ = 0;
    std::uint32_t tick_ = 0;
    double now_ = 0.0;  // of the Receive in progress
    RelayStats stats_;
    bool closed_ = false;
    bool closing_ = false;
    bool standby_ = false;
    PlayerId hostPlayer_;
    PlayerId heir_;           // asked to stand by, or standing by once heirReady_
    bool heirReady_ = false;  // its Standby arrived: others know where it listens
    std::uint32_t heirIp_ = 0;
    std::uint16_t heirPort_ = 0;
    double heirAskedAt_ = 0.0;
    std::set<PlayerId> cannotStandBy_;  // asked, and never said where it listens
    double closeDeadline_ = 0.0;
    std::string closeReason_;
};

}  // namespace orv::net
