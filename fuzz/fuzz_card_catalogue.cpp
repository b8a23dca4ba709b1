// libFuzzer target: the card catalogue (see CardCatalogueCheck.h).

#include "CardCatalogueCheck.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!velmi::fuzz::checkCardCatalogue(std::span(data, size))) std::abort();
    return 0;
}
