/*
 * Carries command lines and their answers over a Unix stream socket, for both the server and the
 * client end. Open claims the path, then the server loop calls Poll repeatedly; each call accepts,
 * reads, runs complete lines through the handler and sends what the client will take. Unfinished
 * input and unsent answers stay in the client's two strings until the next call. SendAdminCommand
 * sends one line and reads until the server closes.
 */
#include "AdminSocket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv {

namespace {
constexpr std::size_t kMaxClients = 8;
constexpr std::size_t kMaxLineBytes = 1024;
// Once this much waits unsent for a client, its further complete lines are dropped without being
// run. The test comes before the handler, so one answer may go past the limit.
constexpr std::size_t kMaxPendingOut = 256 * 1024;

bool FillAddress(const std::string& path, sockaddr_un& a, std::string& error) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    // One byte must stay free for the ending zero that the memset has already put there, hence >=
    // here and the "- 1" in the message.
    if (path.empty() || path.size() >= sizeof a.sun_path) {
        error = "the admin socket path must be 1 to " + std::to_string(sizeof a.sun_path - 1) +
                " characters";
        return false;
    }
    std::memcpy(a.sun_path, path.data(), path.size());
    return true;
}
}  // namespace

AdminSocket::~AdminSocket() {
    for (Client& c : clients_) close(c.fd);
    if (fd_ >= 0) {
        close(fd_);
        unlink(path_.c_str());
    }
}

bool AdminSocket::Open(const std::string& path, std::string& error) {
    sockaddr_un a;
    if (!FillAddress(path, a, error)) return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        // lstat does not follow links, so a symbolic link is refused like an ordinary file and not
        // unlinked.
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is not a socket";
            return false;
        }
        // A socket nobody answers on is what a server that died left behind.
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool live =
            probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (probe >= 0) close(probe);
        if (live) {
            error = "another server answers on " + path;
            return false;
        }
        unlink(path.c_str());
    }
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        error = std::string("cannot make a Unix socket: ") + std::strerror(errno);
        return false;
    }
    // Only the server's own user may connect: the socket is made 0600 from the start.
    const mode_t old = umask(0177);
    const int bound = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The mask belongs to the whole process, so it is put back at once, whether or not bind
    // succeeded.
    umask(old);
    if (bound != 0 || listen(fd_, 4) != 0) {
        // The message is built before close, which could change errno.
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        close(fd_);
        fd_ = -1;
        return false;
    }
    chmod(path.c_str(), 0600);
    path_ = path;
    return true;
}

void AdminSocket::Poll(const Handler& handler) {
    if (fd_ < 0) return;
    for (;;) {
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) break;
        // With eight clients held, a further connection is accepted and closed at once, so it does
        // not sit in the backlog.
        if (clients_.size() >= kMaxClients) {
            close(c);
            continue;
        }
        clients_.push_back({c, {}, {}, false});
    }
    for (Client& c : clients_) {
        char buffer[1024];
        while (!c.readDone) {
            const ssize_t n = read(c.fd, buffer, sizeof buffer);
            if (n > 0) {
                c.in.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                // End of stream or a lasting error stops the reading, but the client is kept while
                // answers still wait to be sent.
                c.readDone = true;
            } else {
                break;
            }
            // Without this bound, input that never has a line end would grow the buffer without
            // limit. The message spells the number out, so it has to change together with
            // kMaxLineBytes.
            if (c.in.size() > kMaxLineBytes && c.in.find('\n') == std::string::npos) {
                c.out += "error: a command longer than 1024 bytes\n";
                c.in.clear();
                c.readDone = true;
            }
        }
        for (auto nl = c.in.find('\n'); nl != std::string::npos; nl = c.in.find('\n')) {
            const std::string line = c.in.substr(0, nl);
            c.in.erase(0, nl + 1);
            if (c.out.size() < kMaxPendingOut) c.out += handler(line) + "\n";
        }
        if (c.readDone && !c.in.empty()) {
            // The last line may come without its line end.
            if (c.in.size() <= kMaxLineBytes) c.out += handler(c.in) + "\n";
            c.in.clear();
        }
        while (!c.out.empty()) {
            const ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                // A full socket buffer only means waiting for the next Poll; any other failure
                // drops the unsent answers and leaves the client to be removed below.
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                c.out.clear();
                c.readDone = true;
                break;
            }
            c.out.erase(0, static_cast<std::size_t>(n));
        }
    }
    // Clients are erased after the loop, because erasing inside it would invalidate the iteration.
    std::erase_if(clients_, [](Client& c) {
        if (!c.readDone || !c.out.empty()) return false;
        close(c.fd);
        return true;
    });
}

bool SendAdminCommand(const std::string& path, const std::string& command, std::string& reply,
                      std::string& error) {
    sockaddr_un a;
    if (!FillAddress(path, a, error)) return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = "no server answers on " + path + ": " + std::strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    const std::string line = command + "\n";
    bool ok = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
    // Closing the sending half shows the server the end of input, so it answers and closes, and
    // that close ends the read loop below.
    shutdown(fd, SHUT_WR);
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 5 s limit holds for each wait, not for the whole answer, and starts afresh after
        // each piece received.
        if (poll(&p, 1, 5000) <= 0) {
            error = "the server at " + path + " did not answer within 5 s";
            ok = false;
            break;
        }
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (!ok && error.empty()) error = "cannot send to " + path;
    return ok;
}

}  // namespace orv
