// libFuzzer target: texture-atlas descriptions (see AssetChecks.h).

#include "AssetChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kite::fuzz::checkAtlas(std::span(data, size))) std::abort();
    return 0;
}
