// libFuzzer target: the picture header check and decoder (see PictureCheck.h).

#include "PictureCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!kite::fuzz::checkPicture(std::span(data, size))) std::abort();
    return 0;
}
