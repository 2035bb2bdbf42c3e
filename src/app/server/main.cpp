// The dedicated session host: a relay on a UDP port that knows the game's templates and spawn
// rules. It drains its socket as datagrams arrive and sends at 50 Hz on the wall clock, prints
// its status periodically and on SIGUSR1, until SIGTERM or SIGINT closes the session and tells
// the players.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "ServerOptions.hpp"
#include "content/Content.hpp"
#include "core/Log.hpp"
#include "engine/Runtime.hpp"
#include "net/Discovery.hpp"
#include "net/EnetNetwork.hpp"
#include "net/Relay.hpp"
#include "net/Session.hpp"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "0.0.0"
#endif

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gStatusWanted = 0;
void OnStopSignal(int sig) {
    gStopSignal = sig;
}
void OnStatusSignal(int) {
    gStatusWanted = 1;
}

void PrintStatus(orv::Log& log, const orv::net::Relay& relay) {
    log.Console("[Relay] Status: " + std::to_string(relay.players().size()) + " players, " +
                std::to_string(relay.objectCount()) + " objects; " +
                orv::net::FormatRelayStats(relay.stats()));
}
}  // namespace

int main(int argc, char** argv) {
    const orv::ServerOptions options = orv::ParseServerOptions(argc, argv);
    if (options.help) {
        std::fputs(orv::ServerUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("orvane-server %s\n", ORVANE_VERSION);
        return 0;
    }
    if (!options.errors.empty()) {
        for (const auto& e : options.errors) std::fprintf(stderr, "orvane-server: %s\n", e.c_str());
        return 2;
    }
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGUSR1, OnStatusSignal);

    orv::Log log;
    log.AddSink(std::make_shared<orv::StderrLogSink>("", true));
    // The game's templates and the spawn rules declared beside them, learnt from the content
    // itself (one prototype of each ruled template).
    orv::RuntimeOptions ro;
    ro.name = "orvane-server";
    ro.logToStderr = false;
    orv::Runtime game(std::move(ro));
    orv::RegisterContent(game);
    orv::net::RelayConfig config;
    config.spawnRules = orv::HostSpawnRules(game);

    orv::net::EnetNetwork network;
    std::string error;
    // Slots well beyond the players: spoofed or half-open connects must not lock anyone out.
    auto transport =
        network.ListenOn(options.bind, options.port, options.maxPlayers * 2 + 32, error);
    if (!transport) {
        log.Error("Cannot start: " + error);
        return 1;
    }
    const std::uint16_t port = orv::net::EnetNetwork::BoundPort(*transport);
    const int receiveBuffer = orv::net::EnetNetwork::ReceiveBufferBytes(*transport);
    config.name = options.name;
    config.maxPlayers = options.maxPlayers;
    orv::net::Relay relay(std::move(transport), config, log);
    log.Console("orvane-server " ORVANE_VERSION " listening on UDP port " + std::to_string(port) +
                " as \"" + options.name + "\" for up to " + std::to_string(options.maxPlayers) +
                " players (receive buffer " + std::to_string(receiveBuffer / 1024) + " KiB)");

    // Players on the local network find the battle by asking; a busy port only costs that.
    orv::net::DiscoveryResponder discovery;
    if (options.discoveryPort != 0) {
        if (discovery.Open(options.discoveryPort, error))
            log.Console("Answering LAN discovery on UDP port " +
                        std::to_string(options.discoveryPort));
        else
            log.Warning("No LAN discovery: " + error);
    }

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto seconds = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    constexpr double kStep = 0.02;
    double nextSend = kStep;
    double nextStatus = options.statsEvery;
    while (!gStopSignal) {
        // Datagrams are taken as they come, so a flood costs time, never honest packets.
        relay.Receive(seconds());
        double now = seconds();
        if (now >= nextSend) {
            relay.Send(now);
            nextSend += kStep;
            if (nextSend < now) nextSend = now + kStep;  // fell behind: no burst of catch-up sends
        }
        discovery.Poll(now, {options.name, static_cast<int>(relay.players().size()),
                             options.maxPlayers, port});
        if (gStatusWanted || (options.statsEvery > 0 && now >= nextStatus)) {
            gStatusWanted = 0;
            PrintStatus(log, relay);
            if (options.statsEvery > 0)
                while (nextStatus <= now) nextStatus += options.statsEvery;
        }
        // Short waits: discovery queries arrive on their own socket.
        relay.WaitForInput(std::min(nextSend - seconds(), 0.005));
    }
    relay.Close(gStopSignal == SIGTERM ? "The server is shutting down" : "The server was stopped",
                seconds());
    // Tell every player before going: run until they have the message, a second at most.
    while (!relay.closed()) {
        relay.Receive(seconds());
        relay.Send(seconds());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PrintStatus(log, relay);
    log.Console("orvane-server stopped");
    return 0;
}
