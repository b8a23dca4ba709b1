#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pkgcheck {

/// A decoded picture's size.
struct Picture {
    int width = 0;
    int height = 0;
};

/// A decoded MP3: its format, length and levels (dBFS of the loudest channel's samples).
struct Audio {
    long rate = 0;
    int channels = 0;
    double seconds = 0;
    double rmsDb = -200;
    double peakDb = -200;
    /// The file carries the LAME header that gives the encoder's delay, so decoders can drop the padding.
    bool gapless = false;
    /// Samples at full scale (a clipped signal), over all channels.
    long clipped = 0;
    /// The first channel's samples, from -1 to 1.
    std::vector<float> samples;
};

/// The picture (JPEG or PNG) decoded with stb_image, or nothing (and `error` set) when it does not decode.
std::optional<Picture> decodePicture(const std::filesystem::path& file, std::string* error);

/// The MP3 decoded whole with libmpg123 (gapless), or nothing (and `error` set) when it does not decode.
std::optional<Audio> decodeMp3(const std::filesystem::path& file, std::string* error);

} // namespace pkgcheck
