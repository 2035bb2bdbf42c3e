/*
 * Reports the battle server's state changes to a local HTTP port from a worker thread. Ready,
 * Update and Shutdown queue paths under the mutex and wake the worker; Run posts them in order and
 * repeats the front one until it gets a 200, so a failing entry holds back those behind it. Health
 * pings go out only while the queue is empty, after /ready was acknowledged and before a shutdown
 * is queued. The destructor queues the shutdown, waits a limited time, then stops and joins the
 * thread.
 */
#include "AgonesSdk.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/Log.hpp"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

std::optional<int> AgonesSdk::PortFromEnvironment(std::string& error) {
    const char* text = std::getenv("AGONES_SDK_HTTP_PORT");
    if (!text || !*text) return 9358;
    int port = 0;
    const char* end = text + std::strlen(text);
    auto [p, ec] = std::from_chars(text, end, port);
    // The number must fill the whole text, so "80a" is refused, as are 0 and 65536.
    if (ec != std::errc() || p != end || port < 1 || port > 65535) {
        error = std::string("AGONES_SDK_HTTP_PORT is not a port: ") + text;
        return std::nullopt;
    }
    return port;
}

AgonesSdk::AgonesSdk(Options options, Log& log) : options_(options), log_(log) {
    // The thread starts in the body, when the mutex, the queue and the flags are all built,
    // because Run uses them at once.
    worker_ = std::thread([this] { Run(); });
}

AgonesSdk::~AgonesSdk() {
    Shutdown();
    {
        // What is queued (the Shutdown) goes out first, a few seconds at most.
        std::unique_lock lock(mutex_);
        // The wait releases the mutex so the worker can go on, and ends early once the queue is
        // drained. Setting stopping_ under the same mutex keeps the worker from missing it between
        // its check and its wait.
        wake_.wait_for(lock, std::chrono::seconds(3), [this] { return queue_.empty() && idle_; });
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void AgonesSdk::Ready() {
    std::lock_guard lock(mutex_);
    queue_.push_back("/ready");
    wake_.notify_all();
}

void AgonesSdk::Shutdown() {
    std::lock_guard lock(mutex_);
    // Update and the destructor both call this, so the flag keeps /shutdown from being queued
    // twice.
    if (shutdownQueued_) return;
    shutdownQueued_ = true;
    queue_.push_back("/shutdown");
    wake_.notify_all();
}

// allocated_ and emptySince_ are used only here and without the mutex, so calls must come from one
// thread. Empty time counts only after a first player was seen, and a negative emptySince_ means
// not empty, so now must not be negative. With the default 30 s, a battle empty from now = 100
// shuts down at the first call with now at 130 or later.
void AgonesSdk::Update(std::size_t players, double now) {
    if (players > 0) {
        emptySince_ = -1;
        if (!allocated_) {
            allocated_ = true;
            std::lock_guard lock(mutex_);
            queue_.push_back("/allocate");
            wake_.notify_all();
        }
        return;
    }
    if (!allocated_) return;
    if (emptySince_ < 0) emptySince_ = now;
    if (now - emptySince_ >= options_.idleShutdown) {
        log_.Console("[Agones] the battle has been empty for " +
                     std::to_string(static_cast<int>(options_.idleShutdown)) + " s: shutting down");
        Shutdown();
    }
}

void AgonesSdk::Run() {
    auto nextHealth = Clock::now();
    bool warned = false;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!queue_.empty()) {
            // The pointer stays good while the lock is released: the queue holds string literals,
            // other threads only append, and only this one pops.
            const char* path = queue_.front();
            idle_ = false;
            lock.unlock();
            const int status = Post(path);
            lock.lock();
            idle_ = true;
            if (status == 200) {
                queue_.pop_front();
                if (std::strcmp(path, "/ready") == 0) ready_ = true;
                log_.Console(std::string("[Agones] ") + (path + 1) + " acknowledged");
                warned = false;
            } else {
                // The sidecar may start after us: try again shortly, saying so once.
                if (!warned)
                    log_.Warning(std::string("[Agones] ") + (path + 1) + " not acknowledged (" +
                                 (status < 0 ? std::string("no SDK server on port ") +
                                                   std::to_string(options_.port)
                                             : "status " + std::to_string(status)) +
                                 "); retrying");
                warned = true;
                // New entries do not cut this pause short, only stopping_ does, so the gap between
                // tries stays at 500 ms.
                wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stopping_; });
            }
            wake_.notify_all();
            continue;
        }
        if (ready_ && !shutdownQueued_ && Clock::now() >= nextHealth) {
            lock.unlock();
            (void)Post("/health");
            lock.lock();
            // Counted from the end of the ping, so a slow reply delays the next ping instead of
            // making it due at once.
            nextHealth = Clock::now() +
                         std::chrono::milliseconds(static_cast<long>(options_.healthEvery * 1000));
            continue;
        }
        // With no ping to send, the thread sleeps until notified. A spurious wake-up does no harm,
        // as the loop tests everything again.
        if (ready_ && !shutdownQueued_)
            wake_.wait_until(lock, nextHealth);
        else
            wake_.wait(lock);
    }
}

int AgonesSdk::Post(const char* path) const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Two seconds at most for a blocking send or receive, so a silent peer cannot hold the worker
    // for good.
    timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(options_.port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int status = -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request = std::string("POST ") + path +
                                    " HTTP/1.1\r\nHost: localhost\r\nContent-Type: "
                                    "application/json\r\nContent-Length: 2\r\nConnection: "
                                    "close\r\n\r\n{}";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            // Only the status line matters; the rest is read and dropped.
            std::string reply;
            char buf[512];
            ssize_t n;
            while (reply.find("\r\n") == std::string::npos && reply.size() < 4096 &&
                   (n = recv(fd, buf, sizeof buf, 0)) > 0)
                reply.append(buf, static_cast<size_t>(n));
            // In "HTTP/1.1 200 OK" the code sits at offsets 9 to 11, hence the 12 bytes needed.
            // The parse must use all three characters, or the status stays -1 and the caller
            // treats the post as failed.
            if (reply.starts_with("HTTP/1.") && reply.size() >= 12) {
                int code = 0;
                auto [p, ec] = std::from_chars(reply.data() + 9, reply.data() + 12, code);
                if (ec == std::errc() && p == reply.data() + 12) status = code;
            }
        }
    }
    close(fd);
    return status;
}

}  // namespace orv
