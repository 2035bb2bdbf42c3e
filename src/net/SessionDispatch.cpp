/*
 * Handles what the relay sends to a session and the remote calls made here. Receive polls the
 * transport, turns each datagram into messages and state entries, passes the messages to
 * OnMessage, and only then applies state, holding back entries whose object is not known yet.
 * OnMessage gates each message by the connection state and by syncing_, which is set while a
 * returning peer is being caught up. The spawn, despawn and player handlers keep replicas_, the
 * object lists and the state sender in step as objects change hands. Calls pass the same source
 * check in CallRpc when made and in OnRemoteRpc when received.
 */
#include <algorithm>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/BattlePassword.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/RelayAccess.hpp"
#include "net/Session.hpp"
#include "net/SessionRules.hpp"
#include "net/SessionText.hpp"

namespace orv {

using namespace net;

// Passes each component of the current scene to `f`, which picks out its handler interface with
// dynamic_cast. A component destroyed by an earlier handler yields null from its handle and is
// skipped.
template <class F>
void Session::ForEachHandler(F&& f) {
    // Copied as handles first: a handler may spawn, despawn or load a scene.
    std::vector<Handle<Component>> handlers;
    for (Component* c : runtime_.scene().FindObjectsOfType<Component>()) handlers.emplace_back(c);
    for (auto& h : handlers)
        if (Component* c = h.Get()) f(*c);
}

// ---- Remote calls ---------------------------------------------------------------------------

std::string Session::DescribeCall(const RpcBase& rpc) const {
    const NetworkBehaviour& b = rpc.owner();
    std::string text = "remote call #" + std::to_string(rpc.index()) + " of " +
                       TypeName(typeid(b)) + " on '" + b.gameObject().name() + "'";
    // The id is added only when the object has a valid one, so calls on unattached objects can be
    // described too.
    if (b.Object() && b.Object()->id_.IsValid()) text += " (" + b.Object()->id_.ToString() + ")";
    return text;
}

void Session::RefuseCall(const RpcBase& rpc, const std::string& why) {
    ++stats_.refusedCalls;
    runtime_.log().Warning("[Session] Refused " + DescribeCall(rpc) + ": " + why);
}

// The key is the behaviour's type and the call's index, not the object: if ten objects of one type
// make the same refused call, one line is logged and refusedCalls rises by ten.
void Session::RefuseCallQuietly(const RpcBase& rpc, const std::string& why) {
    ++stats_.refusedCalls;
    const std::string key = TypeName(typeid(rpc.owner())) + "#" + std::to_string(rpc.index());
    if (!reportedRefusals_.insert(key).second) return;
    runtime_.log().Console("[Session] Refused " + DescribeCall(rpc) + ": " + why +
                           "; later refusals of this call here are counted, not logged");
}

// Decides separately whether the call leaves this peer and whether its body runs here; depending
// on the rule's targets and who holds the state, either, both or neither can happen.
void Session::CallRpc(RpcBase& rpc, std::vector<std::uint8_t> args,
                      const std::function<void()>& body) {
    NetworkObject* o = rpc.owner().Object();
    // OnRemoteDespawn clears session_ before the object is destroyed, so a call made in between is
    // refused here.
    if (!o || o->session_ != this || !IsConnected()) {
        RefuseCall(rpc, "its object is not spawned in the session");
        return;
    }
    const RpcRule rule = rpc.rule();
    const CallVerdict verdict =
        CheckCallSource(rule.sources, local_, o->inputAuthority_, o->stateAuthority_);
    if (verdict != CallVerdict::Allowed) {
        // Code that runs on every peer makes calls only one of them may send; the others'
        // refusals are expected, so each call is reported once here and counted after that.
        const PlayerId holder =
            verdict == CallVerdict::NotInputAuthority ? o->inputAuthority_ : o->stateAuthority_;
        RefuseCallQuietly(rpc, "this peer (" + PlayerText(local_) + ") is not its " +
                                   std::string(MissingRole(verdict)) + " (" + PlayerText(holder) +
                                   ")");
        return;
    }
    const bool holdsState = o->HasStateAuthority();
    if (CallLeavesCaller(rule.targets, holdsState)) {
        // The index sent is the call's position in the object's rpcs_, which the receiver uses to
        // look it up. The layout check at spawn keeps the two lists matched.
        const auto index = std::find(o->rpcs_.begin(), o->rpcs_.end(), &rpc) - o->rpcs_.begin();
        Message m;
        m.type = MessageType::Rpc;
        m.rpc.id = o->id_;
        m.rpc.index = static_cast<std::uint8_t>(index);
        m.rpc.args = std::move(args);
        // Queued in outgoing_, not sent at this point. `args` has been moved from by now; the body
        // below takes no arguments from it.
        outgoing_.push_back({Outgoing::Kind::Message, o->id_, std::move(m)});
    }
    // The message has gone out; the caller runs the body at once.
    if (CallerRunsBody(rule.targets, holdsState)) body();
}

// Repeats on the receiving side the checks a caller makes, in order: known object, index in range,
// permitted sender, permitted place to run. Only then are the arguments read.
void Session::OnRemoteRpc(const RpcMessage& rpc) {
    auto it = replicas_.find(rpc.id);
    if (it == replicas_.end()) return;
    NetworkObject* o = it->second.local.Get();
    if (!o) return;  // destroyed here: later messages for it are ignored
    // The index comes from the network, so it must be checked before it is used on rpcs_.
    if (rpc.index >= o->rpcs_.size()) {
        ++stats_.badMessages;
        runtime_.log().Warning("[Session] Ignored unknown remote call #" +
                               std::to_string(rpc.index) + " on '" + o->gameObject().name() + "'");
        return;
    }
    RpcBase& call = *o->rpcs_[rpc.index];
    const RpcRule rule = call.rule();
    // Checked here too: the relay vouches for the sender, this peer for the rule.
    const CallVerdict verdict =
        CheckCallSource(rule.sources, rpc.sender, o->inputAuthority_, o->stateAuthority_);
    if (verdict != CallVerdict::Allowed) {
        RefuseCall(call, "its sender (" + PlayerText(rpc.sender) + ") is not its " +
                             std::string(MissingRole(verdict)));
        return;
    }
    // The sender may be entitled to make the call and this peer still not be one that runs it, so
    // the targets are tested apart from the sources.
    if (!RelayDeliversCall(rule.targets, rpc.sender, local_, o->stateAuthority_)) {
        RefuseCall(call, "it runs on the state authority only");
        return;
    }
    ReadStream in(rpc.args);
    // Malformed arguments count twice: as a bad message here and as a refused call in RefuseCall.
    if (!call.Dispatch(in)) {
        ++stats_.badMessages;
        RefuseCall(call, "its arguments are malformed");
    }
}

// ---- Receiving ------------------------------------------------------------------------------

void Session::SendToRelay(Message m) {
    // Without a connection the message is dropped silently. A failed send below closes the
    // session, so callers must not assume it is still open on return.
    if (!connection_) return;
    auto bytes = EncodeMessage(m);
    if (bytes.empty()) {
        runtime_.log().Error("[Session] A message was too large to send and was dropped");
        return;
    }
    if (!connection_->SendMessage(std::move(bytes)))
        Close("The connection to the session host fell behind", false);
}

void Session::Receive(double now) {
    TransportEvent e;
    // transport_ is tested on every turn because handling an event can close the session or drop
    // the link.
    while (transport_ && transport_->Poll(now, e)) {
        if (e.type == TransportEvent::Type::Connected) {
            transportConnected_ = true;
            // The message rate and burst are limited from the start of each connection, and the
            // acknowledgements go to stateSender_, which tracks what the relay has received.
            ConnectionConfig paced;
            paced.messagesPerSecond = kPeerMessagesPerSecond;
            paced.messageBurst = kPeerMessageBurst;
            connection_ = std::make_unique<Connection>(paced, now);
            connection_->onMessageAcked = [this](std::uint16_t id) {
                stateSender_.OnMessageAcked(id);
            };
            connection_->onPacketAcked = [this](std::uint16_t seq) {
                stateSender_.OnPacketAcked(seq);
            };
            SendHello();
            continue;
        }
        if (e.type == TransportEvent::Type::Disconnected) {
            transportConnected_ = false;
            // The upper 16 bits mark the code as a version mismatch and the lower 16 carry the
            // relay's version: a lower half of 7 is reported as "protocol version 7". The unnamed
            // code carries no number.
            const bool otherVersion =
                (e.code & 0xFFFF0000u) == kOtherVersionCode || e.code == kOtherVersionUnnamed;
            if (otherVersion && state_ == ConnectionState::Connecting) {
                refused_ = true;
                Close((e.code & 0xFFFF0000u) == kOtherVersionCode
                          ? "The server runs protocol version " + std::to_string(e.code & 0xFFFFu) +
                                "; this game speaks " + std::to_string(kProtocolVersion)
                          : "The server runs another protocol version; this game speaks " +
                                std::to_string(kProtocolVersion),
                      false);
                return;
            }
            // A goodbye from the relay is final; a broken link may be mended.
            if (!e.graceful && IsConnected() && hasToken_ && holdSeconds_ > 0 && !hosting_) {
                // Resuming needs the token and a hold time above zero, both from the welcome. A
                // peer joined to its own hosted relay never resumes; it closes instead.
                BeginResume(now);
            } else if (!IsResuming()) {
                Close("Lost the connection to the session host", false);
            } else {
                transport_.reset();  // this attempt failed; ResumeStep tries again
                connection_.reset();
                NextResumeTarget(now);
            }
            // The link this loop was reading is finished in each of these cases, so polling stops
            // until the next call.
            return;
        }
        if (!connection_) continue;
        ++stats_.datagramsReceived;
        stats_.bytesReceived += e.data.size();
        std::vector<StateEntry> entries;
        std::vector<std::vector<std::uint8_t>> messages;
        std::uint32_t tick = 0;
        bool hasTick = false;
        // The callback runs when the packet carries a state block; hasTick records that, since
        // `tick` alone cannot tell a missing block from tick 0.
        const auto result = connection_->ReadPacket(e.data, now, messages, [&](ReadStream& r) {
            hasTick = true;
            return ReadStateBlock(r, tick, entries);
        });
        if (result == Connection::ReadResult::Malformed) {
            ++stats_.badMessages;
            continue;
        }
        // A stale packet has already been counted in the datagram and byte totals, but it does not
        // reach the link meter, the messages or the state.
        if (result == Connection::ReadResult::Stale) continue;
        const std::uint64_t number = connection_->lastReadNumber();
        meter_.Received(now, number, e.data.size());
        // Messages first: a spawn they complete is there for the state that follows.
        for (auto& bytes : messages) {
            Message m;
            // connection_ is tested again for each message because handling the previous one may
            // have dropped it. The template names heard so far belong to the connection, so they
            // go with it.
            if (!DecodeMessage(bytes, m, connection_ ? &connection_->heardTemplates : nullptr)) {
                ++stats_.badMessages;
                runtime_.log().Warning(
                    "[Session] Ignored a malformed message from the session host");
                continue;
            }
            OnMessage(m);
            if (!transport_) return;  // the session closed
        }
        // Only a datagram newer than the last one used may move the clock, so reordered packets
        // cannot pull it back.
        if (hasTick && connection_ && number > newestTickNumber_) {
            newestTickNumber_ = number;
            const double dt = runtime_.time().fixedDeltaTime;
            // Half the round trip, in steps, is added for the time the tick spent on its way. With
            // a 0.1 s round trip and 0.02 s steps that is 2.5, so tick 1000 gives 1002.5; at local
            // step 900 the offset is 102.5.
            const double estimate = tick + connection_->rtt() * 0.5 / dt;
            const double offset = estimate - static_cast<double>(runtime_.time().fixedStepCount);
            // The first sample, or one more than 5 steps off, sets the offset outright. Between
            // 0.5 and 5 steps it moves by a twentieth of the gap: from 100 towards 102.5 it goes
            // to 100.125.
            if (!tickSynced_ || std::abs(offset - tickOffset_) > 5.0) {
                tickOffset_ = offset;
                tickSynced_ = true;
            } else if (std::abs(offset - tickOffset_) > 0.5) {
                // Small wobble of the round-trip estimate is ignored: the clock stays steady.
                tickOffset_ += (offset - tickOffset_) * 0.05;
            }
        }
        for (StateEntry& entry : entries) {
            if (!replicas_.contains(entry.id)) {
                // State can overtake its spawn, so it is kept with its datagram number and applied
                // by OnRemoteSpawn once the object exists.
                HoldState(std::move(entry), number, now);
                continue;
            }
            ApplyStateEntry(entry, number);
        }
    }
    ExpireHeldState(now);
    // Covers a link that goes silent without a Disconnected event. The choice is the same as
    // above, except that nothing is done here while already resuming.
    if (connection_ && connection_->TimedOut(now)) {
        if (IsConnected() && hasToken_ && holdSeconds_ > 0 && !hosting_) {
            BeginResume(now);
        } else if (!IsResuming()) {
            Close("Lost the connection to the session host", false);
        }
    }
}

// During catch-up state_ is still Resuming, so IsConnected() is false; messages that must also
// work then test syncing_ as well.
void Session::OnMessage(Message& m) {
    switch (m.type) {
        case MessageType::Welcome:
            OnWelcome(m);
            break;
        case MessageType::Refuse:
            // Set before Close so that whatever Close triggers can already tell a refusal from a
            // lost link.
            refused_ = true;
            Close("The session host refused to let this peer in: " + m.text, false);
            break;
        case MessageType::Closing:
            Close("The session host closed the session: " + m.text, false);
            break;
        case MessageType::PlayerJoined:
            if (syncing_) {
                // Joins heard during catch-up are only collected, without events or handler calls;
                // a player who leaves before it ends is taken out again below.
                syncPlayers_.push_back(m.player);
            } else if (IsConnected()) {
                OnPlayerJoined(m.player);
            }
            break;
        case MessageType::PlayerLeft:
            if (IsConnected() || syncing_) OnPlayerLeft(m.player, m.master);
            if (syncing_) std::erase(syncPlayers_, m.player);
            break;
        case MessageType::PlayerHeld:
            if (IsConnected() || syncing_) OnPlayerHeld(m.player, m.master);
            break;
        case MessageType::PlayerResumed:
            if (IsConnected() || syncing_) OnPlayerResumed(m.player);
            break;
        case MessageType::Resumed:
            if (syncing_) {
                FinishResume(m.master);
            } else {
                ++stats_.badMessages;
            }
            break;
        case MessageType::Spawn:
            if (syncing_) {
                OnResumeSpawn(m.spawn);
            } else if (IsConnected()) {
                OnRemoteSpawn(m.spawn);
            }
            break;
        case MessageType::Despawn:
            if (IsConnected() || syncing_) OnRemoteDespawn(m.id);
            break;
        case MessageType::Rpc:
            if (IsConnected() || syncing_) OnRemoteRpc(m.rpc);
            break;
        case MessageType::Challenge:
            OnChallenge(m);
            break;
        case MessageType::Notice:
            if (IsConnected()) OnNotice(m.text);
            break;
        case MessageType::Removed:
            Close("Removed from the battle: " + SanitiseLine(m.text, kMaxReasonBytes), false);
            break;
        case MessageType::Heir:
            OnHeir(m);
            break;
        case MessageType::HeirKey:
            OnHeirKey(m);
            break;
        case MessageType::HandOver:
            OnHandOver();
            break;
        case MessageType::Hello:
        case MessageType::Release:
        case MessageType::Answer:
        case MessageType::Standby:
            ++stats_.badMessages;  // only peers send these
            break;
    }
}

void Session::OnChallenge(const Message& m) {
    // One answer per join: a relay that keeps asking gets nothing more for its trouble.
    if (state_ != ConnectionState::Connecting || answeredChallenge_) {
        ++stats_.badMessages;
        return;
    }
    answeredChallenge_ = true;
    Message answer;
    answer.type = MessageType::Answer;
    // An answer is sent even without a password or key; it then carries no proof. Otherwise the
    // proof is made from the key, derived from password and salt, and the relay's nonce, so the
    // password itself is not sent.
    if (password_.empty()) {
        runtime_.log().Console("[Session] The battle is private and no password is set");
    } else if (auto key = DerivePasswordKey(password_, m.salt)) {
        answer.proof = AnswerChallenge(*key, m.nonce);
    } else {
        runtime_.log().Error("[Session] Cannot derive the battle password's key");
    }
    SendToRelay(std::move(answer));
}

void Session::OnNotice(const std::string& text) {
    const std::string line = SanitiseLine(text, kMaxNoticeBytes);
    if (line.empty()) return;
    runtime_.log().Console("[Session] From the server: " + line);
    // The oldest line makes room, while noticeCount_ keeps rising. After 20 notices 16 are kept,
    // and a reader that had seen 18 knows the last two are new.
    if (notices_.size() >= kMaxNotices) notices_.pop_front();
    notices_.push_back(line);
    ++noticeCount_;
}

// Accepts two welcomes: one that takes this peer back as the same player while resuming, and a
// first one while connecting. Any other is counted as a bad message and changes nothing.
void Session::OnWelcome(const Message& m) {
    if (IsResuming() && !syncing_ && m.resume && m.player == local_) {
        // Taken back: the relay's catch-up follows, ending with Resumed.
        token_ = m.token;
        holdSeconds_ = m.holdSeconds;
        master_ = m.master;
        sessionName_ = m.text;
        // state_ is left at Resuming; from here until Resumed arrives, syncing_ lets the catch-up
        // messages through.
        syncing_ = true;
        synced_.clear();
        syncPlayers_.clear();
        if (Relay* own = relay()) own->SetHostPlayer(local_);
        return;
    }
    if (state_ != ConnectionState::Connecting || !m.player.IsValid() || m.resume) {
        ++stats_.badMessages;
        return;
    }
    local_ = m.player;
    master_ = m.master;
    sessionName_ = m.text;
    token_ = m.token;
    hasToken_ = true;
    holdSeconds_ = m.holdSeconds;
    maxPlayers_ = m.maxPlayers;
    state_ = ConnectionState::Connected;
    // The relay this peer hosts learns which player is its host: it needs no message to lie.
    if (Relay* own = relay()) own->SetHostPlayer(local_);
    runtime_.log().Console("[Session] Joined session \"" + sessionName_ + "\" as player " +
                           std::to_string(local_.value) + (IsServer() ? " (hosting)" : ""));
    // The placed objects are captured on every peer, since scene spawns refer to them by position.
    // Only the master attaches them at once; the others wait for the spawns.
    CaptureScenePlaced();
    if (IsMaster()) AttachSceneObjects();
}

void Session::OnRemoteSpawn(SpawnMessage& s) {
    if (replicas_.contains(s.id)) return;
    // Copied first because BuildRemoteSpawn moves the message into the replica's record.
    const NetworkId id = s.id;
    BuildRemoteSpawn(s);
    // State that came ahead of the spawn applies now, over the spawn's values.
    if (replicas_.contains(id)) ReleaseHeldState(id);
}

// Enters the replica first, then finds or creates its object, and attaches it only if its layout
// matches. When a later step fails the replica stays without an object, so a repeated spawn is
// ignored and state for it is not held as unknown.
void Session::BuildRemoteSpawn(SpawnMessage& s) {
    if (s.stateAuthority == local_ && s.id.creator == local_)
        return;  // our own, echoed back: never happens with an honest relay
    Replica& r = replicas_[s.id];
    r.record = std::move(s);
    r.versions.assign(r.record.values.size(), 0);
    r.announced = true;
    const SpawnMessage& rec = r.record;
    NetworkObject* o = nullptr;
    if (rec.sceneObject) {
        // Scene serials start at 1, so serial 1 is the first captured object. Serial 0 wraps to a
        // huge index, which fails the range test below.
        const std::size_t index = rec.id.serial - 1;
        if (index < scenePlaced_.size()) o = scenePlaced_[index].Get();
        if (!o || o->IsAttached()) return;
        o->Collect();
    } else {
        if (!runtime_.templates().Has(rec.templateName)) {
            runtime_.log().Warning("[Session] Ignored a spawn of unknown template \"" +
                                   rec.templateName + "\"");
            return;
        }
        GameObject* object =
            runtime_.scene().Instantiate(rec.templateName, rec.position, rec.rotation);
        if (!object) return;
        o = object->GetComponent<NetworkObject>();
        if (!o) {
            runtime_.scene().Destroy(*object);
            return;
        }
        o->Collect();
    }
    // Values and calls are matched by position, so a differing layout would put them on the wrong
    // property or call.
    if (!(o->layout_ == rec.layout)) {
        runtime_.log().Warning("[Session] Ignored a spawn of \"" + rec.templateName + "\" (" +
                               rec.id.ToString() +
                               "): its properties or calls differ from this peer's template");
        // Only an object created here for this spawn is destroyed; one placed in the scene stays,
        // unattached.
        if (!rec.sceneObject) runtime_.scene().Destroy(o->gameObject());
        return;
    }
    Attach(*o, r, true);
    if (r.record.stateAuthority == local_ && !syncing_) {
        // Another's object that passed to this peer while nobody ran it (a master's, when
        // everyone had dropped): from here on its state is sent from here.
        r.versions.assign(r.record.values.size(), 1);
        stateSender_.Track(r.record.id, std::nullopt,
                           std::vector<std::uint32_t>(r.versions.size(), 0));
        objectListsDirty_ = true;
    }
}

// Also used by OnPlayerLeft for the objects that go with a player.
void Session::OnRemoteDespawn(NetworkId id) {
    auto it = replicas_.find(id);
    if (it == replicas_.end()) return;
    NetworkObject* o = it->second.local.Get();
    // The relay takes back a spawn of ours that it refused: nothing more is sent for it.
    if (it->second.record.stateAuthority == local_) stateSender_.Forget(id);
    // The lists hold pointers into the replica, so it must be unlisted before it is erased. The
    // object pointer was read earlier because the iterator is invalid afterwards.
    UnlistObject(id);
    replicas_.erase(it);
    if (o) {
        // Detached before Destroy, so the object no longer counts as part of this session while it
        // waits to be destroyed.
        o->session_ = nullptr;
        runtime_.scene().Destroy(o->gameObject());
    }
}

void Session::OnPlayerJoined(PlayerId p) {
    // A player already listed is not added twice, but the event and handlers below still run, for
    // the local player too.
    if (std::find(players_.begin(), players_.end(), p) == players_.end()) players_.push_back(p);
    if (p != local_)
        runtime_.log().Console("[Session] Player " + std::to_string(p.value) + " is in the battle");
    playerJoined.Invoke(p);
    ForEachHandler([p](Component& c) {
        if (auto* h = dynamic_cast<PlayerJoinedHandler*>(&c)) h->PlayerJoined(p);
    });
}

void Session::PassToMaster(PlayerId p, PlayerId newMaster) {
    for (auto& [id, r] : replicas_) {
        // Skips what `p` steers itself. If player 3 drops, an object with both authorities at 3
        // stays its own, while one with state authority 3 and no input authority passes on.
        if (r.record.stateAuthority != p || r.record.inputAuthority == p) continue;
        r.record.stateAuthority = newMaster;
        if (NetworkObject* o = r.local.Get()) o->stateAuthority_ = newMaster;
        // Only inheriting here changes the lists: an object that moves between two other peers is
        // still held elsewhere. Versions of 1 against a sent baseline of 0 make every field count
        // as changed.
        if (newMaster == local_) {
            // Inherited: send every field once, the relay's copy may be behind.
            r.versions.assign(r.record.values.size(), 1);
            stateSender_.Track(id, std::nullopt, std::vector<std::uint32_t>(r.versions.size(), 0));
            objectListsDirty_ = true;
        }
    }
}

void Session::OnPlayerHeld(PlayerId p, PlayerId newMaster) {
    if (p == local_) return;
    // Its ship stays, frozen; what it ran for the session passes on.
    master_ = newMaster;
    // Without a valid successor, or when it is `p` itself, the objects keep their authority.
    if (newMaster.IsValid() && newMaster != p) PassToMaster(p, newMaster);
    playerLost.Invoke(p);
    ForEachHandler([p](Component& c) {
        if (auto* h = dynamic_cast<PlayerReturnHandler*>(&c)) h->PlayerLost(p);
    });
}

// No authority changes here: the player's own objects still name it, because PassToMaster skipped
// them, and what the master took over stays with the master.
void Session::OnPlayerResumed(PlayerId p) {
    playerResumed.Invoke(p);
    ForEachHandler([p](Component& c) {
        if (auto* h = dynamic_cast<PlayerReturnHandler*>(&c)) h->PlayerResumed(p);
    });
}

void Session::OnPlayerLeft(PlayerId p, PlayerId newMaster) {
    std::erase(players_, p);
    // Must come before master_ is updated, since the line names a successor only when the master
    // changes.
    if (p != local_)
        runtime_.log().Console(
            "[Session] Player " + std::to_string(p.value) + " left the battle" +
            (newMaster != master_ && newMaster.IsValid()
                 ? "; player " + std::to_string(newMaster.value) + " runs its objects now"
                 : std::string()));
    master_ = newMaster;
    // Ids are collected and despawned after the loop, because OnRemoteDespawn erases from
    // replicas_ and would invalidate the iteration.
    std::vector<NetworkId> gone;
    for (auto& [id, r] : replicas_) {
        const LeaveOutcome outcome =
            OnPlayerLeaving(p, r.record.inputAuthority, r.record.stateAuthority);
        if (outcome == LeaveOutcome::Despawned) {
            gone.push_back(id);
        } else if (outcome == LeaveOutcome::PassesToMaster) {
            r.record.stateAuthority = newMaster;
            objectListsDirty_ = true;
            if (NetworkObject* o = r.local.Get()) o->stateAuthority_ = newMaster;
            if (newMaster == local_) {
                // Inherited: send every field once, the relay's copy may be behind.
                r.versions.assign(r.record.values.size(), 1);
                stateSender_.Track(id, std::nullopt,
                                   std::vector<std::uint32_t>(r.versions.size(), 0));
            }
        }
    }
    for (NetworkId id : gone) OnRemoteDespawn(id);
    // Listeners run last, when the player is off the list, the new master is set and its despawned
    // objects are no longer in replicas_.
    playerLeft.Invoke(p);
    ForEachHandler([p](Component& c) {
        if (auto* h = dynamic_cast<PlayerLeftHandler*>(&c)) h->PlayerLeft(p);
    });
}

}  // namespace orv
