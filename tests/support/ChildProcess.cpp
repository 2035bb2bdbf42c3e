/*
 * Runs a program as a child process and collects its output, and finds free loopback ports for
 * tests. Start connects the pipes; ReadFor and Wait then poll, and both move output into text_
 * through Drain. A pid_ above zero means a child that has not been reaped, which Wait, Signal and
 * the destructor rely on.
 */
#include "ChildProcess.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace orv::test {

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Reaps the killed child, so no zombie is left behind.
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (in_ >= 0) close(in_);
}

bool ChildProcess::Start(std::vector<std::string> args, bool withInput) {
    int fds[2];
    int input[2] = {-1, -1};
    if (args.empty() || pipe(fds) != 0) return false;
    if (withInput && pipe(input) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        if (withInput) {
            dup2(input[0], 0);
            close(input[0]);
            close(input[1]);
        }
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached when execv fails. Start has already returned true by then, so a bad path shows
        // up as exit code 127 from Wait.
        _exit(127);
    }
    close(fds[1]);
    if (withInput) {
        close(input[0]);
        in_ = input[1];
    }
    out_ = fds[0];
    // Without this, Drain would block as soon as the pipe was empty, and the deadlines could not
    // be kept.
    fcntl(out_, F_SETFL, O_NONBLOCK);
    return true;
}

bool ChildProcess::Input(const std::string& text) {
    if (in_ < 0) return false;
    return write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void ChildProcess::Drain() {
    char buf[4096];
    ssize_t n;
    while (out_ >= 0 && (n = read(out_, buf, sizeof buf)) > 0)
        text_.append(buf, static_cast<std::size_t>(n));
}

bool ChildProcess::ReadFor(double seconds, const std::string& needle) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        Drain();
        if (text_.find(needle) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last look catches output that came during the final sleep, and gives a call with zero
    // seconds one check.
    Drain();
    return text_.find(needle) != std::string::npos;
}

int ChildProcess::Wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
        // Emptying the pipe while waiting keeps a talkative child from blocking on a full pipe and
        // so not exiting.
        Drain();
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            Drain();
            // A child killed by SIGKILL, signal 9, gives 137. Since pid_ is now cleared, a further
            // Wait returns -1.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

void ChildProcess::Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

int FreeUdpPort() {
    return FreeLoopbackPort(SOCK_DGRAM);
}

int FreeLoopbackPort(int socketType) {
    const int fd = socket(AF_INET, socketType, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reports. Closing the socket
    // frees it again, so another process could take it before the caller does.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

}  // namespace orv::test
