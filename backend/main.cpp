// orvane-backend: the reference backend as a standalone server.
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <memory>

#include "backend/BackendOptions.hpp"
#include "backend/BackendServer.hpp"
#include "core/Log.hpp"

int main(int argc, char** argv) {
    const orv::BackendOptions options =
        orv::ParseBackendOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
        case orv::BackendOptions::Action::Help:
            std::fputs(orv::BackendUsage().c_str(), stdout);
            return 0;
        case orv::BackendOptions::Action::Version:
            std::puts("orvane-backend " ORVANE_VERSION);
            return 0;
        case orv::BackendOptions::Action::Error:
            std::fprintf(stderr, "orvane-backend: %s\n%s", options.message.c_str(),
                         orv::BackendUsage().c_str());
            return 2;
        case orv::BackendOptions::Action::Run:
            break;
    }

    // Block the stop signals in every thread (the request threads inherit the mask), and
    // take them here with sigwait: shutdown then runs as ordinary code, not in a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    orv::Log log;
    log.AddSink(std::make_shared<orv::StderrLogSink>("orvane-backend", true));
    orv::BackendServer server(options.config, log);
    if (!server.Start()) return 1;

    int received = 0;
    sigwait(&stopSignals, &received);
    log.Console(std::string("received ") + (received == SIGINT ? "SIGINT" : "SIGTERM") +
                ", shutting down");
    server.Stop();
    return 0;
}
