#pragma once
// Admin commands typed on the server's standard input, one a line, read without blocking
// the server's loop. Stops reading at the end of input (a server started with no terminal).
#include <string>
#include <vector>

namespace orv {

class ConsoleInput {
public:
    /// Reads from `fd` (standard input unless a test says otherwise).
    explicit ConsoleInput(int fd = 0) : fd_(fd) {}
    /// The complete lines that arrived since the last call.
    std::vector<std::string> Poll();

private:
    int fd_;
    bool done_ = false;
    std::string partial_;
};

}  // namespace orv
