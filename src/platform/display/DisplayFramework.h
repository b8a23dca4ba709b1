#pragma once

#include "platform/display/Container.h"
#include "platform/display/Geometry.h"
#include "platform/display/Stage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kite {

class EventLoop;

/// The show-all viewport: the largest rectangle with the stage's proportions that fits the screen,
/// centred, with equal bars on two opposite sides. Empty when a size is not positive.
Rect fitShowAll(double stageWidth, double stageHeight, double screenWidth, double screenHeight);

/// What draws a framework's stage: the SDL renderer in the application, nothing in unit tests.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    /// Draws the stage, then the native overlay above it, and presents the frame.
    virtual void render(Stage& stage, Container& overlay) = 0;
    /// Called when the viewport (in window pixels) changes.
    virtual void setViewport(const Rect& viewport, int stageWidth, int stageHeight) = 0;
    /// True while the target needs a frame drawn although nothing on the display changed (a screenshot
    /// waits for one).
    virtual bool wantsFrame() const { return false; }
};

/// The GPU 2D display framework: a fixed logical stage fitted into a viewport, a root object created
/// by a factory once the graphics context is ready, a per-frame tick, and a native overlay of plain
/// shapes and bitmaps drawn above the stage (it takes no input). Frames come on demand (EventLoop): a
/// frame draws and presents only when the display list changed since the last one drawn
/// (DisplayChanges), the viewport or render target changed, the target wantsFrame(), or invalidate()
/// was called; otherwise the last picture stays on screen.
///
///     auto fw = std::make_shared<DisplayFramework>([] { return std::make_shared<Game>(); }, 1920, 1080,
///                                                  fitShowAll(1920, 1080, screenW, screenH));
///     fw->onRootCreated = [](const std::shared_ptr<DisplayObject>& root) { ... };
///     fw->start();
class DisplayFramework {
public:
    using RootFactory = std::function<std::shared_ptr<DisplayObject>()>;

    DisplayFramework(RootFactory rootFactory, int stageWidth, int stageHeight, Rect viewport);
    ~DisplayFramework();
    DisplayFramework(const DisplayFramework&) = delete;
    DisplayFramework& operator=(const DisplayFramework&) = delete;

    /// The framework that was created last and not yet destroyed (the application has one).
    static DisplayFramework* current();

    /// Options that the platform may honour; stored and readable.
    void setMultiTouchEnabled(bool v) { _multiTouch = v; }
    bool multiTouchEnabled() const { return _multiTouch; }
    void setShareContext(bool v) { _handleLostContext = v; }
    void setEnableErrorChecking(bool v) { _errorChecking = v; }
    bool enableErrorChecking() const { return _errorChecking; }
    void setAntiAliasing(int level) { _antiAliasing = level; }
    int antiAliasing() const { return _antiAliasing; }

    /// Starts (or restarts) the per-frame tick and drawing on EventLoop::main(): the stage's
    /// advanceTime at frame order 0, drawing at order 100. The first start creates the root on the next
    /// loop turn, adds it to the stage and then calls onRootCreated.
    void start();
    /// Stops ticking (no enter-frame); with `suspendRendering` nothing is drawn until the next start,
    /// without it the last picture keeps being drawn.
    void stop(bool suspendRendering = true);
    bool isStarted() const { return _started; }
    /// The next frame draws even if nothing changed (the window was uncovered, GPU contents were lost).
    void invalidate();
    /// Frames drawn and handed to the render target so far.
    int renderedFrames() const { return _rendered; }
    /// Calls `fn` once, on the loop thread, right after the next frame's drawing: once the display list
    /// as it is now has been drawn and presented, or left undrawn (no render target, rendering
    /// suspended, nothing changed). Asks for that frame. Before the first start(): on the loop's next turn.
    void afterNextDraw(std::function<void()> fn);

    std::function<void(const std::shared_ptr<DisplayObject>&)> onRootCreated;

    const std::shared_ptr<Stage>& stage() const { return _stage; }
    const std::shared_ptr<DisplayObject>& root() const { return _root; }
    /// Native overlay, in stage units, drawn above the stage; never hit by touches.
    const std::shared_ptr<Container>& nativeOverlay() const { return _overlay; }
    const Rect& viewport() const { return _viewport; }
    void setViewport(Rect viewport);

    /// Set by the backend before start(); may stay null in tests.
    void setRenderTarget(std::shared_ptr<RenderTarget> target);
    const std::shared_ptr<RenderTarget>& renderTarget() const { return _target; }

    /// Window pixels to stage units through the viewport (for pointer input). Points on the bars come
    /// out of the stage's range; Stage::processTouch ignores them.
    Point viewportToStage(double px, double py) const;

private:
    void onFrame(double elapsedMs);
    /// The drawing listener: draw(), then what waits for it (afterNextDraw).
    void onDraw();
    void draw();
    /// Drops the frame listeners from the loop they were registered on.
    void unregister();

    RootFactory _factory;
    std::shared_ptr<Stage> _stage;
    std::shared_ptr<Container> _overlay;
    std::shared_ptr<DisplayObject> _root;
    std::shared_ptr<RenderTarget> _target;
    Rect _viewport;
    bool _started = false, _suspended = false, _rootRequested = false;
    bool _multiTouch = false, _handleLostContext = true, _errorChecking = false;
    int _antiAliasing = 0;
    std::uint64_t _drawnGeneration = 0; ///< DisplayChanges::generation() of the last frame drawn
    bool _redraw = true;
    int _rendered = 0;
    std::vector<std::function<void()>> _afterDraw;
    std::uint64_t _tickId = 0, _drawId = 0;
    std::weak_ptr<EventLoop> _loop;                        ///< the loop the listeners are registered on
    std::shared_ptr<int> _alive = std::make_shared<int>(); ///< posted tasks hold it weakly
};

} // namespace kite
