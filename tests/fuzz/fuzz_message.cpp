// libFuzzer entry for FuzzTargets' Message.
#include "FuzzTargets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return orv::fuzz::Message(data, size);
}
