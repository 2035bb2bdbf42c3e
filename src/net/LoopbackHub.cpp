/*
 * Moves events between endpoints through one inbox per endpoint, sorted by due time. Connect
 * enters the link on both sides and queues a Connected event for each; Send and Disconnect look up
 * the sender's link and queue through Deliver, and Poll hands out what has come due. Transports
 * and hub share one State, which therefore lives on after the hub while a transport remains. There
 * is no locking, so calls on a hub and its transports must not overlap.
 */
#include "net/LoopbackHub.hpp"

#include <algorithm>
#include <queue>

namespace orv::net {

struct LoopbackHub::State {
    struct Pending {
        double at;
        std::uint64_t order;
        std::uint64_t linkSerial;
        TransportEvent event;
        // With std::greater this makes the queue yield the earliest event first. Events due at the
        // same time leave in the order they were queued, which keeps runs repeatable.
        bool operator>(const Pending& o) const { return at != o.at ? at > o.at : order > o.order; }
    };
    struct Link {
        std::uint64_t remote;
        // The receiver's own name for this link, put into events sent to it; the two ends number
        // their peers independently.
        PeerHandle remoteHandle;
        std::uint64_t serial;
    };
    struct Endpoint {
        bool open = true;
        int maxPeers = 1;
        PeerHandle nextHandle = 0;
        std::map<PeerHandle, Link> links;
        std::priority_queue<Pending, std::vector<Pending>, std::greater<>> inbox;
    };

    explicit State(std::uint64_t seed, LinkConditions c) : random(seed), conditions(c) {}

    // The upper 53 bits fit a double exactly, and dividing by 2^53 gives a value in [0, 1). A
    // probability of 0 therefore never hits and one of 1 always does.
    double Roll() { return static_cast<double>(random.Next() >> 11) * (1.0 / 9007199254740992.0); }

    void Deliver(std::uint64_t to, double at, std::uint64_t linkSerial, TransportEvent e) {
        auto it = endpoints.find(to);
        // An event for an endpoint that has been closed vanishes here, so senders need not know
        // whether the other side still exists.
        if (it == endpoints.end() || !it->second.open) return;
        it->second.inbox.push({at, ++order, linkSerial, std::move(e)});
    }

    /// Each link has an address of its own, one machine's ports, so lines and bans can name it.
    std::string AddressOf(std::uint64_t self, PeerHandle peer) {
        auto& links = endpoints[self].links;
        auto it = links.find(peer);
        if (it == links.end()) return {};
        const std::uint64_t id = it->second.remote;
        // Endpoint 3 shows as port 40003. The remainder keeps the result between 40000 and 59999,
        // whatever the id.
        return "127.0.0.1:" + std::to_string(40000 + id % 20000);
    }

    void Send(std::uint64_t from, PeerHandle peer, std::span<const std::uint8_t> data) {
        auto& links = endpoints[from].links;
        auto it = links.find(peer);
        if (it == links.end()) return;
        const Link link = it->second;
        ++stats.datagrams;
        stats.bytes += data.size();
        const int copies = Roll() < conditions.duplicate ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            // Each copy rolls for itself, so a duplicated datagram may still arrive once, and
            // `dropped` counts copies rather than datagrams.
            if (Roll() < conditions.loss) {
                ++stats.dropped;
                continue;
            }
            double delay = conditions.latency + conditions.jitter * Roll();
            // With 0.1 s latency a held-back copy is due 0.15 s later than otherwise, so datagrams
            // sent shortly after can overtake it. The fixed part keeps this working at zero
            // latency.
            if (Roll() < conditions.reorder) delay += conditions.latency + 0.05;
            Deliver(
                link.remote, now + delay, link.serial,
                {TransportEvent::Type::Received, link.remoteHandle, {data.begin(), data.end()}});
        }
    }

    void Disconnect(std::uint64_t from, PeerHandle peer, bool graceful) {
        auto& links = endpoints[from].links;
        auto it = links.find(peer);
        if (it == links.end()) return;
        // Copied because the erase below invalidates the iterator, while the notice still needs
        // the link's data. The other side keeps its entry until it polls that notice.
        const Link link = it->second;
        links.erase(it);
        // The notice travels like a datagram, behind what was sent before it.
        Deliver(link.remote, now + conditions.latency, link.serial,
                {TransportEvent::Type::Disconnected, link.remoteHandle, {}, graceful});
    }

    bool Poll(std::uint64_t self, double t, TransportEvent& out) {
        // Endpoints may poll with differing times; the shared clock takes the latest and never
        // runs back.
        now = std::max(now, t);
        Endpoint& e = endpoints[self];
        while (!e.inbox.empty() && e.inbox.top().at <= now) {
            Pending p = e.inbox.top();
            e.inbox.pop();
            if (p.linkSerial != 0) {
                // Datagrams of a link that has since closed are lost with it.
                auto it = e.links.find(p.event.peer);
                // Handles alone do not identify a link, so the serial must match too. A stale
                // event is passed over and the same call goes on to the next one due, so false
                // means that nothing is left for now.
                if (it == e.links.end() || it->second.serial != p.linkSerial) continue;
                if (p.event.type == TransportEvent::Type::Disconnected) e.links.erase(it);
            }
            out = std::move(p.event);
            return true;
        }
        return false;
    }

    void Close(std::uint64_t self) {
        auto it = endpoints.find(self);
        if (it == endpoints.end()) return;
        // The handles are collected first because Disconnect erases from the map being walked.
        std::vector<PeerHandle> peers;
        for (auto& [h, l] : it->second.links) peers.push_back(h);
        // A transport that goes away says no goodbye: its links count as broken.
        for (PeerHandle h : peers) Disconnect(self, h, false);
        std::erase_if(listeners, [self](const auto& kv) { return kv.second == self; });
        // Comes after the disconnects, which look this endpoint up with operator[] and would
        // create it anew if it were already gone.
        endpoints.erase(it);
    }

    Random random;
    LinkConditions conditions;
    HubStats stats;
    double now = 0.0;
    std::uint64_t order = 0;
    std::uint64_t nextEndpoint = 0;
    std::uint64_t nextLinkSerial = 0;
    std::map<std::uint16_t, std::uint64_t> listeners;
    std::map<std::uint64_t, Endpoint> endpoints;
};

namespace {
class LoopbackTransport final : public Transport {
public:
    LoopbackTransport(std::shared_ptr<LoopbackHub::State> state, std::uint64_t self)
        : state_(std::move(state)), self_(self) {}
    // Destroying a transport is what closes its endpoint, breaks its links and frees its port.
    ~LoopbackTransport() override { state_->Close(self_); }
    bool Poll(double now, TransportEvent& out) override { return state_->Poll(self_, now, out); }
    void Send(PeerHandle peer, std::span<const std::uint8_t> datagram) override {
        state_->Send(self_, peer, datagram);
    }
    void Disconnect(PeerHandle peer) override { state_->Disconnect(self_, peer, true); }
    void Drop(PeerHandle peer) override { state_->Disconnect(self_, peer, false); }
    std::uint16_t LocalPort() const override { return port_; }
    void SetPort(std::uint16_t port) { port_ = port; }
    std::string PeerAddress(PeerHandle peer) const override {
        return state_->AddressOf(self_, peer);
    }

private:
    std::shared_ptr<LoopbackHub::State> state_;
    std::uint64_t self_;
    std::uint16_t port_ = 0;
};
}  // namespace

LoopbackHub::LoopbackHub(std::uint64_t seed, LinkConditions conditions)
    : state_(std::make_shared<State>(seed, conditions)) {}
LoopbackHub::~LoopbackHub() = default;

void LoopbackHub::SetConditions(LinkConditions c) {
    // Applies to what is sent from now on; events already queued keep their due times.
    state_->conditions = c;
}
const HubStats& LoopbackHub::stats() const {
    return state_->stats;
}

std::unique_ptr<Transport> LoopbackHub::Listen(std::uint16_t port, int maxPeers,
                                               std::string& error) {
    // Port 0 takes the first free one of the dynamic range, as a socket would.
    for (std::uint32_t p = 49152; port == 0 && p <= 65535; ++p)
        if (!state_->listeners.contains(static_cast<std::uint16_t>(p)))
            port = static_cast<std::uint16_t>(p);
    if (state_->listeners.contains(port)) {
        error = "port " + std::to_string(port) + " is already in use";
        return nullptr;
    }
    const std::uint64_t id = ++state_->nextEndpoint;
    state_->endpoints[id].maxPeers = maxPeers;
    // A connecting endpoint calls its server 0, while a listener numbers its peers from 1 and does
    // not reuse a handle.
    state_->endpoints[id].nextHandle = 1;
    state_->listeners[port] = id;
    auto t = std::make_unique<LoopbackTransport>(state_, id);
    t->SetPort(port);
    return t;
}

std::unique_ptr<Transport> LoopbackHub::Connect(const std::string&, std::uint16_t port,
                                                std::string&) {
    const std::uint64_t id = ++state_->nextEndpoint;
    // Creates the endpoint even if nobody listens, so the returned transport can be polled and
    // simply yields nothing. It must also exist before Deliver, which ignores unknown ids.
    state_->endpoints[id];
    auto it = state_->listeners.find(port);
    if (it != state_->listeners.end()) {
        // Nobody listening is not an error: like UDP, the attempt just goes unanswered.
        auto& server = state_->endpoints[it->second];
        const PeerHandle h = server.nextHandle++;
        const std::uint64_t serial = ++state_->nextLinkSerial;
        // Both entries must be in place before the Connected events are polled, since Poll
        // discards events whose serial matches no link.
        server.links[h] = {id, 0, serial};
        state_->endpoints[id].links[0] = {it->second, h, serial};
        const double at = state_->now + state_->conditions.latency;
        state_->Deliver(it->second, at, serial, {TransportEvent::Type::Connected, h, {}});
        // The connecting side hears one latency after the listener, as if a reply had come back:
        // at 0.05 s latency, the listener learns of it after 0.05 s and the caller after 0.10 s.
        state_->Deliver(id, at + state_->conditions.latency, serial,
                        {TransportEvent::Type::Connected, 0, {}});
    }
    return std::make_unique<LoopbackTransport>(state_, id);
}

}  // namespace orv::net
