// libFuzzer target: the AMF0 decoder and remoting packets (see AmfChecks.h).

#include "AmfChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kite::amf::fuzz::checkAmf0(std::span(data, size))) std::abort();
    return 0;
}
