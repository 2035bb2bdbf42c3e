#pragma once
// Reads a relay's status line ("[Relay] Status: … name=123 …") from a server's output.
#include <cstdlib>
#include <map>
#include <string>

namespace orv::test {

/// The counters of the last status line in `output`; empty when there is none.
inline std::map<std::string, long long> StatusCounters(const std::string& output) {
    std::map<std::string, long long> out;
    const auto at = output.rfind("[Relay] Status: ");
    if (at == std::string::npos) return out;
    const std::string line = output.substr(at, output.find('\n', at) - at);
    // "name=123" pairs, separated by spaces.
    for (std::size_t eq = line.find('='); eq != std::string::npos; eq = line.find('=', eq + 1)) {
        const std::size_t start = line.rfind(' ', eq) + 1;
        out[line.substr(start, eq - start)] = std::atoll(line.c_str() + eq + 1);
    }
    return out;
}

}  // namespace orv::test
