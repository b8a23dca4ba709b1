/*
 * Keeps listeners in one flat list in order of registration and calls those matching an event's
 * type in that order.
 */
#include "platform/display/EventDispatcher.h"

#include <algorithm>

namespace kite {

// Shared by all dispatchers, so an id isn't reused on another object.
EventListenerId EventDispatcher::_nextId = 1;

EventListenerId EventDispatcher::addEventListener(const std::string& type, EventListener listener) {
    EventListenerId id = _nextId++;
    // Held by shared_ptr so that a delivery can copy the list cheaply, and a listener that removes
    // itself stays alive until its call returns.
    _listeners.push_back({type, id, std::make_shared<EventListener>(std::move(listener))});
    return id;
}

void EventDispatcher::removeEventListener(const std::string& type, EventListenerId id) {
    std::erase_if(_listeners, [&](const Entry& e) { return e.id == id && e.type == type; });
}

void EventDispatcher::removeEventListeners(const std::string& type) {
    std::erase_if(_listeners, [&](const Entry& e) { return e.type == type; });
}

void EventDispatcher::removeAllEventListeners() {
    _listeners.clear();
}

bool EventDispatcher::hasEventListener(const std::string& type) const {
    return std::any_of(_listeners.begin(), _listeners.end(), [&](const Entry& e) { return e.type == type; });
}

bool EventDispatcher::hasEventListener(const std::string& type, EventListenerId id) const {
    return std::any_of(_listeners.begin(), _listeners.end(),
                       [&](const Entry& e) { return e.id == id && e.type == type; });
}

void EventDispatcher::invokeListeners(Event& event) {
    std::vector<std::pair<EventListenerId, std::shared_ptr<EventListener>>> calls;
    for (const Entry& e : _listeners) {
        if (e.type == event.type()) calls.emplace_back(e.id, e.fn);
    }
    for (const auto& [id, fn] : calls) {
        if (event.isImmediatePropagationStopped()) break;
        // Looked up again before each call, since an earlier listener may have removed this one.
        // An empty std::function is skipped because calling it would throw.
        if (!hasEventListener(event.type(), id) || !*fn) continue;
        (*fn)(event);
    }
}

} // namespace kite
