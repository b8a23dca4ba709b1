#pragma once

#include "platform/display/DisplayObject.h"

#include <memory>
#include <vector>

namespace kite {

/// A display object that holds children, drawn in index order (the last child on top).
/// Adding a child that has a parent moves it (it is removed from the old parent first, with its events).
/// The child itself gets ADDED once it is in the list and REMOVED once it is out (neither bubbles).
/// Entering or leaving the display tree under a Stage dispatches ADDED_TO_STAGE / REMOVED_FROM_STAGE to
/// the child and to all its descendants, parents before children; an object gets them strictly in
/// turn, even when listeners change the tree during the delivery.
/// Indexes out of range, a null child, and adding a container into itself are programming errors and
/// throw.
///
///     auto layer = std::make_shared<Container>();
///     layer->addChild(card);
///     layer->getChildByName("card");
class Container : public DisplayObject {
public:
    Container() = default;
    /// Children that outlive their container (held by a touch or a tween) are left without a parent.
    ~Container() override;

    std::shared_ptr<DisplayObject> addChild(std::shared_ptr<DisplayObject> child);
    std::shared_ptr<DisplayObject> addChildAt(std::shared_ptr<DisplayObject> child, int index);
    /// Removes `child` if it is a child; `dispose` also disposes it. Returns it (or nullptr).
    std::shared_ptr<DisplayObject> removeChild(const std::shared_ptr<DisplayObject>& child,
                                               bool dispose = false);
    std::shared_ptr<DisplayObject> removeChild(const DisplayObject* child, bool dispose = false);
    std::shared_ptr<DisplayObject> removeChildAt(int index, bool dispose = false);
    /// Removes all children (from the top down), optionally disposing them.
    void removeChildren(bool dispose = false);

    int numChildren() const { return static_cast<int>(_children.size()); }
    std::shared_ptr<DisplayObject> getChildAt(int index) const; ///< nullptr when out of range
    /// The first direct child with this name, or nullptr.
    std::shared_ptr<DisplayObject> getChildByName(const std::string& name) const;
    int getChildIndex(const DisplayObject* child) const; ///< -1 when not a child
    void setChildIndex(const std::shared_ptr<DisplayObject>& child, int index);
    /// True when `child` is this container or lies anywhere inside it.
    bool contains(const DisplayObject* child) const;
    const std::vector<std::shared_ptr<DisplayObject>>& children() const { return _children; }

    bool touchableChildren() const { return _touchableChildren; }
    void setTouchableChildren(bool v) { _touchableChildren = v; }

    Rect getBounds(const DisplayObject* targetSpace) const override;
    std::shared_ptr<DisplayObject> hitTest(Point local) override;
    void dispose() override;

    /// Sends `event` to this container and every descendant (not bubbling); used for enter-frame. The
    /// receivers (objects with a listener of that type) are listed first and held during the delivery;
    /// one that has left this container meanwhile is skipped.
    void broadcastEvent(Event& event);

private:
    /// Sends ADDED_TO_STAGE (entering) or REMOVED_FROM_STAGE to `root` and its descendants whose state
    /// differs from what they were last told.
    static void notifyStage(const std::shared_ptr<DisplayObject>& root, bool entering);

    std::vector<std::shared_ptr<DisplayObject>> _children;
    bool _touchableChildren = true;
};

} // namespace kite
