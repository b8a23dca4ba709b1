#pragma once

#include "platform/display/Container.h"
#include "utils/Vars.h"
#include "views/SlideBlock.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmi {

/// Shows a long numbered series (items from 1 to `max`) one at a time, the current item at the centre
/// slot and its neighbours at the side slots, and slides the series one item left or right on request.
/// It holds at most three contents after any move: it asks its owner to build an item's content when
/// the item comes next to the centre and hands content back for release when it leaves the window.
///
///     auto slide = std::make_shared<SlideManager>(Vars{
///         {"xs", {-3040, 960, 4960}}, {"ys", {540, 540, 540}}, {"ss", {0.4, 1, 0.4}},
///         {"lx", -3040}, {"ly", 540}, {"rx", 4960}, {"ry", 540}, {"index", 1}, {"max", 32},
///         {"duration", 0.8}, {"create", [](int i) { return makeCard(i); }},
///         {"destroy", [](const std::shared_ptr<kite::DisplayObject>& c) { release(c); }},
///         {"action", nullptr}});
///     screen->addChild(slide);
///     slide->init();
///     slide->next();
///
/// Every option is needed (the carousel has no defaults of its own). Each tween of a move lasts
/// `duration` seconds with the tween engine's default easing and calls the action held when the move
/// started as it completes: several times for one move.
class SlideManager : public kite::Container {
public:
    using Create = std::function<std::shared_ptr<kite::DisplayObject>(int)>;
    using Destroy = std::function<void(const std::shared_ptr<kite::DisplayObject>&)>;
    using Action = std::function<void()>;

    explicit SlideManager(const Vars& options);

    /// Builds the first window; the owner calls it once.
    void init();
    void next();
    void prev();
    int current() const { return index; }
    /// The live slots, left to right.
    std::vector<SlideBlock>& images() { return arrImage; }
    const Action& action() const { return _action; }
    void setAction(Action action) { _action = std::move(action); }
    /// Releases every live slot (right to left); running tweens are not stopped.
    void dispose() override;

    // Options, copied from the record.
    std::vector<double> arrX, arrY, arrScale;
    int lx = 0, ly = 0, rx = 0, ry = 0;
    int index = 1;
    int max = 1;
    double duration = 0.8;
    Create create;
    Destroy destroy;
    /// Direction of the last move: -1 back, +1 forward.
    int direct = 0;
    std::vector<SlideBlock> arrImage;

private:
    SlideBlock createBlock(int index, double x, double y, double scale, double alpha);
    void release(SlideBlock block);
    Action _action;
};

} // namespace velmi
