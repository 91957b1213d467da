// libFuzzer entry: received bytes in, log entry and readout out.
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzReceivedBytes(data, size);
}
