#pragma once

#include "platform/display/Event.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kite {

using EventListener = std::function<void(Event&)>;
using EventListenerId = std::uint64_t;

/// Listener lists by event type. A listener is identified by the id that adding it returns, since
/// std::function has no identity of its own. Removing or adding listeners while an event is being
/// delivered is safe: the delivery works on a copy of the list taken when it reached this object, so a
/// listener added meanwhile waits for the next event, and one removed meanwhile is not called.
///
///     EventListenerId id = obj->addEventListener(EventType::ENTER_FRAME, [](Event& e) { step(e.passedTime);
///     }); obj->removeEventListener(EventType::ENTER_FRAME, id);
class EventDispatcher {
public:
    virtual ~EventDispatcher() = default;

    EventListenerId addEventListener(const std::string& type, EventListener listener);
    void removeEventListener(const std::string& type, EventListenerId id);
    void removeEventListeners(const std::string& type); ///< all of one type
    void removeAllEventListeners();
    bool hasEventListener(const std::string& type) const;
    bool hasEventListener(const std::string& type, EventListenerId id) const;

protected:
    /// Calls this object's listeners of the event's type, honouring stopImmediatePropagation.
    void invokeListeners(Event& event);

private:
    struct Entry {
        std::string type;
        EventListenerId id;
        std::shared_ptr<EventListener> fn;
    };
    std::vector<Entry> _listeners;
    static EventListenerId _nextId;
};

} // namespace kite
