#pragma once

#include "platform/display/Touch.h"

#include <memory>

namespace velmi {

/// A touch event made by hand for the focus ring: handed straight to a touch handler, never sent
/// through the display tree. Its `target` can be set and is what both target() and currentTarget()
/// report, so a handler that asks "a touch over me in phase P?" treats it like a real touch.
///
///     auto click = TVButtonEvent::createEvent(item, true, false, true, false); // began + ended
///     handler(*click);
class TVButtonEvent : public kite::TouchEvent {
public:
    TVButtonEvent(std::vector<kite::Touch> touches, bool shiftKey = false, bool ctrlKey = false,
                  bool bubbles = true)
        : kite::TouchEvent(std::move(touches), shiftKey, ctrlKey, bubbles) {}

    /// One touch per flag set, in this order: began (id 1), hover (id 2), ended (id 3), stationary
    /// (id 4), each on `target` at global (0, 0).
    static std::shared_ptr<TVButtonEvent> createEvent(const std::shared_ptr<kite::DisplayObject>& target,
                                                      bool begin = false, bool hover = false,
                                                      bool ended = false, bool stationary = false);

    void setTarget(const std::shared_ptr<kite::DisplayObject>& target) { _target = target; }
    std::shared_ptr<kite::DisplayObject> target() const override { return _target; }
    std::shared_ptr<kite::DisplayObject> currentTarget() const override { return _target; }

private:
    std::shared_ptr<kite::DisplayObject> _target;
};

} // namespace velmi
