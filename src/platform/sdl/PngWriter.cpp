#include "platform/sdl/PngWriter.h"

#include "platform/sdl/SdlHandles.h"

#include <SDL_image.h>

#include <chrono>
#include <thread>

namespace kite {

namespace {

/// Encodes `rgb` into `out` and closes it; the error, or the empty text.
std::string writePng(SDL_RWops* out, std::vector<unsigned char>& rgb, int width, int height) {
    SdlSurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), width, height, 24, width * 3, SDL_PIXELFORMAT_RGB24));
    if (!surface) {
        SDL_RWclose(out);
        return SDL_GetError();
    }
    // IMG_SavePNG_RW closes `out` (freedst 1), whatever happens.
    if (IMG_SavePNG_RW(surface.get(), out, 1) != 0) return IMG_GetError();
    return {};
}

} // namespace

PngWriter::~PngWriter() {
    for (Job& j : _jobs)
        j.result.wait();
}

bool PngWriter::start(const std::string& file, std::vector<unsigned char> rgb, int width, int height,
                      Written written, std::string& error) {
    SDL_RWops* out = SDL_RWFromFile(file.c_str(), "wb");
    if (!out) {
        error = SDL_GetError();
        return false;
    }
    auto encode = [out, rgb = std::move(rgb), width, height, starter = std::this_thread::get_id()]() mutable {
        std::string error = writePng(out, rgb, width, height);
        // SDL keeps an error text for each thread that sets one (a full disk: "Error writing to
        // datastream") and frees it only for its own threads: a thread of ours frees it before it ends.
        if (std::this_thread::get_id() != starter) SDL_TLSCleanup();
        return error;
    };
    // On a thread of its own; where there are none (a browser page), at the next poll.
    _jobs.push_back(
        {std::async(std::launch::async | std::launch::deferred, std::move(encode)), std::move(written)});
    return true;
}

void PngWriter::poll() {
    for (std::size_t i = 0; i < _jobs.size();) {
        if (_jobs[i].result.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) {
            ++i;
            continue;
        }
        Job job = std::move(_jobs[i]);
        _jobs.erase(_jobs.begin() + static_cast<std::ptrdiff_t>(i));
        std::string error = job.result.get();
        if (job.written) job.written(error);
    }
}

void PngWriter::finish() {
    for (Job& j : _jobs)
        j.result.wait();
    poll();
}

} // namespace kite
