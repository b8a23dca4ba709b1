// libFuzzer target: the input-script parser (see ScriptCheck.h).

#include "ScriptCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kite::fuzz::checkScript(std::span(data, size))) std::abort();
    return 0;
}
