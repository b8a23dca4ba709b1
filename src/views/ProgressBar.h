#pragma once

#include "platform/display/Container.h"
#include "platform/display/Quad.h"

#include <memory>

namespace velmi {

/// The thin start-up progress bar of the native overlay: an opaque dark track with a bar filled by a
/// vertical gradient from 0xEEEEEE to 0x00FF00, BAR_INSET inside the track's edges and anchored at its
/// left; `ratio` is the bar's horizontal scale, always within 0..1. The track is opaque and frames the
/// bar even when it is full, so that the bar stands out whatever the splash picture has behind it (the
/// green bar on a half-transparent black strip over green grass was hard to see).
///
///     auto bar = ProgressBar::create(1920, 10);
///     bar->setRatio(0.5);
class ProgressBar : public kite::Container {
public:
    /// The track under the bar.
    static constexpr std::uint32_t TRACK_COLOR = 0x1A1A1A;
    /// The track's margin around the bar, in stage units.
    static constexpr double BAR_INSET = 2;
    static std::shared_ptr<ProgressBar> create(double width, double height);
    ProgressBar(double width, double height);

    double ratio() const;
    void setRatio(double value);

private:
    std::shared_ptr<kite::Quad> _background, _bar;
};

} // namespace velmi
