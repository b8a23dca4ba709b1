/*
 * Turns pointer steps into touch events and keeps the touch in progress by id. Began picks the
 * target by hit test and stores it; later steps reuse that target wherever the pointer goes, until
 * Ended or Cancelled removes the entry.
 */
#include "platform/display/Stage.h"

namespace kite {

void Stage::deliver(const Touch& touch) {
    if (!touch.target) return;
    TouchEvent event({touch});
    // dispatchEvent holds the path (target and ancestors) for the whole delivery.
    touch.target->dispatchEvent(event);
}

void Stage::processTouch(int id, TouchPhase phase, double x, double y) {
    const bool inside = x >= 0 && y >= 0 && x < _stageWidth && y < _stageHeight;
    switch (phase) {
    case TouchPhase::Began: {
        if (!inside) return;
        for (const auto& [other, touch] : _touches) {
            if (other != id) return; // multi-touch is off: a second finger is ignored
        }
        Touch touch{id, TouchPhase::Began, hitTestStage(x, y), x, y, x, y};
        // Nothing is stored without a target, so the later steps of this touch are ignored as
        // well.
        if (!touch.target) return;
        _touches[id] = touch;
        deliver(touch);
        return;
    }
    case TouchPhase::Hover: {
        if (!inside || !_touches.empty()) return;
        // The first hover reports no movement. Points outside the stage don't update _lastHover,
        // so a returning pointer measures from its last position inside.
        const Point previous = _lastHover.value_or(Point{x, y});
        Touch touch{id, TouchPhase::Hover, hitTestStage(x, y), x, y, previous.x, previous.y};
        _lastHover = Point{x, y};
        deliver(touch);
        return;
    }
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: {
        auto it = _touches.find(id);
        if (it == _touches.end()) return;
        Touch touch = it->second;
        // The stored position becomes the previous one: begun at x 100 and moved to 130, the event
        // carries 100 and 130. Points outside the stage are accepted here, so a drag can leave it
        // and still end.
        touch.previousGlobalX = touch.globalX;
        touch.previousGlobalY = touch.globalY;
        touch.globalX = x;
        touch.globalY = y;
        touch.phase = phase;
        if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
            // Removed before delivery, so a listener already finds no touch in progress and may
            // start one.
            _touches.erase(it);
        } else {
            it->second = touch;
        }
        deliver(touch);
        return;
    }
    }
}

void Stage::cancelTouches() {
    // Taken out of the member first, so listeners that feed new touches don't change the map being
    // iterated.
    auto touches = std::move(_touches);
    _touches.clear();
    for (auto& [id, touch] : touches) {
        touch.previousGlobalX = touch.globalX;
        touch.previousGlobalY = touch.globalY;
        touch.phase = TouchPhase::Cancelled;
        deliver(touch);
    }
}

void Stage::advanceTime(double seconds) {
    Event event(EventType::ENTER_FRAME);
    event.passedTime = seconds;
    broadcastEvent(event);
}

std::shared_ptr<DisplayObject> Stage::hitTestStage(double x, double y) {
    if (x < 0 || y < 0 || x >= _stageWidth || y >= _stageHeight) return nullptr;
    // Checked here because the fallback below would otherwise return the stage even when it is
    // hidden or not touchable.
    if (!visible() || !touchable()) return nullptr;
    const Point local = globalToLocal({x, y});
    if (auto hit = Container::hitTest(local)) return hit;
    return weak_from_this().lock();
}

} // namespace kite
