// libFuzzer entry for FuzzTargets' Relay.
#include "FuzzTargets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orv::fuzz::Relay(data, size);
}
