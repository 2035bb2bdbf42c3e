// The session soak as a program, for long runs:
//   orvane_session_soak [--minutes M] [--peers N] [--seed S] [--settle SECONDS]
// (--settle: quiet time before copies are compared). Prints a line a simulated minute and the
// figures at the end; exits 1 when a check failed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "SessionSoak.hpp"

int main(int argc, char** argv) {
    orv::test::SoakOptions o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0) {
            o.seconds = std::atof(argv[i + 1]) * 60.0;
        } else if (std::strcmp(argv[i], "--peers") == 0) {
            o.peers = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--settle") == 0) {
            o.settleSeconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            o.seed = std::strtoull(argv[i + 1], nullptr, 10);
        } else {
            std::fprintf(stderr, "orvane_session_soak: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (o.peers < 2 || o.seconds <= 0) {
        std::fprintf(stderr, "orvane_session_soak: needs at least 2 peers and some minutes\n");
        return 2;
    }
    const orv::test::SoakReport r = orv::test::RunSessionSoak(o, &std::cout);
    std::printf(
        "peers %d, simulated %.0f s, wall %.1f s\nshots %llu, calls %llu, datagrams %llu "
        "(dropped %llu)\nrelay: held state %llu, dropped held state %llu, strikes %llu, "
        "kicked %llu; clients held state %llu\n",
        o.peers, o.seconds, r.wallSeconds, static_cast<unsigned long long>(r.shots),
        static_cast<unsigned long long>(r.calls), static_cast<unsigned long long>(r.datagrams),
        static_cast<unsigned long long>(r.dropped), static_cast<unsigned long long>(r.heldState),
        static_cast<unsigned long long>(r.droppedState), static_cast<unsigned long long>(r.strikes),
        static_cast<unsigned long long>(r.kicked),
        static_cast<unsigned long long>(r.clientHeldState));
    for (const auto& p : r.problems) std::printf("PROBLEM %s\n", p.c_str());
    std::printf("%s\n", r.ok() ? "OK" : "FAILED");
    return r.ok() ? 0 : 1;
}
