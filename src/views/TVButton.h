#pragma once

#include "platform/display/DisplayObject.h"
#include "platform/display/Touch.h"

#include <functional>
#include <memory>

namespace velmi {

/// A touch handler as the focus ring calls it: the object's own handler for finger touches.
using TouchHandler = std::function<void(kite::TouchEvent&)>;
/// Makes the filter that marks a focused object.
using FilterMaker = std::function<std::shared_ptr<kite::Filter>()>;

/// One entry of a focus ring: a focusable object, its touch handler, and the highlight (an
/// enlargement by `scale` and a glow). Focus changes and clicks reach the handler as synthetic touch
/// events, so remote clicks run through the same code as taps.
///
/// An object is highlighted exactly when it carries a filter: one that already carries a filter for
/// another reason is never highlighted, and removing the highlight removes whatever filter it has.
class TVButton {
public:
    /// The standard glow of a focused object.
    static constexpr std::uint32_t GLOW_COLOR = 0x8C419C;
    static constexpr double GLOW_ALPHA = 2;
    static constexpr double GLOW_BLUR = 1;
    static constexpr double GLOW_RESOLUTION = 0.8;

    TVButton(std::shared_ptr<kite::DisplayObject> target, TouchHandler touch, double scale = 1,
             FilterMaker createFilter = nullptr);

    const std::shared_ptr<kite::DisplayObject>& target() const { return _target; }
    void setTarget(std::shared_ptr<kite::DisplayObject> target) { _target = std::move(target); }

    /// hover() when `active`, else stationary(); nothing without an object.
    void toggle(bool active);
    /// Highlight on: scale up, add the filter, send the handler a hover touch.
    void hover();
    /// Highlight off: restore the scale, remove the filter, send the handler a stationary touch.
    void stationary();
    /// Sends the handler a touch that begins and ends (a tap); the highlight does not change.
    void click();

private:
    std::shared_ptr<kite::DisplayObject> _target;
    TouchHandler _touch;
    double _scale;
    FilterMaker _createFilter;
    double _scaleX = 1, _scaleY = 1;
};

} // namespace velmi
