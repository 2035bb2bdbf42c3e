// The dedicated session host: a relay on a UDP port that knows the game's templates and spawn
// rules. It drains its socket as datagrams arrive and sends at 50 Hz on the wall clock, prints
// its status periodically and on request, takes the operator's commands from its console and
// its admin socket, serves health and metrics when asked to, until SIGTERM or SIGINT closes
// the session and tells the players.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "AdminCommands.hpp"
#include "AdminSocket.hpp"
#include "AgonesSdk.hpp"
#include "ConsoleInput.hpp"
#include "JsonLogSink.hpp"
#include "MetricsServer.hpp"
#include "ServerMetrics.hpp"
#include "ServerOptions.hpp"
#include "app/orvane/ExitCodes.hpp"
#include "content/Content.hpp"
#include "core/Log.hpp"
#include "engine/Runtime.hpp"
#include "net/Discovery.hpp"
#include "net/EnetNetwork.hpp"
#include "net/Relay.hpp"
#include "net/RelayAccess.hpp"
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

/// Lines before the log exists (bad options) in the format the operator asked for.
void PrintEarly(bool json, orv::LogLevel level, const std::string& line) {
    if (json)
        std::fprintf(stderr, "%s\n", orv::JsonLogSink::Format(level, line).c_str());
    else
        std::fprintf(stderr, "orvane-server: %s\n", line.c_str());
}

int RunAdminClient(const orv::ServerOptions& options) {
    std::string reply, error;
    if (!orv::SendAdminCommand(options.adminSocket, *options.adminCommand, reply, error)) {
        std::fprintf(stderr, "orvane-server: %s\n", error.c_str());
        return orv::kServerAdminFailed;
    }
    std::fputs(reply.c_str(), stdout);
    return reply.starts_with("error: ") ? orv::kServerAdminFailed : orv::kServerStopped;
}
}  // namespace

int main(int argc, char** argv) {
    const orv::ServerOptions options =
        orv::ParseServerOptions(argc, argv, std::getenv("ORVANE_SERVER_PASSWORD"));
    if (options.help) {
        std::fputs(orv::ServerUsage().c_str(), stdout);
        return orv::kServerStopped;
    }
    if (options.version) {
        std::printf("orvane-server %s\n", ORVANE_VERSION);
        return orv::kServerStopped;
    }
    if (!options.errors.empty()) {
        for (const auto& e : options.errors) PrintEarly(options.jsonLog, orv::LogLevel::Error, e);
        return orv::kServerUsage;
    }
    if (options.adminCommand) return RunAdminClient(options);
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGUSR1, OnStatusSignal);
    std::signal(SIGPIPE, SIG_IGN);

    orv::Log log;
    if (options.jsonLog)
        log.AddSink(std::make_shared<orv::JsonLogSink>());
    else
        log.AddSink(std::make_shared<orv::StderrLogSink>("", true));
    for (const auto& w : options.warnings) log.Warning(w);

    // Who may join: the password (kept as a derived key only), the bans, the greeting.
    auto access = std::make_shared<orv::net::RelayAccess>();
    if (!access->SetPassword(options.password)) {
        log.Error("Cannot start: the battle password's key cannot be derived");
        return orv::kServerCannotStart;
    }
    access->SetMessageOfTheDay(options.motd);
    std::string error;
    if (!options.banFile.empty() && !access->UseBanFile(options.banFile, error)) {
        log.Error("Cannot start: " + error);
        return orv::kServerCannotStart;
    }

    // The game's templates and the spawn rules declared beside them, learnt from the content
    // itself (one prototype of each ruled template).
    orv::RuntimeOptions ro;
    ro.name = "orvane-server";
    ro.logToStderr = false;
    orv::Runtime game(std::move(ro));
    orv::RegisterContent(game);
    orv::net::RelayConfig config;
    config.spawnRules = orv::HostSpawnRules(game);
    config.reach = orv::net::HostReach(game);
    config.access = access;

    orv::net::EnetNetwork network;
    // Slots well beyond the players: spoofed or half-open connects must not lock anyone out.
    auto transport =
        network.ListenOn(options.bind, options.port, options.maxPlayers * 2 + 32, error);
    if (!transport) {
        log.Error("Cannot start: " + error);
        return orv::kServerCannotStart;
    }
    const std::uint16_t port = orv::net::EnetNetwork::BoundPort(*transport);
    const int receiveBuffer = orv::net::EnetNetwork::ReceiveBufferBytes(*transport);
    config.name = options.name;
    config.maxPlayers = options.maxPlayers;
    orv::net::Relay relay(std::move(transport), config, log);
    orv::AdminCommands admin(relay, *access, log);

    orv::AdminSocket adminSocket;
    if (!options.adminSocket.empty()) {
        if (!adminSocket.Open(options.adminSocket, error)) {
            log.Error("Cannot start: " + error);
            return orv::kServerCannotStart;
        }
    }

    std::unique_ptr<orv::AgonesSdk> agones;
    if (options.agones) {
        const auto sdkPort = orv::AgonesSdk::PortFromEnvironment(error);
        if (!sdkPort) {
            log.Error("Cannot start: " + error);
            return orv::kServerUsage;
        }
        agones = std::make_unique<orv::AgonesSdk>(
            orv::AgonesSdk::Options{.port = *sdkPort, .idleShutdown = options.agonesEmptyShutdown},
            log);
    }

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
    orv::ServerMetrics metrics;
    orv::MetricsServer metricsServer;
    if (!options.metricsHost.empty()) {
        auto render = [&] {
            return metrics.Render(relay, options.maxPlayers, seconds(), ORVANE_VERSION);
        };
        auto complain = [&log](const std::string& line) { log.Warning(line); };
        if (!metricsServer.Start(options.metricsHost, options.metricsPort, render, complain,
                                 error)) {
            log.Error("Cannot start: " + error);
            return orv::kServerCannotStart;
        }
    }
    log.Console("orvane-server " ORVANE_VERSION " listening on UDP port " + std::to_string(port) +
                " as \"" + options.name + "\" for up to " + std::to_string(options.maxPlayers) +
                " players (receive buffer " + std::to_string(receiveBuffer / 1024) + " KiB)" +
                (access->IsPrivate() ? ", private (password)" : ""));
    if (!options.adminSocket.empty()) log.Console("Admin commands on " + options.adminSocket);
    if (!options.metricsHost.empty()) {
        log.Console("Health and metrics on http://" + options.metricsHost + ":" +
                    std::to_string(metricsServer.port()) + "/healthz and /metrics");
        if (!options.metricsHost.starts_with("127."))
            log.Warning("The metrics port answers anyone who can reach " + options.metricsHost +
                        " (plain HTTP, no login): keep it behind a firewall");
    }

    if (agones) agones->Ready();

    orv::ConsoleInput console;
    auto runConsole = [&](const std::string& line) {
        const auto reply = admin.Run(line, "console");
        if (reply.text.empty()) return;
        // Answers to the console are log lines, in the log's format.
        std::size_t from = 0;
        while (from <= reply.text.size()) {
            const auto nl = reply.text.find('\n', from);
            const std::string part = reply.text.substr(from, nl - from);
            if (reply.ok)
                log.Console(part);
            else
                log.Warning(part);
            if (nl == std::string::npos) break;
            from = nl + 1;
        }
    };

    constexpr double kStep = 0.02;
    double nextSend = kStep;
    double nextStatus = options.statsEvery;
    while (!gStopSignal) {
        // Datagrams are taken as they come, so a flood costs time, never honest packets.
        const double stepStart = seconds();
        relay.Receive(stepStart);
        double now = seconds();
        if (now >= nextSend) {
            relay.Send(now);
            metrics.AddStep(seconds() - stepStart);
            nextSend += kStep;
            if (nextSend < now) nextSend = now + kStep;  // fell behind: no burst of catch-up sends
        }
        discovery.Poll(now, {options.name, static_cast<int>(relay.players().size()),
                             options.maxPlayers, port});
        if (gStatusWanted || (options.statsEvery > 0 && now >= nextStatus)) {
            gStatusWanted = 0;
            log.Console(orv::StatusLine(relay));
            if (options.statsEvery > 0)
                while (nextStatus <= now) nextStatus += options.statsEvery;
        }
        if (agones) agones->Update(relay.players().size(), now);
        if (options.console)
            for (const std::string& line : console.Poll()) runConsole(line);
        adminSocket.Poll(
            [&](const std::string& line) { return admin.Run(line, "admin socket").text; });
        metricsServer.Poll();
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
    log.Console(orv::StatusLine(relay));
    agones.reset();  // Shutdown goes out before the process does
    log.Console("orvane-server stopped");
    return orv::kServerStopped;
}
