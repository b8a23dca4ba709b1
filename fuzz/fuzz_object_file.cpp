// libFuzzer target: AppFile::load of an object file (see ObjectFileCheck.h).

#include "ObjectFileCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!velmi::fuzz::checkObjectFile(std::span(data, size))) std::abort();
    return 0;
}
