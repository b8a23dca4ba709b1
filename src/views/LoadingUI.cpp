/*
 * Shows load progress on two items that bind() looks up; if either is missing, the calls skip it.
 */
#include "views/LoadingUI.h"

#include <algorithm>
#include <cmath>

namespace velmi {

void LoadingUI::bind() {
    _mcPercent = getClip("mcPercent");
    _txtPercent = std::dynamic_pointer_cast<kite::TextField>(getItem("txtPercent"));
}

void LoadingUI::startup() {
    if (rootMc()) rootMc()->playAll();
    if (_mcPercent) _mcPercent->gotoAndStop(1);
    if (_txtPercent) _txtPercent->setText("0%");
}

double LoadingUI::ratio() const {
    if (!_mcPercent || _mcPercent->totalFrames() <= 0) return 0;
    return std::clamp(double(_mcPercent->currentFrame()) / _mcPercent->totalFrames(), 0.0, 1.0);
}

void LoadingUI::setRatio(double value) {
    // std::clamp would pass NaN through, and converting that to int is undefined.
    double r = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    // With 40 frames, 0.5 gives frame 20, while 0.01 floors to 0 and is raised to 1.
    if (_mcPercent) _mcPercent->gotoAndStop(std::max(1, int(std::floor(_mcPercent->totalFrames() * r))));
    if (_txtPercent) _txtPercent->setText(std::to_string(int(std::floor(r * 100))) + "%");
}

} // namespace velmi
