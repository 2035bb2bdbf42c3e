#pragma once
// A local Unix socket (mode 0600) that takes admin commands, one a line, and answers each;
// polled from the server's loop, never blocking it. A few connections at once, each line
// bounded; a client that half-closes gets its answers and then the close.
#include <functional>
#include <string>
#include <vector>

namespace orv {

class AdminSocket {
public:
    /// Answers one command line.
    using Handler = std::function<std::string(const std::string& line)>;

    AdminSocket() = default;
    AdminSocket(const AdminSocket&) = delete;
    AdminSocket& operator=(const AdminSocket&) = delete;
    ~AdminSocket();

    /// Listens at `path`; a stale socket left there by a server that is gone is replaced, a
    /// live one or any other file is not. False with `error` set.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    /// Accepts, reads and answers whatever is ready, without waiting.
    void Poll(const Handler& handler);

private:
    struct Client {
        int fd = -1;
        std::string in;
        std::string out;
        bool readDone = false;
    };
    int fd_ = -1;
    std::string path_;
    std::vector<Client> clients_;
};

/// Client mode: sends `command` to the server listening at `path` and returns its answer;
/// false with `error` when nobody answers.
bool SendAdminCommand(const std::string& path, const std::string& command, std::string& reply,
                      std::string& error);

}  // namespace orv
