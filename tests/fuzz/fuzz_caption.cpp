// libFuzzer entry: any text drawn as the readout draws it.
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzCaption(data, size);
}
