#pragma once

#include <string>

namespace kite {

/// A named frame of a movie: where a sequence starts.
struct FrameLabel {
    std::string name;
    int frame; ///< from 1
};

} // namespace kite
