#pragma once

#include "platform/display/Container.h"
#include "platform/display/Touch.h"

#include <map>
#include <optional>

namespace kite {

/// The root of the display tree: a fixed logical size in stage units. It turns pointer input into touch
/// events (hit test topmost first; a touch keeps the object it began on until it ends; one event per
/// change, bubbling from the target), and broadcasts ENTER_FRAME to everything on it once per frame.
///
///     auto stage = std::make_shared<Stage>(1920, 1080);
///     stage->addChild(root);
///     stage->processTouch(0, TouchPhase::Began, 100, 200);
///     stage->advanceTime(1.0 / 60);
class Stage : public Container {
public:
    Stage(int width, int height) : _stageWidth(width), _stageHeight(height) {}

    int stageWidth() const { return _stageWidth; }
    int stageHeight() const { return _stageHeight; }

    /// Feeds one pointer step at stage coordinates. Hover needs no button down and goes to the object
    /// under the point. Points outside the stage are ignored for Began and Hover. One touch at a time:
    /// a Began while another touch is down, a Hover while one is down, and a Moved, Stationary, Ended
    /// or Cancelled of a touch that has not begun are ignored.
    void processTouch(int id, TouchPhase phase, double x, double y);
    /// Ends every touch in progress with a Cancelled step where it last was (window lost focus).
    void cancelTouches();
    /// One displayed frame: ENTER_FRAME to every object on the stage (the list is taken first).
    void advanceTime(double seconds);

    /// The topmost object at stage coordinates; the stage itself where nothing else is hit; nullptr
    /// outside the stage (or when the stage is not touchable).
    std::shared_ptr<DisplayObject> hitTestStage(double x, double y);

private:
    void deliver(const Touch& touch);

    int _stageWidth, _stageHeight;
    std::map<int, Touch> _touches;
    std::optional<Point> _lastHover; ///< where the last hover was, for previousGlobalX/Y
};

} // namespace kite
