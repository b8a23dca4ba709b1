#pragma once

#include <cstdint>

namespace kite {

/// A filter drawn with an object. An object carries at most one.
class Filter {
public:
    virtual ~Filter() = default;
};

/// A soft coloured halo around the object's shape: a blurred, tinted copy drawn behind it.
/// `alpha` may exceed 1 (strength: the halo's opacity is multiplied and clamped), `blur` is in stage
/// units, `resolution` scales the offscreen buffer the halo is computed in.
class GlowFilter : public Filter {
public:
    GlowFilter(std::uint32_t color = 0xffff00, double alpha = 1, double blur = 1, double resolution = 0.5)
        : color(color), alpha(alpha), blur(blur), resolution(resolution) {}
    std::uint32_t color;
    double alpha, blur, resolution;
};

} // namespace kite
