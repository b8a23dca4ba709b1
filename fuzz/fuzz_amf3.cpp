// libFuzzer target: the AMF3 decoder (see AmfChecks.h).

#include "AmfChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kite::amf::fuzz::checkAmf3(std::span(data, size))) std::abort();
    return 0;
}
