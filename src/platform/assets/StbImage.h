#pragma once

// stb_image with its own warnings silenced: the includer defines the STB_IMAGE_* / STBI_* options it wants
// (the implementation, the formats, the allocator) before including this header.
//
//     #define STB_IMAGE_STATIC
//     #define STB_IMAGE_IMPLEMENTATION
//     #define STBI_ONLY_PNG
//     #include "platform/assets/StbImage.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
