#include "ConsoleInput.hpp"

#include <poll.h>
#include <unistd.h>

namespace orv {

namespace {
constexpr std::size_t kMaxLineBytes = 1024;
}

std::vector<std::string> ConsoleInput::Poll() {
    std::vector<std::string> lines;
    // A server sent to the background of a terminal would be stopped by a read: wait until it
    // is in the foreground again.
    if (!done_ && isatty(fd_) && tcgetpgrp(fd_) != getpgrp()) return lines;
    while (!done_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        if (!(p.revents & (POLLIN | POLLHUP))) {
            done_ = true;  // closed or invalid: nothing more will come
            break;
        }
        char buffer[512];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            done_ = true;
            break;
        }
        partial_.append(buffer, static_cast<std::size_t>(n));
        for (auto nl = partial_.find('\n'); nl != std::string::npos; nl = partial_.find('\n')) {
            lines.push_back(partial_.substr(0, nl));
            partial_.erase(0, nl + 1);
        }
        // A line without end past the limit is dropped, not kept growing.
        if (partial_.size() > kMaxLineBytes) partial_.clear();
    }
    return lines;
}

}  // namespace orv
