#pragma once

#include "platform/display/Geometry.h"
#include "platform/display/Touch.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace kite {

/// Turns the window's pointer input (the mouse, touch-screen fingers) into the steps of the stage's one
/// touch (id 0), in stage units. The mouse hovers while no button is down and touches with the left
/// button; one finger at a time touches, further fingers are ignored until it lifts. A press on the bars
/// around the viewport is dropped (with its later moves and release); a touch that began on the stage
/// follows the pointer out over the bars and ends there.
///
///     PointerInput pointer([&](TouchPhase p, double x, double y) { stage->processTouch(0, p, x, y); });
///     pointer.setViewport(fitShowAll(1920, 1080, 1920, 1200), 1920, 1080);
///     pointer.mouseDown(960, 600);   // Began at (960, 540)
class PointerInput {
public:
    using Sink = std::function<void(TouchPhase phase, double stageX, double stageY)>;

    explicit PointerInput(Sink sink) : _sink(std::move(sink)) {}

    /// The viewport in window pixels and the stage size it shows.
    void setViewport(const Rect& viewport, int stageWidth, int stageHeight);
    /// Window pixels to stage units, nothing for a point on the bars.
    std::optional<Point> toStage(double px, double py) const;

    void mouseMoved(double px, double py);
    void mouseDown(double px, double py); ///< left button
    void mouseUp(double px, double py);
    void fingerDown(std::int64_t finger, double px, double py);
    void fingerMoved(std::int64_t finger, double px, double py);
    void fingerUp(std::int64_t finger, double px, double py);
    /// Ends the touch in progress with a Cancelled step where it last was (the window lost focus with a
    /// button or finger down); its later moves and release are ignored. Nothing when no touch is down.
    void cancel();
    bool isDown() const { return _source != Source::None; }

private:
    enum class Source { None, Mouse, Finger };
    Point unclamped(double px, double py) const;
    void begin(Source source, std::int64_t finger, double px, double py);
    void step(TouchPhase phase, Point p);

    Sink _sink;
    Rect _viewport{0, 0, 1, 1};
    double _stageWidth = 1, _stageHeight = 1;
    Source _source = Source::None;
    std::int64_t _finger = 0;
    Point _last{0, 0}; ///< stage point of the touch's last step
};

} // namespace kite
