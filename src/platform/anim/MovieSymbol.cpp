#include "platform/anim/MovieSymbol.h"

#include <algorithm>

namespace kite {

int MovieSymbol::Layer::keyframeAt(int frame) const {
    // The last keyframe starting at or before `frame`; it covers the frame unless a gap follows it.
    auto it = std::upper_bound(keyframes.begin(), keyframes.end(), frame,
                               [](int f, const Keyframe& kf) { return f < kf.frame; });
    if (it == keyframes.begin()) return -1;
    --it;
    return frame <= it->end() ? static_cast<int>(it - keyframes.begin()) : -1;
}

} // namespace kite
