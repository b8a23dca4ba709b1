#include "platform/assets/PngDecoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace kite {

namespace {

// libpng reports a fault by calling the error function, which must not return: it leaves by longjmp to
// the setjmp in readPng. No object with a destructor may live in a frame it jumps over, so everything
// between the setjmp and the jump is plain C: the state below, filled in by the callbacks.
struct ReadState {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    int width, height;
    std::uint8_t* out;
    char error[160];
};

void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof state->error, "%s", message ? message : "unknown fault");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep to, png_size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (count > state->size - state->at) png_error(png, "the file ends inside a chunk");
    std::memcpy(to, state->data + state->at, count);
    state->at += count;
}

// After the header: sets the conversions to 8-bit RGBA and reads every row (of every interlace pass)
// into its place in the output.
void readRows(png_structp png, png_infop info, ReadState* state) {
    png_uint_32 width = 0, height = 0;
    int depth = 0, color = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &color, nullptr, nullptr, nullptr);
    if (width != png_uint_32(state->width) || height != png_uint_32(state->height))
        png_error(png, "the header gives another size");
    if (depth == 16) png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER); // no effect where the file has alpha
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t stride = std::size_t(state->width) * 4;
    if (png_get_rowbytes(png, info) != stride) png_error(png, "the rows do not convert to RGBA");
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < state->height; ++y)
            png_read_row(png, state->out + std::size_t(y) * stride, nullptr);
}

bool readPng(ReadState* state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, onError, onWarning);
    if (!png) {
        std::snprintf(state->error, sizeof state->error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        std::snprintf(state->error, sizeof state->error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, state, readBytes);
    // The caller has checked the size against its limits; libpng refuses anything larger on its own.
    png_set_user_limits(png, png_uint_32(state->width), png_uint_32(state->height));
    // Only the chunks that make the pixels are read (IHDR, PLTE, tRNS, IDAT): text, colour profiles and
    // the like are skipped unparsed, compressed ones included.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    readRows(png, info, state);
    // What follows the last row (text chunks, IEND) is not read: nothing of it is shown.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

bool PngDecoder::decodeInto(const std::vector<std::uint8_t>& bytes, int width, int height, std::uint8_t* out,
                            std::string* error) {
    if (width < 1 || height < 1 || !out) {
        if (error) *error = "no pixels to decode into";
        return false;
    }
    ReadState state{bytes.data(), bytes.size(), 0, width, height, out, {}};
    if (readPng(&state)) return true;
    if (error) *error = state.error;
    return false;
}

} // namespace kite
