#include "net/Session.hpp"

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define ORV_HAS_CXXABI 1
#endif
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"

namespace orv {

using namespace net;

namespace {
std::string TypeName(const std::type_info& type) {
    std::string name = type.name();
#ifdef ORV_HAS_CXXABI
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) name = demangled;
    std::free(demangled);
#endif
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    if (name.starts_with("class ")) name = name.substr(6);
    return name;
}

std::string PlayerText(PlayerId p) {
    return p.IsValid() ? "player " + std::to_string(p.value) : "no player";
}
}  // namespace

Session::Session(Runtime& runtime, std::shared_ptr<Network> network)
    : runtime_(runtime), network_(std::move(network)) {
    runtime_.AddSystem(this);
    sceneLoadedListener_ = static_cast<int>(runtime_.sceneLoaded.AddListener([this](Scene&) {
        scenePlaced_.clear();
        if (IsConnected()) {
            CaptureScenePlaced();
            if (IsMaster()) AttachSceneObjects();
        }
    }));
}

Session::~Session() {
    runtime_.sceneLoaded.RemoveListener(
        static_cast<Event<Scene&>::ListenerId>(sceneLoadedListener_));
    runtime_.RemoveSystem(this);
    for (auto& [id, r] : replicas_)
        if (NetworkObject* o = r.local.Get()) o->session_ = nullptr;
    replicas_.clear();
}

double Session::Now() const {
    return runtime_.time().unscaledTime;
}

bool Session::StartHost(std::uint16_t port, RelayConfig config) {
    if (state_ != ConnectionState::Idle) return false;
    std::string error;
    auto listener = network_->Listen(port, config.maxPlayers + 2, error);
    if (!listener) {
        closeReason_ = "Cannot host on port " + std::to_string(port) + ": " + error;
        runtime_.log().Warning("[Session] " + closeReason_);
        return false;
    }
    relay_ = std::make_unique<Relay>(std::move(listener), std::move(config), runtime_.log());
    runtime_.log().Console("[Session] Hosting on port " + std::to_string(port));
    StartJoin("127.0.0.1", port);
    return true;
}

void Session::StartJoin(const std::string& address, std::uint16_t port) {
    if (state_ != ConnectionState::Idle) return;
    std::string error;
    transport_ = network_->Connect(address, port, error);
    if (!transport_) {
        state_ = ConnectionState::Connecting;
        Close("Cannot reach " + address + ":" + std::to_string(port) + ": " + error, false);
        return;
    }
    state_ = ConnectionState::Connecting;
    runtime_.log().Console("[Session] Joining " + address + ":" + std::to_string(port));
}

void Session::Shutdown(const std::string& reason) {
    Close(reason, true);
}

void Session::Close(const std::string& reason, bool locally) {
    if (state_ == ConnectionState::Closed || state_ == ConnectionState::Idle) {
        if (state_ == ConnectionState::Idle) state_ = ConnectionState::Closed;
        if (relay_) relay_.reset();
        return;
    }
    state_ = ConnectionState::Closed;
    closeReason_ = reason;
    closedLocally_ = locally;
    // The session's objects go with it.
    for (auto& [id, r] : replicas_) {
        if (NetworkObject* o = r.local.Get()) {
            o->session_ = nullptr;
            runtime_.scene().Destroy(o->gameObject());
        }
    }
    replicas_.clear();
    outgoing_.clear();
    ownOrder_.clear();
    players_.clear();
    if (transport_) {
        if (transportConnected_) transport_->Disconnect(0);
        transport_->Flush();
        transport_.reset();
    }
    connection_.reset();
    transportConnected_ = false;
    if (relay_) {
        relay_->Close("The host left the session", Now());
        closingRelay_ = std::move(relay_);
    }
    if (locally) {
        runtime_.log().Console("[Session] " + reason);
    } else {
        runtime_.log().Warning("[Session] " + reason);
    }
    closed.Invoke(reason);
}

SessionStats Session::stats() const {
    SessionStats s = stats_;
    s.rtt = connection_ ? connection_->rtt() : 0.0;
    return s;
}

double Session::SessionTick() const {
    return static_cast<double>(runtime_.time().fixedStepCount) + tickOffset_;
}

NetworkObject* Session::Find(NetworkId id) const {
    auto it = replicas_.find(id);
    return it == replicas_.end() ? nullptr : it->second.local.Get();
}

std::vector<NetworkObject*> Session::Objects() const {
    std::vector<NetworkObject*> out;
    for (auto& [id, r] : replicas_)
        if (NetworkObject* o = r.local.Get()) out.push_back(o);
    return out;
}

template <class F>
void Session::ForEachHandler(F&& f) {
    // Copied as handles first: a handler may spawn, despawn or load a scene.
    std::vector<Handle<Component>> handlers;
    for (Component* c : runtime_.scene().FindObjectsOfType<Component>()) handlers.emplace_back(c);
    for (auto& h : handlers)
        if (Component* c = h.Get()) f(*c);
}

// ---- Spawning -------------------------------------------------------------------------------

void Session::Attach(NetworkObject& o, Replica& r, bool remote) {
    o.session_ = this;
    o.id_ = r.record.id;
    o.inputAuthority_ = r.record.inputAuthority;
    o.stateAuthority_ = r.record.stateAuthority;
    o.sceneObject_ = r.record.sceneObject;
    r.local = Handle<NetworkObject>(&o);
    if (remote) {
        ApplyValues(r, r.record.values);
        for (NetworkBehaviour* b : o.behaviours_)
            b->AfterStateReceive(runtime_.time().fixedDeltaTime, true);
    } else {
        r.record.layout = o.layout_;
        r.record.values.clear();
        for (NetworkedBase* p : o.properties_) {
            WriteStream w(kMaxStringFieldBytes + 8);
            p->Write(w);
            FieldValue v;
            v.bitCount = static_cast<std::uint16_t>(w.bitCount());
            v.bytes = w.Take();
            r.record.values.push_back(std::move(v));
        }
        r.versions.assign(r.record.values.size(), 1);
    }
    // Change detection starts from the value the object arrives with.
    for (NetworkedBase* p : o.properties_) p->MarkSeen();
    Handle<NetworkObject> h(&o);
    for (NetworkBehaviour* b : std::vector<NetworkBehaviour*>(o.behaviours_)) {
        if (!h.Get() || !o.IsAttached()) break;
        b->Spawned();
    }
}

void Session::ApplyValues(Replica& r, const std::vector<FieldValue>& values) {
    NetworkObject* o = r.local.Get();
    if (!o) return;
    for (std::size_t i = 0; i < values.size() && i < o->properties_.size(); ++i) {
        ReadStream in(values[i].bytes);
        if (!o->properties_[i]->ReadAuthoritative(in)) {
            ++stats_.badMessages;
            runtime_.log().Warning("[Session] Ignored a bad value for property " +
                                   std::to_string(i) + " of '" + o->gameObject().name() + "'");
        }
    }
}

NetworkObject* Session::Spawn(std::string_view templateName, Vec3 position, Quat rotation,
                              PlayerId inputAuthority) {
    if (!IsConnected()) {
        ++stats_.refusedSpawns;
        runtime_.log().Warning("[Session] Spawn of " + std::string(templateName) +
                               " ignored: not in a session");
        return nullptr;
    }
    // The spawn rule: own player's objects, or objects without input authority on the master.
    if (inputAuthority.IsValid() ? inputAuthority != local_ : !IsMaster()) {
        ++stats_.refusedSpawns;
        return nullptr;
    }
    if (templateName.empty() || templateName.size() > kMaxTemplateName ||
        !runtime_.templates().Has(templateName)) {
        runtime_.log().Error("[Session] Cannot spawn unknown template \"" +
                             std::string(templateName) + "\"");
        return nullptr;
    }
    GameObject* object = runtime_.scene().Instantiate(templateName, position, rotation);
    if (!object) return nullptr;
    NetworkObject* no = object->GetComponent<NetworkObject>();
    if (!no) {
        runtime_.log().Error("[Session] Template \"" + std::string(templateName) +
                             "\" has no NetworkObject");
        runtime_.scene().Destroy(*object);
        return nullptr;
    }
    no->Collect();
    if (no->layout_.fields.size() > kMaxFields || no->layout_.rpcs.size() > kMaxRpcs) {
        runtime_.log().Error("[Session] Template \"" + std::string(templateName) +
                             "\" has too many properties or calls");
        runtime_.scene().Destroy(*object);
        return nullptr;
    }
    const NetworkId id{local_, ++nextSerial_};
    Replica& r = replicas_[id];
    r.record.id = id;
    r.record.templateName = std::string(templateName);
    r.record.inputAuthority = inputAuthority;
    r.record.stateAuthority = local_;
    r.record.position = position;
    r.record.rotation = rotation;
    ownOrderDirty_ = true;
    outgoing_.push_back({Outgoing::Kind::Spawn, id, {}});
    Handle<NetworkObject> h(no);
    Attach(*no, r, false);
    return h.Get();
}

bool Session::Despawn(NetworkObject& object) {
    if (object.session_ != this) {
        ++stats_.refusedDespawns;
        runtime_.log().Warning("[Session] Despawn of '" + object.gameObject().name() +
                               "' refused: it is not spawned in this session");
        return false;
    }
    if (!object.HasStateAuthority()) {
        ++stats_.refusedDespawns;
        runtime_.log().Warning("[Session] Despawn of '" + object.gameObject().name() + "' (" +
                               object.id_.ToString() +
                               ") refused: this peer is not its state authority (" +
                               PlayerText(object.stateAuthority_) + ")");
        return false;
    }
    const NetworkId id = object.id_;
    auto it = replicas_.find(id);
    if (it != replicas_.end()) {
        if (it->second.announced) {
            Message m;
            m.type = MessageType::Despawn;
            m.id = id;
            outgoing_.push_back({Outgoing::Kind::Message, id, std::move(m)});
        } else {
            std::erase_if(outgoing_, [id](const Outgoing& o) {
                return o.kind == Outgoing::Kind::Spawn && o.id == id;
            });
        }
        stateSender_.Forget(id);
        replicas_.erase(it);
        ownOrderDirty_ = true;
    }
    object.session_ = nullptr;
    runtime_.scene().Destroy(object.gameObject());
    return true;
}

void Session::OnObjectDestroyed(NetworkObject& object) {
    object.session_ = nullptr;
    auto it = replicas_.find(object.id_);
    if (it == replicas_.end() || it->second.local.Get() != &object) return;
    if (!it->second.announced && it->second.record.stateAuthority == local_) {
        // Never announced: it existed here only.
        const NetworkId id = object.id_;
        std::erase_if(outgoing_, [id](const Outgoing& o) {
            return o.kind == Outgoing::Kind::Spawn && o.id == id;
        });
        replicas_.erase(it);
        ownOrderDirty_ = true;
        return;
    }
    // Destroyed here only; the replica stays so later messages for it are understood and ignored.
    it->second.local = Handle<NetworkObject>();
}

void Session::CaptureScenePlaced() {
    scenePlaced_.clear();
    for (NetworkObject* o : runtime_.scene().FindObjectsOfType<NetworkObject>(true)) {
        if (o->IsAttached() || o->IsDestroying()) continue;
        scenePlaced_.emplace_back(o);
    }
}

void Session::AttachSceneObjects() {
    for (std::size_t i = 0; i < scenePlaced_.size() && IsConnected(); ++i) {
        NetworkObject* o = scenePlaced_[i].Get();
        if (!o || o->IsAttached()) continue;
        o->Collect();
        const NetworkId id{kNoPlayer, static_cast<std::uint32_t>(i + 1)};
        if (replicas_.contains(id)) continue;
        Replica& r = replicas_[id];
        r.record.id = id;
        r.record.sceneObject = true;
        r.record.stateAuthority = local_;
        r.record.position = o->transform().position();
        r.record.rotation = o->transform().rotation();
        ownOrderDirty_ = true;
        outgoing_.push_back({Outgoing::Kind::Spawn, id, {}});
        Attach(*o, r, false);
    }
}

// ---- Remote calls ---------------------------------------------------------------------------

std::string Session::DescribeCall(const RpcBase& rpc) const {
    const NetworkBehaviour& b = rpc.owner();
    std::string text = "remote call #" + std::to_string(rpc.index()) + " of " +
                       TypeName(typeid(b)) + " on '" + b.gameObject().name() + "'";
    if (b.Object() && b.Object()->id_.IsValid()) text += " (" + b.Object()->id_.ToString() + ")";
    return text;
}

void Session::RefuseCall(const RpcBase& rpc, const std::string& why) {
    ++stats_.refusedCalls;
    runtime_.log().Warning("[Session] Refused " + DescribeCall(rpc) + ": " + why);
}

void Session::CallRpc(RpcBase& rpc, std::vector<std::uint8_t> args,
                      const std::function<void()>& body) {
    NetworkObject* o = rpc.owner().Object();
    if (!o || o->session_ != this || !IsConnected()) {
        RefuseCall(rpc, "its object is not spawned in the session");
        return;
    }
    const RpcRule rule = rpc.rule();
    if (rule.sources == RpcSources::InputAuthority && !o->HasInputAuthority()) {
        RefuseCall(rpc, "this peer (" + PlayerText(local_) + ") is not its input authority (" +
                            PlayerText(o->inputAuthority_) + ")");
        return;
    }
    if (rule.sources == RpcSources::StateAuthority && !o->HasStateAuthority()) {
        RefuseCall(rpc, "this peer (" + PlayerText(local_) + ") is not its state authority (" +
                            PlayerText(o->stateAuthority_) + ")");
        return;
    }
    if (rule.targets == RpcTargets::StateAuthority && o->HasStateAuthority()) {
        body();
        return;
    }
    const auto index = std::find(o->rpcs_.begin(), o->rpcs_.end(), &rpc) - o->rpcs_.begin();
    Message m;
    m.type = MessageType::Rpc;
    m.rpc.id = o->id_;
    m.rpc.index = static_cast<std::uint8_t>(index);
    m.rpc.args = std::move(args);
    outgoing_.push_back({Outgoing::Kind::Message, o->id_, std::move(m)});
    // The message has gone out; the caller runs the body at once.
    if (rule.targets == RpcTargets::All) body();
}

void Session::OnRemoteRpc(const RpcMessage& rpc) {
    auto it = replicas_.find(rpc.id);
    if (it == replicas_.end()) return;
    NetworkObject* o = it->second.local.Get();
    if (!o) return;  // destroyed here: later messages for it are ignored
    if (rpc.index >= o->rpcs_.size()) {
        ++stats_.badMessages;
        runtime_.log().Warning("[Session] Ignored unknown remote call #" +
                               std::to_string(rpc.index) + " on '" + o->gameObject().name() + "'");
        return;
    }
    RpcBase& call = *o->rpcs_[rpc.index];
    const RpcRule rule = call.rule();
    // Checked here too: the relay vouches for the sender, this peer for the rule.
    if (rule.sources == RpcSources::InputAuthority && rpc.sender != o->inputAuthority_) {
        RefuseCall(call, "its sender (" + PlayerText(rpc.sender) + ") is not its input authority");
        return;
    }
    if (rule.sources == RpcSources::StateAuthority && rpc.sender != o->stateAuthority_) {
        RefuseCall(call, "its sender (" + PlayerText(rpc.sender) + ") is not its state authority");
        return;
    }
    if (rule.targets == RpcTargets::StateAuthority && !o->HasStateAuthority()) {
        RefuseCall(call, "it runs on the state authority only");
        return;
    }
    ReadStream in(rpc.args);
    if (!call.Dispatch(in)) {
        ++stats_.badMessages;
        RefuseCall(call, "its arguments are malformed");
    }
}

// ---- Receiving ------------------------------------------------------------------------------

void Session::SendToRelay(Message m) {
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
    while (transport_ && transport_->Poll(now, e)) {
        if (e.type == TransportEvent::Type::Connected) {
            transportConnected_ = true;
            connection_ = std::make_unique<Connection>(ConnectionConfig{}, now);
            connection_->onMessageAcked = [this](std::uint16_t id) {
                stateSender_.OnMessageAcked(id);
            };
            connection_->onPacketAcked = [this](std::uint16_t seq) {
                stateSender_.OnPacketAcked(seq);
            };
            Message hello;
            hello.type = MessageType::Hello;
            hello.version = kProtocolVersion;
            SendToRelay(std::move(hello));
            continue;
        }
        if (e.type == TransportEvent::Type::Disconnected) {
            transportConnected_ = false;
            Close("Lost the connection to the session host", false);
            return;
        }
        if (!connection_) continue;
        ++stats_.datagramsReceived;
        stats_.bytesReceived += e.data.size();
        std::vector<StateUpdate> updates;
        std::vector<std::vector<std::uint8_t>> messages;
        std::uint32_t tick = 0;
        bool hasTick = false;
        auto layoutOf = [this](NetworkId id) -> const ObjectLayout* {
            auto it = replicas_.find(id);
            return it == replicas_.end() ? nullptr : &it->second.record.layout;
        };
        const auto result = connection_->ReadPacket(e.data, now, messages, [&](ReadStream& r) {
            hasTick = true;
            return ReadStateBlock(r, tick, layoutOf, updates);
        });
        if (result == Connection::ReadResult::Malformed) {
            ++stats_.badMessages;
            continue;
        }
        if (result == Connection::ReadResult::Stale) continue;
        for (auto& bytes : messages) {
            Message m;
            if (!DecodeMessage(bytes, m)) {
                ++stats_.badMessages;
                runtime_.log().Warning(
                    "[Session] Ignored a malformed message from the session host");
                continue;
            }
            OnMessage(m);
            if (!transport_) return;  // the session closed
        }
        if (hasTick && connection_) {
            const double dt = runtime_.time().fixedDeltaTime;
            const double estimate = tick + connection_->rtt() * 0.5 / dt;
            const double offset = estimate - static_cast<double>(runtime_.time().fixedStepCount);
            if (!tickSynced_ || std::abs(offset - tickOffset_) > 5.0) {
                tickOffset_ = offset;
                tickSynced_ = true;
            } else if (std::abs(offset - tickOffset_) > 0.5) {
                // Small wobble of the round-trip estimate is ignored: the clock stays steady.
                tickOffset_ += (offset - tickOffset_) * 0.05;
            }
        }
        for (StateUpdate& u : updates) {
            auto it = replicas_.find(u.id);
            if (it == replicas_.end() || it->second.record.stateAuthority == local_) continue;
            for (auto& [field, value] : u.fields)
                it->second.record.values[field] = std::move(value);
            NetworkObject* o = it->second.local.Get();
            if (!o) continue;
            for (auto& [field, unused] : u.fields) {
                (void)unused;
                ReadStream in(it->second.record.values[field].bytes);
                if (field < o->properties_.size() && !o->properties_[field]->ReadAuthoritative(in))
                    ++stats_.badMessages;
            }
        }
    }
    if (connection_ && connection_->TimedOut(now))
        Close("Lost the connection to the session host", false);
}

void Session::OnMessage(Message& m) {
    switch (m.type) {
        case MessageType::Welcome:
            OnWelcome(m);
            break;
        case MessageType::Refuse:
            refused_ = true;
            Close("The session host refused to let this peer in: " + m.text, false);
            break;
        case MessageType::Closing:
            Close("The session host closed the session: " + m.text, false);
            break;
        case MessageType::PlayerJoined:
            if (IsConnected()) OnPlayerJoined(m.player);
            break;
        case MessageType::PlayerLeft:
            if (IsConnected()) OnPlayerLeft(m.player, m.master);
            break;
        case MessageType::Spawn:
            if (IsConnected()) OnRemoteSpawn(m.spawn);
            break;
        case MessageType::Despawn:
            if (IsConnected()) OnRemoteDespawn(m.id);
            break;
        case MessageType::Rpc:
            if (IsConnected()) OnRemoteRpc(m.rpc);
            break;
        case MessageType::Hello:
            ++stats_.badMessages;
            break;
    }
}

void Session::OnWelcome(const Message& m) {
    if (state_ != ConnectionState::Connecting || !m.player.IsValid()) {
        ++stats_.badMessages;
        return;
    }
    local_ = m.player;
    master_ = m.master;
    sessionName_ = m.text;
    state_ = ConnectionState::Connected;
    runtime_.log().Console("[Session] Joined session \"" + sessionName_ + "\" as player " +
                           std::to_string(local_.value) + (IsServer() ? " (hosting)" : ""));
    CaptureScenePlaced();
    if (IsMaster()) AttachSceneObjects();
}

void Session::OnRemoteSpawn(SpawnMessage& s) {
    if (replicas_.contains(s.id)) return;
    if (s.stateAuthority == local_)
        return;  // our own, echoed back: never happens with an honest relay
    Replica& r = replicas_[s.id];
    r.record = std::move(s);
    r.versions.assign(r.record.values.size(), 0);
    r.announced = true;
    const SpawnMessage& rec = r.record;
    NetworkObject* o = nullptr;
    if (rec.sceneObject) {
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
    if (!(o->layout_ == rec.layout)) {
        runtime_.log().Warning("[Session] Ignored a spawn of \"" + rec.templateName + "\" (" +
                               rec.id.ToString() +
                               "): its properties or calls differ from this peer's template");
        if (!rec.sceneObject) runtime_.scene().Destroy(o->gameObject());
        return;
    }
    Attach(*o, r, true);
}

void Session::OnRemoteDespawn(NetworkId id) {
    auto it = replicas_.find(id);
    if (it == replicas_.end()) return;
    NetworkObject* o = it->second.local.Get();
    replicas_.erase(it);
    if (o) {
        o->session_ = nullptr;
        runtime_.scene().Destroy(o->gameObject());
    }
}

void Session::OnPlayerJoined(PlayerId p) {
    if (std::find(players_.begin(), players_.end(), p) == players_.end()) players_.push_back(p);
    playerJoined.Invoke(p);
    ForEachHandler([p](Component& c) {
        if (auto* h = dynamic_cast<PlayerJoinedHandler*>(&c)) h->PlayerJoined(p);
    });
}

void Session::OnPlayerLeft(PlayerId p, PlayerId newMaster) {
    std::erase(players_, p);
    master_ = newMaster;
    std::vector<NetworkId> gone;
    for (auto& [id, r] : replicas_) {
        if (r.record.inputAuthority == p) {
            gone.push_back(id);
        } else if (r.record.stateAuthority == p) {
            r.record.stateAuthority = newMaster;
            if (NetworkObject* o = r.local.Get()) o->stateAuthority_ = newMaster;
            if (newMaster == local_) {
                // Inherited: send every field once, the relay's copy may be behind.
                r.versions.assign(r.record.values.size(), 1);
                stateSender_.Track(id, std::nullopt,
                                   std::vector<std::uint32_t>(r.versions.size(), 0));
                ownOrderDirty_ = true;
            }
        }
    }
    for (NetworkId id : gone) OnRemoteDespawn(id);
    playerLeft.Invoke(p);
    ForEachHandler([p](Component& c) {
        if (auto* h = dynamic_cast<PlayerLeftHandler*>(&c)) h->PlayerLeft(p);
    });
}

// ---- Frame phases ---------------------------------------------------------------------------

void Session::FixedStepBegin(double dt) {
    const double now = Now();
    if (relay_) relay_->Receive(now);
    if (closingRelay_) {
        closingRelay_->Receive(now);
        if (closingRelay_->closed()) closingRelay_.reset();
    }
    Receive(now);
    if (!IsConnected()) return;
    // Remote objects: the authority's values stand over local writes; transforms follow.
    std::vector<Handle<NetworkObject>> remote;
    for (auto& [id, r] : replicas_)
        if (r.record.stateAuthority != local_ && r.local.Get()) remote.push_back(r.local);
    for (auto& h : remote) {
        NetworkObject* o = h.Get();
        if (!o) continue;
        for (NetworkedBase* p : o->properties_) p->RestoreAuthoritative();
        for (NetworkBehaviour* b : o->behaviours_) b->AfterStateReceive(dt, false);
    }
}

void Session::CaptureOwnValues() {
    for (auto& [id, r] : replicas_) {
        if (r.record.stateAuthority != local_) continue;
        NetworkObject* o = r.local.Get();
        if (!o) continue;
        for (std::size_t i = 0; i < o->properties_.size() && i < r.record.values.size(); ++i) {
            WriteStream w(kMaxStringFieldBytes + 8);
            o->properties_[i]->Write(w);
            FieldValue v;
            v.bitCount = static_cast<std::uint16_t>(w.bitCount());
            v.bytes = w.Take();
            if (v == r.record.values[i]) continue;
            r.record.values[i] = std::move(v);
            ++r.versions[i];
        }
    }
}

void Session::Flush() {
    auto items = std::move(outgoing_);
    outgoing_.clear();
    for (Outgoing& item : items) {
        if (!connection_) return;
        if (item.kind == Outgoing::Kind::Message) {
            SendToRelay(std::move(item.message));
            continue;
        }
        auto it = replicas_.find(item.id);
        if (it == replicas_.end()) continue;
        Replica& r = it->second;
        if (NetworkObject* o = r.local.Get()) {
            r.record.position = o->transform().position();
            r.record.rotation = o->transform().rotation();
        }
        Message m;
        m.type = MessageType::Spawn;
        m.spawn = r.record;
        auto bytes = EncodeMessage(m);
        if (bytes.empty()) {
            runtime_.log().Error("[Session] The spawn of \"" + r.record.templateName +
                                 "\" is too large to send; it stays on this peer only");
            continue;
        }
        auto messageId = connection_->SendMessage(std::move(bytes));
        if (!messageId) {
            Close("The connection to the session host fell behind", false);
            return;
        }
        r.announced = true;
        stateSender_.Track(item.id, messageId, r.versions);
    }
}

void Session::FixedStepEnd(double dt) {
    const double now = Now();
    if (IsConnected()) {
        std::vector<Handle<NetworkObject>> own;
        for (auto& [id, r] : replicas_)
            if (r.record.stateAuthority == local_ && r.local.Get()) own.push_back(r.local);
        for (auto& h : own)
            if (NetworkObject* o = h.Get())
                for (NetworkBehaviour* b : o->behaviours_) b->BeforeStateSend(dt);
        CaptureOwnValues();
        Flush();
    }
    if (connection_ && transportConnected_ && transport_) {
        if (ownOrderDirty_) {
            ownOrder_.clear();
            for (auto& [id, r] : replicas_)
                if (r.record.stateAuthority == local_) ownOrder_.push_back(id);
            ownOrderDirty_ = false;
        }
        // The session clock wraps like the relay's (a hostile relay may send any tick).
        const auto tick = static_cast<std::uint32_t>(
            static_cast<std::uint64_t>(std::llround(SessionTick())) & 0xFFFFFFFFu);
        auto datagram = connection_->WritePacket(now, [&](WriteStream& w, std::uint16_t seq) {
            if (!IsConnected()) return;
            stateSender_.Write(
                w, seq, tick, ownOrder_,
                [&](NetworkId id) -> std::optional<ReplicaState> {
                    auto it = replicas_.find(id);
                    if (it == replicas_.end() || it->second.record.stateAuthority != local_)
                        return std::nullopt;
                    return ReplicaState{&it->second.record.layout, &it->second.record.values,
                                        &it->second.versions};
                },
                now, std::clamp(connection_->rtt() * 1.25 + 0.02, 0.06, 0.5));
        });
        stats_.bytesSent += datagram.size();
        ++stats_.datagramsSent;
        transport_->Send(0, datagram);
        transport_->Flush();
    }
    if (relay_) relay_->Send(now);
    if (closingRelay_) closingRelay_->Send(now);
}

void Session::FrameEnd(double) {
    if (!IsConnected()) return;
    std::vector<Handle<NetworkObject>> objects;
    for (auto& [id, r] : replicas_)
        if (r.local.Get()) objects.push_back(r.local);
    for (auto& h : objects) {
        NetworkObject* o = h.Get();
        if (!o) continue;
        for (NetworkedBase* p : std::vector<NetworkedBase*>(o->properties_)) {
            if (!p->hasCallback() || !p->PollChanged()) continue;
            p->RunCallback();
            if (!h.Get()) break;
        }
    }
}

void Session::BeforeRender(double alpha) {
    if (!IsConnected()) return;
    for (auto& [id, r] : replicas_) {
        if (r.record.stateAuthority == local_) continue;
        if (NetworkObject* o = r.local.Get())
            for (NetworkBehaviour* b : o->behaviours_) b->BeforeRenderRemote(alpha);
    }
}

}  // namespace orv
