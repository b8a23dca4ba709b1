/*
 * Places display objects by composing one matrix per object up the parent chain, and derives
 * bounds, sizes and point conversions from the result on demand. Nothing is cached, so a changed
 * position or parent shows in the next query, at a cost that grows with depth. Events climb the
 * same chain, over a path recorded before the first listener runs.
 */
#include "platform/display/DisplayObject.h"

#include "platform/display/Container.h"
#include "platform/display/Stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace kite {

namespace {

constexpr double DEG_TO_RAD = std::numbers::pi / 180.0;

// Axis-aligned box around the four mapped corners. Taking min and max keeps the size non-negative
// under mirroring, and a rotated box grows: a 10 x 10 square turned by 45 degrees gives about
// 14.14 x 14.14.
Rect transformRect(const Rect& r, const Matrix& m) {
    const Point corners[4] = {m.apply({r.x, r.y}), m.apply({r.x + r.width, r.y}),
                              m.apply({r.x, r.y + r.height}), m.apply({r.x + r.width, r.y + r.height})};
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// Exact sine and cosine for multiples of 90 degrees, so that quarter turns keep bounds integral.
void sinCos(double degrees, double& s, double& c) {
    double turns = degrees / 90.0;
    if (turns == std::floor(turns)) {
        static constexpr double SIN[4] = {0, 1, 0, -1};
        static constexpr double COS[4] = {1, 0, -1, 0};
        // fmod keeps the sign of its argument, hence the shift below: -90 gives turns -1, q -1,
        // then index 3 (sine -1, cosine 0), while 450 gives index 1.
        long q = static_cast<long>(std::fmod(turns, 4.0));
        if (q < 0) q += 4;
        s = SIN[q];
        c = COS[q];
        return;
    }
    s = std::sin(degrees * DEG_TO_RAD);
    c = std::cos(degrees * DEG_TO_RAD);
}

} // namespace

// Without a parent the target is nullptr, which still applies this object's own matrix, so a
// detached object reports its scaled size too.
double DisplayObject::width() const {
    return getBounds(_parent).width;
}

double DisplayObject::height() const {
    return getBounds(_parent).height;
}

void DisplayObject::setWidth(double w) {
    // The unscaled width (with rotation), then the scale that gives `w`.
    double actual;
    // A scale this close to zero, or NaN, can't be divided out, so the size is measured at scale 1
    // instead.
    if (std::abs(_scaleX) < 1e-8 || std::isnan(_scaleX)) {
        _scaleX = 1;
        actual = width();
    } else {
        // Unrotated, 100 wide at scale 0.5: width() is 50, actual is 100, and a `w` of 200 gives
        // scale 2. Because of abs, a mirrored object loses its negative scale when `w` is
        // positive.
        actual = std::abs(width() / _scaleX);
    }
    if (actual != 0) _scaleX = w / actual;
    DisplayChanges::mark();
}

void DisplayObject::setHeight(double h) {
    double actual;
    if (std::abs(_scaleY) < 1e-8 || std::isnan(_scaleY)) {
        _scaleY = 1;
        actual = height();
    } else {
        actual = std::abs(height() / _scaleY);
    }
    if (actual != 0) _scaleY = h / actual;
    DisplayChanges::mark();
}

std::shared_ptr<Container> DisplayObject::parentPtr() const {
    if (!_parent) return nullptr;
    // lock() gives nullptr, where shared_from_this would throw, if no shared_ptr owns the parent.
    return std::static_pointer_cast<Container>(_parent->weak_from_this().lock());
}

Stage* DisplayObject::stage() const {
    const DisplayObject* top = this;
    while (top->_parent)
        top = top->_parent;
    // The root may be a container that was never put on a stage; the cast then gives nullptr.
    return dynamic_cast<Stage*>(const_cast<DisplayObject*>(top));
}

void DisplayObject::removeFromParent() {
    if (_parent) _parent->removeChild(this);
}

Matrix DisplayObject::transformationMatrix() const {
    double s = 0, c = 1;
    if (_rotation != 0) sinCos(_rotation, s, c);
    // Scale applies first, then rotation. At 90 degrees with scales 2 and 1 this is a 0, b 2, c
    // -1, d 0; a pivot of (10, 0) then makes ty = y - 20, which puts the pivot back on y.
    Matrix m{c * _scaleX, s * _scaleX, -s * _scaleY, c * _scaleY, 0, 0};
    // The pivot (in local space) lands on (x, y) in the parent.
    m.tx = _x - (m.a * _pivotX + m.c * _pivotY);
    m.ty = _y - (m.b * _pivotX + m.d * _pivotY);
    return m;
}

Matrix DisplayObject::transformationMatrixTo(const DisplayObject* targetSpace) const {
    if (targetSpace == this) return {};
    // Up to the target when it is an ancestor; otherwise up to the top, then down into the target.
    Matrix m;
    const DisplayObject* obj = this;
    while (obj && obj != targetSpace) {
        // The right-hand matrix applies first, so each ancestor has to be multiplied in from the
        // left. The target's own matrix is left out, as the loop stops on reaching it.
        m = obj->transformationMatrix() * m;
        obj = obj->_parent;
    }
    if (obj == targetSpace) return m;
    // With nullptr as target the nested call ends in its own loop, so the recursion is one level
    // deep. The result relates the two objects only if they share a topmost ancestor.
    Matrix toTarget = targetSpace->transformationMatrixTo(nullptr);
    return toTarget.inverted() * m;
}

Point DisplayObject::localToGlobal(Point p) const {
    return transformationMatrixTo(nullptr).apply(p);
}

Point DisplayObject::globalToLocal(Point p) const {
    // If a scale of zero on the way up makes the matrix singular, every point maps to (0, 0).
    return transformationMatrixTo(nullptr).inverted().apply(p);
}

Rect DisplayObject::getBounds(const DisplayObject* targetSpace) const {
    return transformRect(localBounds(), transformationMatrixTo(targetSpace));
}

std::shared_ptr<DisplayObject> DisplayObject::hitTest(Point local) {
    if (!_visible || !_touchable) return nullptr;
    if (localBounds().contains(local.x, local.y)) return weak_from_this().lock();
    return nullptr;
}

bool DisplayObject::isInside(const DisplayObject* other) const {
    if (!other) return false;
    for (const DisplayObject* obj = this; obj; obj = obj->_parent) {
        if (obj == other) return true;
    }
    return false;
}

void DisplayObject::dispatchEvent(Event& event) {
    // The path first, each object held for the whole delivery: listeners may change the tree.
    std::vector<DisplayObject*> path;
    std::vector<std::shared_ptr<DisplayObject>> keep;
    // An event that doesn't bubble ends the loop after this object, leaving a path of one.
    for (DisplayObject* obj = this; obj; obj = event.bubbles() ? obj->_parent : nullptr) {
        path.push_back(obj);
        keep.push_back(obj->weak_from_this().lock());
    }
    event.setTarget(keep.front());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // Tested between objects, so the current object's remaining listeners still run after
        // stopPropagation. An event that arrives already stopped reaches no one.
        if (event.isPropagationStopped()) break;
        event.setCurrentTarget(keep[i]);
        path[i]->invokeListeners(event);
    }
}

void DisplayObject::dispose() {
    removeAllEventListeners();
    setFilter(nullptr);
}

} // namespace kite
