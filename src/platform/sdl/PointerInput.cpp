/*
 * Reduces mouse and finger events to one touch, with _source telling who holds it. Only begin()
 * takes it, and only while it is free; a matching release or cancel() frees it. Touch steps go
 * through step(), which remembers the point for a later cancel, while hovering goes straight to
 * the sink.
 */
#include "platform/sdl/PointerInput.h"

namespace kite {

void PointerInput::setViewport(const Rect& viewport, int stageWidth, int stageHeight) {
    _viewport = viewport;
    _stageWidth = stageWidth;
    _stageHeight = stageHeight;
}

Point PointerInput::unclamped(double px, double py) const {
    // Avoids dividing by a zero size; the pixels then pass through unchanged.
    if (_viewport.isEmpty()) return {px, py};
    // With a 960 × 540 viewport at (0, 60) showing a 1920 × 1080 stage, pixel (480, 330) becomes
    // (960, 540).
    return {(px - _viewport.x) * _stageWidth / _viewport.width,
            (py - _viewport.y) * _stageHeight / _viewport.height};
}

std::optional<Point> PointerInput::toStage(double px, double py) const {
    if (!_viewport.contains(px, py)) return std::nullopt;
    return unclamped(px, py);
}

void PointerInput::step(TouchPhase phase, Point p) {
    _last = p;
    _sink(phase, p.x, p.y);
}

void PointerInput::cancel() {
    if (_source == Source::None) return;
    // Freed before the sink is called, so isDown() is already false there and a nested cancel()
    // does nothing.
    _source = Source::None;
    step(TouchPhase::Cancelled, _last);
}

void PointerInput::begin(Source source, std::int64_t finger, double px, double py) {
    if (_source != Source::None) return;
    auto p = toStage(px, py);
    if (!p) return;
    _source = source;
    _finger = finger;
    step(TouchPhase::Began, *p);
}

void PointerInput::mouseMoved(double px, double py) {
    if (_source == Source::Mouse) {
        step(TouchPhase::Moved, unclamped(px, py));
    } else if (_source == Source::None) {
        if (auto p = toStage(px, py)) _sink(TouchPhase::Hover, p->x, p->y);
    }
}

void PointerInput::mouseDown(double px, double py) {
    begin(Source::Mouse, 0, px, py);
}

void PointerInput::mouseUp(double px, double py) {
    if (_source != Source::Mouse) return;
    _source = Source::None;
    step(TouchPhase::Ended, unclamped(px, py));
}

void PointerInput::fingerDown(std::int64_t finger, double px, double py) {
    begin(Source::Finger, finger, px, py);
}

void PointerInput::fingerMoved(std::int64_t finger, double px, double py) {
    // Moves of a second finger fail the id check and cannot drag the touch.
    if (_source != Source::Finger || finger != _finger) return;
    step(TouchPhase::Moved, unclamped(px, py));
}

void PointerInput::fingerUp(std::int64_t finger, double px, double py) {
    if (_source != Source::Finger || finger != _finger) return;
    _source = Source::None;
    step(TouchPhase::Ended, unclamped(px, py));
}

} // namespace kite
