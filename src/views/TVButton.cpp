/*
 * Puts a highlight on one focusable object and takes it off again, and turns focus changes and
 * remote clicks into touch events passed straight to its handler. The filter on the object is the
 * only record of the highlight: hover() is skipped when there is one, stationary() when there is
 * none. A skipped call sends no event either.
 */
#include "views/TVButton.h"

#include "views/TVButtonEvent.h"

namespace velmi {

TVButton::TVButton(std::shared_ptr<kite::DisplayObject> target, TouchHandler touch, double scale,
                   FilterMaker createFilter)
    : _target(std::move(target)), _touch(std::move(touch)), _scale(scale),
      _createFilter(std::move(createFilter)) {
    // Starting values for stationary(), which can run without an earlier hover() when the object
    // got its filter elsewhere.
    if (_target) {
        _scaleX = _target->scaleX();
        _scaleY = _target->scaleY();
    }
}

void TVButton::toggle(bool active) {
    if (!_target) return;
    if (active)
        hover();
    else
        stationary();
}

void TVButton::hover() {
    if (!_target || !_touch || _target->hasFilter()) return;
    // Read anew for each highlight: at scale 0.5 with `_scale` 1.2 the object grows to 0.6, and
    // stationary() puts back 0.5.
    _scaleX = _target->scaleX();
    _scaleY = _target->scaleY();
    _target->setScaleX(_scaleX * _scale);
    _target->setScaleY(_scaleY * _scale);
    _target->setFilter(_createFilter ? _createFilter()
                                     : std::make_shared<kite::GlowFilter>(GLOW_COLOR, GLOW_ALPHA, GLOW_BLUR,
                                                                          GLOW_RESOLUTION));
    // Keep the target and handler alive for the call: the handler may change the ring.
    auto target = _target;
    auto touch = _touch;
    auto event = TVButtonEvent::createEvent(target, false, true, false, false);
    touch(*event);
}

void TVButton::stationary() {
    if (!_target || !_touch || !_target->hasFilter()) return;
    _target->setScaleX(_scaleX);
    _target->setScaleY(_scaleY);
    _target->setFilter(nullptr);
    auto target = _target;
    auto touch = _touch;
    auto event = TVButtonEvent::createEvent(target, false, false, false, true);
    touch(*event);
}

void TVButton::click() {
    if (!_target || !_touch) return;
    auto target = _target;
    auto touch = _touch;
    auto event = TVButtonEvent::createEvent(target, true, false, true, false);
    touch(*event);
}

} // namespace velmi
