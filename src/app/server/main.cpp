// The dedicated session host: a relay on a UDP port, stepped at 50 Hz on the wall clock,
// until SIGTERM or SIGINT closes the session and tells the players.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include "ServerOptions.hpp"
#include "core/Log.hpp"
#include "net/EnetNetwork.hpp"
#include "net/Relay.hpp"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "0.0.0"
#endif

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
void OnStopSignal(int sig) {
    gStopSignal = sig;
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

    orv::Log log;
    log.AddSink(std::make_shared<orv::StderrLogSink>("", true));
    orv::net::EnetNetwork network;
    std::string error;
    auto transport = network.ListenOn(options.bind, options.port, options.maxPlayers + 2, error);
    if (!transport) {
        log.Error("Cannot start: " + error);
        return 1;
    }
    const std::uint16_t port = orv::net::EnetNetwork::BoundPort(*transport);
    orv::net::RelayConfig config;
    config.name = options.name;
    config.maxPlayers = options.maxPlayers;
    orv::net::Relay relay(std::move(transport), config, log);
    log.Console("orvane-server " ORVANE_VERSION " listening on UDP port " + std::to_string(port) +
                " as \"" + options.name + "\" for up to " + std::to_string(options.maxPlayers) +
                " players");

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto step = std::chrono::milliseconds(20);
    auto next = start;
    while (!gStopSignal) {
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        relay.Receive(now);
        relay.Send(now);
        next += step;
        std::this_thread::sleep_until(next);
    }
    const double now = std::chrono::duration<double>(Clock::now() - start).count();
    relay.Close(gStopSignal == SIGTERM ? "The server is shutting down" : "The server was stopped",
                now);
    // Tell every player before going: run until they have the message, a second at most.
    while (!relay.closed()) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        relay.Receive(t);
        relay.Send(t);
        std::this_thread::sleep_for(step);
    }
    log.Console("orvane-server stopped");
    return 0;
}
