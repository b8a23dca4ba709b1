/*
 * Draws a fixed track and shows progress by stretching the bar over it horizontally, so the bar's
 * scale is the only record of the ratio.
 */
#include "views/ProgressBar.h"

#include <algorithm>
#include <cmath>

namespace velmi {

std::shared_ptr<ProgressBar> ProgressBar::create(double width, double height) {
    auto bar = std::make_shared<ProgressBar>(width, height);
    bar->addChild(bar->_background);
    bar->addChild(bar->_bar);
    return bar;
}

ProgressBar::ProgressBar(double width, double height)
    : _background(std::make_shared<kite::Quad>(width, height, TRACK_COLOR)),
      _bar(std::make_shared<kite::Quad>(std::max(0.0, width - 2 * BAR_INSET), std::max(0.0, height - 2 * BAR_INSET),
                                        0xEEEEEE, 0x00FF00)) {
    _bar->setX(BAR_INSET);
    _bar->setY(BAR_INSET);
    _bar->setScaleX(0);
    setTouchable(false);
}

double ProgressBar::ratio() const {
    return _bar->scaleX();
}

void ProgressBar::setRatio(double value) {
    // std::clamp returns NaN unchanged, since comparing with it is false, so it is caught first
    // and shown as empty.
    _bar->setScaleX(std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0));
}

} // namespace velmi
