// libFuzzer target: animation package descriptions (see AnimationCheck.h).

#include "AnimationCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kite::fuzz::checkAnimation(std::span(data, size))) std::abort();
    return 0;
}
