/*
 * Runs a stage on the main event loop through two frame listeners: order 0 advances the stage's
 * time, order 100 draws, so a picture shows what the same frame's tick changed. Both are
 * registered on request, so setters here that affect the picture end in invalidate(), which marks
 * a redraw and asks the loop for a frame. Drawing compares the display-change generation with the
 * last one drawn and hands stage and overlay to the render target only when needed.
 */
#include "platform/display/DisplayFramework.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <algorithm>
#include <utility>

namespace kite {

namespace {

DisplayFramework* g_current = nullptr;

} // namespace

// A 1920x1080 stage on a 1280x1024 screen scales by min(0.667, 0.948), giving 1280x720 at (0,
// 152).
Rect fitShowAll(double stageWidth, double stageHeight, double screenWidth, double screenHeight) {
    if (stageWidth <= 0 || stageHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return {};
    const double scale = std::min(screenWidth / stageWidth, screenHeight / stageHeight);
    const double w = stageWidth * scale;
    const double h = stageHeight * scale;
    return {(screenWidth - w) / 2, (screenHeight - h) / 2, w, h};
}

DisplayFramework::DisplayFramework(RootFactory rootFactory, int stageWidth, int stageHeight, Rect viewport)
    : _factory(std::move(rootFactory)), _stage(std::make_shared<Stage>(stageWidth, stageHeight)),
      _overlay(std::make_shared<Container>()), _viewport(viewport) {
    _overlay->setTouchable(false);
    g_current = this;
}

DisplayFramework::~DisplayFramework() {
    unregister();
    // A newer framework may have taken the pointer, so it is cleared only by its holder.
    if (g_current == this) g_current = nullptr;
}

DisplayFramework* DisplayFramework::current() {
    return g_current;
}

void DisplayFramework::unregister() {
    if (auto loop = _loop.lock()) {
        loop->removeFrameListener(_tickId);
        loop->removeFrameListener(_drawId);
    }
    _tickId = _drawId = 0;
    _loop.reset();
}

void DisplayFramework::start() {
    auto loop = EventLoop::mainPtr();
    // Listener ids mean something only on the loop that issued them; a replaced or destroyed loop
    // therefore zeroes them and both listeners register afresh below.
    if (_loop.lock() != loop) {
        unregister();
        _loop = loop;
    }
    if (!_rootRequested) {
        // Stays set for good, so a restart never runs the factory again, even if it gave no root.
        _rootRequested = true;
        std::weak_ptr<int> alive = _alive;
        loop->post([this, alive] {
            // The task captures a raw this; the token expires with the framework, before _root or
            // _stage could be touched.
            if (alive.expired()) return;
            _root = _factory ? _factory() : nullptr;
            if (!_root) {
                trace("display framework: the root factory gave no root");
                return;
            }
            _stage->addChild(_root);
            if (onRootCreated) onRootCreated(_root);
        });
    }
    if (!_tickId || !loop->hasFrameListener(_tickId)) {
        _tickId = loop->addFrameListener([this](double elapsedMs) { onFrame(elapsedMs); }, 0,
                                         FrameDemand::OnRequest);
    }
    if (!_drawId || !loop->hasFrameListener(_drawId)) {
        _drawId = loop->addFrameListener([this](double) { onDraw(); }, 100, FrameDemand::OnRequest);
    }
    _started = true;
    _suspended = false;
    invalidate();
}

void DisplayFramework::stop(bool suspendRendering) {
    // The draw listener stays registered, so afterNextDraw callbacks still run while rendering is
    // suspended.
    if (auto loop = _loop.lock(); loop && _tickId) loop->removeFrameListener(_tickId);
    _tickId = 0;
    _started = false;
    _suspended = suspendRendering;
}

void DisplayFramework::onFrame(double elapsedMs) {
    _stage->advanceTime(elapsedMs / 1000.0);
}

void DisplayFramework::onDraw() {
    draw();
    // The list is emptied first: a callback may call afterNextDraw, and its entry then waits for
    // the next frame.
    for (auto& fn : std::exchange(_afterDraw, {}))
        fn();
}

void DisplayFramework::draw() {
    if (!_target || _suspended) return;
    // Read before drawing: a change made while the frame is drawn belongs to the next one.
    const std::uint64_t generation = DisplayChanges::generation();
    if (!_redraw && generation == _drawnGeneration && !_target->wantsFrame()) return;
    // Cleared before render(), so an invalidate() made during it survives for the next frame.
    _redraw = false;
    _drawnGeneration = generation;
    ++_rendered;
    _target->render(*_stage, *_overlay);
}

void DisplayFramework::afterNextDraw(std::function<void()> fn) {
    auto loop = _loop.lock();
    if (!loop || !_drawId || !loop->hasFrameListener(_drawId)) {
        EventLoop::main().post(std::move(fn)); // never started: nothing draws
        return;
    }
    _afterDraw.push_back(std::move(fn));
    loop->requestFrame();
}

void DisplayFramework::invalidate() {
    _redraw = true;
    EventLoop::requestMainFrame();
}

void DisplayFramework::setViewport(Rect viewport) {
    _viewport = viewport;
    if (_target) _target->setViewport(_viewport, _stage->stageWidth(), _stage->stageHeight());
    invalidate();
}

void DisplayFramework::setRenderTarget(std::shared_ptr<RenderTarget> target) {
    _target = std::move(target);
    if (_target) _target->setViewport(_viewport, _stage->stageWidth(), _stage->stageHeight());
    invalidate();
}

Point DisplayFramework::viewportToStage(double px, double py) const {
    if (_viewport.isEmpty()) return {px, py};
    // With the viewport (0, 152, 1280, 720), pixel (640, 512) becomes stage point (960, 540).
    return {(px - _viewport.x) * _stage->stageWidth() / _viewport.width,
            (py - _viewport.y) * _stage->stageHeight() / _viewport.height};
}

} // namespace kite
