#pragma once
// A child process for integration tests: started with its stdout and stderr merged into a
// pipe that the test reads, waited for with a deadline, killed if the test ends first.
#include <sys/types.h>

#include <string>
#include <vector>

namespace orv::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    /// Starts `args[0]` with the arguments; false when it cannot be started. With
    /// `withInput`, its standard input is a pipe that Input writes to.
    bool Start(std::vector<std::string> args, bool withInput = false);
    /// Writes to the child's standard input (started withInput); false when it cannot.
    bool Input(const std::string& text);
    /// Reads output until `needle` appears or `seconds` pass; true when it appeared.
    bool ReadFor(double seconds, const std::string& needle);
    /// Waits up to `seconds` for the exit: its code, 128 + signal, or -1 when still running.
    int Wait(double seconds);
    /// Sends a signal (SIGTERM asks for a graceful stop).
    void Signal(int sig);
    bool running() const { return pid_ > 0; }
    /// Everything read so far.
    const std::string& output() const { return text_; }

private:
    void Drain();
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string text_;
};

/// A port on 127.0.0.1 that was free a moment ago, for a socket of `socketType`
/// (SOCK_DGRAM or SOCK_STREAM); 0 when none could be found.
int FreeLoopbackPort(int socketType);
/// A UDP port on 127.0.0.1 that was free a moment ago.
int FreeUdpPort();

}  // namespace orv::test
