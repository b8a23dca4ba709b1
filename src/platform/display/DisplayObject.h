#pragma once

#include "platform/display/DisplayChanges.h"
#include "platform/display/EventDispatcher.h"
#include "platform/display/Filter.h"
#include "platform/display/Geometry.h"

#include <memory>
#include <string>

namespace kite {

class Container;
class Stage;

/// Base of everything on the display list. Lives in a std::shared_ptr; a parent owns its children.
///
/// Transform: position (x, y), then rotation (degrees, clockwise) and scale about the pivot point.
/// Input flags: `touchable` (the object itself can be hit), `touchableChildren` (containers: children can
/// be hit; when false, a hit on a child reports the container), and the plain flags `useHandCursor` and
/// `buttonMode` (kept for callers; the engine shows no cursor).
///
///     auto img = std::make_shared<Image>(texture);
///     img->setName("logo"); img->setX(100); img->setAlpha(0.5);
///     stage->addChild(img);
class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject() = default;
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;
    ~DisplayObject() override = default;

    const std::string& name() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }

    double x() const { return _x; }
    double y() const { return _y; }
    void setX(double v) { change(_x, v); }
    void setY(double v) { change(_y, v); }
    double scaleX() const { return _scaleX; }
    double scaleY() const { return _scaleY; }
    void setScaleX(double v) { change(_scaleX, v); }
    void setScaleY(double v) { change(_scaleY, v); }
    void setScale(double v) {
        change(_scaleX, v);
        change(_scaleY, v);
    }
    double rotation() const { return _rotation; } ///< degrees
    void setRotation(double degrees) { change(_rotation, degrees); }
    double pivotX() const { return _pivotX; }
    double pivotY() const { return _pivotY; }
    void setPivotX(double v) { change(_pivotX, v); }
    void setPivotY(double v) { change(_pivotY, v); }
    double alpha() const { return _alpha; }
    void setAlpha(double v) { change(_alpha, v < 0 ? 0 : (v > 1 ? 1 : v)); }
    bool visible() const { return _visible; }
    void setVisible(bool v) { change(_visible, v); }

    bool touchable() const { return _touchable; }
    void setTouchable(bool v) { _touchable = v; }
    bool useHandCursor() const { return _useHandCursor; }
    void setUseHandCursor(bool v) { _useHandCursor = v; }
    bool buttonMode() const { return _buttonMode; }
    void setButtonMode(bool v) { _buttonMode = v; }

    /// At most one filter; nullptr removes it.
    const std::shared_ptr<Filter>& filter() const { return _filter; }
    void setFilter(std::shared_ptr<Filter> f) {
        if (f != _filter) DisplayChanges::mark();
        _filter = std::move(f);
    }
    bool hasFilter() const { return _filter != nullptr; }

    /// Size of the bounds in the parent's space. Setting it scales the object to that size (an object
    /// of size 0 keeps its scale).
    double width() const;
    double height() const;
    virtual void setWidth(double w);
    virtual void setHeight(double h);

    Container* parent() const { return _parent; }
    std::shared_ptr<Container> parentPtr() const;
    /// The stage this object is on, or nullptr when it is not in the display tree.
    Stage* stage() const;
    bool isOnStage() const { return stage() != nullptr; }
    /// Takes the object off its parent (no-op without one).
    void removeFromParent();

    /// Transform from this object's space to its parent's.
    Matrix transformationMatrix() const;
    /// Transform from this object's space to `targetSpace` (nullptr: the space of the topmost ancestor's
    /// parent, which for the stage is global stage units).
    Matrix transformationMatrixTo(const DisplayObject* targetSpace) const;
    Point localToGlobal(Point p) const;
    Point globalToLocal(Point p) const;
    /// Bounds of the object (and its children) in `targetSpace` (nullptr: global). An object that draws
    /// nothing has an empty rectangle at its origin.
    virtual Rect getBounds(const DisplayObject* targetSpace) const;
    /// Bounds in the object's own space; empty for an object that draws nothing.
    virtual Rect localBounds() const { return {}; }
    /// The topmost object hit at `local` (in this object's space), honouring visibility and the input
    /// flags; nullptr when nothing is hit. An object that is invisible or not touchable is never hit,
    /// nor is anything inside it.
    virtual std::shared_ptr<DisplayObject> hitTest(Point local);
    /// True when this object is `other` or one of its ancestors is.
    bool isInside(const DisplayObject* other) const;

    /// Dispatches to this object's listeners and, for a bubbling event, to each ancestor in turn. The
    /// path is computed first and its objects are kept alive for the delivery, so listeners may change
    /// the tree freely.
    void dispatchEvent(Event& event);

    /// Releases listeners (and for containers, children). The object must not be used afterwards
    /// except to be dropped.
    virtual void dispose();

protected:
    friend class Container;
    /// Sets `field` and counts a display change when the value differs (DisplayChanges).
    template <typename T, typename V> static void change(T& field, const V& value) {
        if (field == value) return;
        field = value;
        DisplayChanges::mark();
    }
    friend class Stage;
    virtual void setParent(Container* p) { _parent = p; }

private:
    std::string _name;
    double _x = 0, _y = 0, _scaleX = 1, _scaleY = 1, _rotation = 0, _pivotX = 0, _pivotY = 0, _alpha = 1;
    bool _visible = true, _touchable = true, _useHandCursor = false, _buttonMode = false;
    std::shared_ptr<Filter> _filter;
    Container* _parent = nullptr;
    bool _stageNotified = false; ///< has been sent ADDED_TO_STAGE and not yet REMOVED_FROM_STAGE
};

} // namespace kite
