#pragma once

#include <memory>
#include <string>

namespace kite {

class DisplayObject;

/// Event type names used by the engine.
namespace EventType {
inline const std::string ADDED = "added";                 ///< added to a parent
inline const std::string REMOVED = "removed";             ///< removed from its parent
inline const std::string ADDED_TO_STAGE = "addedToStage"; ///< entered the display tree (also children)
inline const std::string REMOVED_FROM_STAGE = "removedFromStage"; ///< left the display tree (also children)
inline const std::string ENTER_FRAME = "enterFrame";              ///< every displayed frame, objects on stage
inline const std::string TOUCH = "touch";                         ///< a TouchEvent
inline const std::string FRAME = "frame";                         ///< a MovieClip entered a frame
inline const std::string COMPLETE = "complete";
} // namespace EventType

/// An event of the display tree. Bubbling events travel from the target up through its ancestors;
/// each listener sees `currentTarget()` set to the object it listens on.
class Event {
public:
    explicit Event(std::string type, bool bubbles = false) : _type(std::move(type)), _bubbles(bubbles) {}
    virtual ~Event() = default;

    const std::string& type() const { return _type; }
    bool bubbles() const { return _bubbles; }
    virtual std::shared_ptr<DisplayObject> target() const { return _target.lock(); }
    virtual std::shared_ptr<DisplayObject> currentTarget() const { return _currentTarget.lock(); }
    /// No further objects up the tree see the event (listeners on the current object still do).
    void stopPropagation() { _stopPropagation = true; }
    /// No further listeners at all see the event.
    void stopImmediatePropagation() { _stopPropagation = _stopImmediate = true; }
    bool isPropagationStopped() const { return _stopPropagation; }
    bool isImmediatePropagationStopped() const { return _stopImmediate; }

    /// Frame events carry the time since the previous frame, in seconds.
    double passedTime = 0;

    // Set by the dispatcher.
    void setTarget(const std::shared_ptr<DisplayObject>& t) { _target = t; }
    void setCurrentTarget(const std::shared_ptr<DisplayObject>& t) { _currentTarget = t; }

private:
    std::string _type;
    bool _bubbles;
    bool _stopPropagation = false;
    bool _stopImmediate = false;
    std::weak_ptr<DisplayObject> _target;
    std::weak_ptr<DisplayObject> _currentTarget;
};

} // namespace kite
