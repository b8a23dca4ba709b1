/*
 * Builds a touch event without any finger input, holding one touch for each phase asked for.
 */
#include "views/TVButtonEvent.h"

namespace velmi {

std::shared_ptr<TVButtonEvent> TVButtonEvent::createEvent(const std::shared_ptr<kite::DisplayObject>& target,
                                                          bool begin, bool hover, bool ended,
                                                          bool stationary) {
    std::vector<kite::Touch> touches;
    auto add = [&](int id, kite::TouchPhase phase) {
        kite::Touch t;
        t.id = id;
        t.phase = phase;
        t.target = target;
        touches.push_back(t);
    };
    // Ids follow the phase, not the finger: a click yields Began with id 1 and Ended with id 3.
    if (begin) add(1, kite::TouchPhase::Began);
    if (hover) add(2, kite::TouchPhase::Hover);
    if (ended) add(3, kite::TouchPhase::Ended);
    if (stationary) add(4, kite::TouchPhase::Stationary);
    auto event = std::make_shared<TVButtonEvent>(std::move(touches), false, false, true);
    // Until this is set, target() and currentTarget() both return null.
    event->setTarget(target);
    return event;
}

} // namespace velmi
