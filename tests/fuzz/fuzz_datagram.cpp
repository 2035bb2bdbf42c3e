// libFuzzer entry for FuzzTargets' Datagram.
#include "FuzzTargets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orv::fuzz::Datagram(data, size);
}
