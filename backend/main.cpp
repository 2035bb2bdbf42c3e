// orvane-backend: the reference backend as a standalone server.
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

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
            std::fprintf(stderr, "orvane-backend: %s (see --help)\n", options.message.c_str());
            return 2;
        case orv::BackendOptions::Action::Run:
            break;
    }

    // Block the stop signals in every thread (the worker threads inherit the mask), and
    // take them on a thread of their own with sigwait: shutdown then runs as ordinary code,
    // not in a handler, and a signal during start-up (a database that does not answer) ends
    // the process at once instead of waiting for the start to finish.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    orv::Log log;
    log.AddSink(std::make_shared<orv::StderrLogSink>("orvane-backend", true));

    std::mutex mutex;
    std::condition_variable signalled;
    bool serving = false;
    int received = 0;
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::unique_lock lock(mutex);
        received = signal;
        if (!serving) {
            // Nothing acknowledged yet; the database is left as a crash would leave it.
            log.Console(std::string("received ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
                        " during start-up, exiting");
            std::fflush(stderr);
            _exit(0);
        }
        signalled.notify_all();
    });

    orv::BackendServer server(options.config, log);
    {
        const bool started = server.Start();
        std::unique_lock lock(mutex);
        if (!started) {
            lock.unlock();
            waiter.detach();
            return 1;
        }
        serving = true;
        signalled.wait(lock, [&] { return received != 0; });
    }
    waiter.join();
    log.Console(std::string("received ") + (received == SIGINT ? "SIGINT" : "SIGTERM") +
                ", shutting down");
    server.Stop();
    return 0;
}
