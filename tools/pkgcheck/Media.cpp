/*
 * Turns picture and MP3 files into the few numbers the checks compare. Both decoders write
 * `*error` only when they return nothing, so the pointer must not be null. The stb_image define
 * below puts that library's function bodies into this source, so no other source linked with it
 * may do the same.
 */
#include "Media.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <mpg123.h>

#include <cmath>
#include <memory>
#include <vector>

namespace pkgcheck {

std::optional<Picture> decodePicture(const std::filesystem::path& file, std::string* error) {
    int w = 0, h = 0, channels = 0;
    // stb_image recognises the format by content, not by file name. Width and height stay the
    // file's own although four channels are requested; the pixels are freed on return.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load(file.c_str(), &w, &h, &channels, 4),
                                                     stbi_image_free);
    if (!pixels) {
        *error = std::string("does not decode: ") + stbi_failure_reason();
        return std::nullopt;
    }
    return Picture{w, h};
}

namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

double toDb(double level) {
    // Amplitude 0.5 gives about -6 dB; silence gets a floor of -200 instead of minus infinity.
    return level > 0 ? 20 * std::log10(level) : -200;
}

} // namespace

std::optional<Audio> decodeMp3(const std::filesystem::path& file, std::string* error) {
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> mh(mpg123_new(nullptr, &err));
    if (!mh) {
        *error = "libmpg123 cannot start";
        return std::nullopt;
    }
    // Gapless decoding drops the encoder's padding, so the length and the edges measured later are
    // those of the sound itself.
    mpg123_param(mh.get(), MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // 16-bit output at whatever rate and channel count the file has.
    mpg123_format_none(mh.get());
    // Listing the rates lets each file keep its own, so a wrong rate shows up instead of being
    // resampled. The fixed 16-bit encoding is what makes the cast to short below valid.
    for (long r : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh.get(), r, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh.get(), file.c_str()) != MPG123_OK || mpg123_scan(mh.get()) != MPG123_OK) {
        *error = std::string("does not open as MP3: ") + mpg123_strerror(mh.get());
        return std::nullopt;
    }
    Audio audio;
    int encoding = 0;
    if (mpg123_getformat(mh.get(), &audio.rate, &audio.channels, &encoding) != MPG123_OK) {
        *error = "has no MP3 frames";
        return std::nullopt;
    }
    long delay = -1;
    double unused = 0;
    // Success alone is not enough: a negative delay also counts as no header.
    audio.gapless = mpg123_getstate(mh.get(), MPG123_ENC_DELAY, &delay, &unused) == MPG123_OK && delay >= 0;

    std::vector<unsigned char> buffer(65536);
    double sumSquares = 0, peak = 0;
    long long samples = 0;
    for (;;) {
        size_t done = 0;
        int rc = mpg123_read(mh.get(), buffer.data(), buffer.size(), &done);
        const auto* pcm = reinterpret_cast<const short*>(buffer.data());
        // The samples are taken before rc is examined, because the last data can arrive together
        // with MPG123_DONE.
        for (size_t i = 0; i < done / 2; ++i) {
            double v = pcm[i] / 32768.0;
            sumSquares += v * v;
            peak = std::max(peak, std::abs(v));
            if (pcm[i] >= 32767 || pcm[i] <= -32767) ++audio.clipped;
            // Channels are interleaved and `samples` counts the values of earlier buffers, so in
            // stereo the even positions are the first channel.
            if ((samples + long(i)) % std::max(audio.channels, 1) == 0) audio.samples.push_back(float(v));
        }
        samples += long(done / 2);
        if (rc == MPG123_DONE) break;
        if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
            *error = std::string("fails to decode: ") + mpg123_strerror(mh.get());
            return std::nullopt;
        }
    }
    // 88200 stereo values make 44100 frames, which is one second at 44100 Hz.
    long long frames = audio.channels ? samples / audio.channels : 0;
    audio.seconds = audio.rate ? double(frames) / double(audio.rate) : 0;
    audio.rmsDb = samples ? toDb(std::sqrt(sumSquares / double(samples))) : -200;
    audio.peakDb = toDb(peak);
    return audio;
}

} // namespace pkgcheck
