#pragma once

#include "platform/anim/FrameLabel.h"

#include <memory>
#include <string>
#include <vector>

namespace kite {

struct ImageSymbol;
struct TextSymbol;

/// A movie of an animation package (docs/animation-format.md, "type": "movie"): layers of keyframes,
/// frame labels and playing speed. Read by AnimDescription, linked by AnimConverter and then shared,
/// read-only, by every MovieClip made from it.
///
///     auto clip = std::make_shared<MovieClip>(bundle, bundle->movies.at("Menu"));
struct MovieSymbol {
    /// Frames `frame` to end() of one layer, showing the symbol `ref` (or nothing when `ref` is empty).
    struct Keyframe {
        int frame = 1; ///< first frame, from 1
        int duration = 1;
        std::string ref;
        std::string name; ///< instance name: the keyframe's own or the layer's
        double x = 0, y = 0, scaleX = 1, scaleY = 1;
        double rotation = 0; ///< degrees, clockwise
        double alpha = 1;
        bool visible = true;
        bool tweened = false; ///< transform and alpha move linearly to the next keyframe's
        std::string label;    ///< "" when the keyframe carries none

        // What `ref` names, set by the converter when it links the bundle (at most one is set).
        std::shared_ptr<const MovieSymbol> movie;
        std::shared_ptr<const ImageSymbol> image;
        std::shared_ptr<const TextSymbol> text;

        int end() const { return frame + duration - 1; } ///< last frame covered
    };

    struct Layer {
        std::string name;
        std::vector<Keyframe> keyframes; ///< ascending, not overlapping, possibly with gaps

        /// Index of the keyframe covering `frame`, or -1 when none does.
        int keyframeAt(int frame) const;
    };

    std::string name;
    double fps = 24;
    bool loop = true;
    bool autoplay = true;
    int frames = 1;                 ///< total frames, at least 1
    std::vector<Layer> layers;      ///< back to front
    std::vector<FrameLabel> labels; ///< ascending by frame
};

} // namespace kite
