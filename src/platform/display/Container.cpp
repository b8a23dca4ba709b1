/*
 * Keeps an ordered list of shared children, each pointing back to its container, and carries tree
 * changes, bounds, hit tests and broadcasts through it. Adding and removing first change the list
 * and the parent link, then mark the display as changed, and only then dispatch events, so
 * listeners see the finished state. Those listeners may change the tree again, so the code after a
 * dispatch works on copied lists or checks parent and stage state anew. The per-object
 * _stageNotified flag records which stage event was sent last.
 */
#include "platform/display/Container.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kite {

namespace {

// Lists an object before its descendants, depth first. The shared pointers keep every listed
// object alive while listeners run later.
void collect(const std::shared_ptr<DisplayObject>& obj, std::vector<std::shared_ptr<DisplayObject>>& out) {
    out.push_back(obj);
    if (auto* c = dynamic_cast<Container*>(obj.get())) {
        for (const auto& child : c->children())
            collect(child, out);
    }
}

} // namespace

Container::~Container() {
    for (const auto& child : _children) {
        // A child held elsewhere must not keep pointing at a destroyed container. No event is
        // sent; the cleared flag lets that child get ADDED_TO_STAGE when it is added again.
        child->setParent(nullptr);
        child->_stageNotified = false;
    }
}

std::shared_ptr<DisplayObject> Container::addChild(std::shared_ptr<DisplayObject> child) {
    return addChildAt(std::move(child), numChildren());
}

std::shared_ptr<DisplayObject> Container::addChildAt(std::shared_ptr<DisplayObject> child, int index) {
    if (!child) throw std::invalid_argument("Container::addChildAt: child is null");
    if (index < 0 || index > numChildren())
        throw std::out_of_range("Container::addChildAt: invalid child index");
    if (isInside(child.get()))
        throw std::invalid_argument(
            "Container::addChildAt: a container cannot be added to itself or its descendant");

    if (child->parent() == this) {
        // Moving within the same parent sends no events. The index may equal the child count,
        // which setChildIndex rejects, so with three children index 3 becomes 2.
        setChildIndex(child, std::min(index, numChildren() - 1));
        return child;
    }
    if (child->parent()) {
        child->removeFromParent();
        // Listeners of the removal may have changed this container, or put the child elsewhere.
        if (child->parent()) return child;
        // Removal listeners may have shortened this list, and inserting past its end is undefined:
        // index 3 with two children left becomes 2.
        index = std::min(index, numChildren());
    }
    _children.insert(_children.begin() + index, child);
    child->setParent(this);
    DisplayChanges::mark();

    Event added(EventType::ADDED);
    child->dispatchEvent(added);
    // An ADDED listener may already have moved the child, so the stage event goes out only if it
    // still belongs here.
    if (child->parent() == this && isOnStage()) notifyStage(child, true);
    return child;
}

std::shared_ptr<DisplayObject> Container::removeChild(const std::shared_ptr<DisplayObject>& child,
                                                      bool dispose) {
    return removeChild(child.get(), dispose);
}

std::shared_ptr<DisplayObject> Container::removeChild(const DisplayObject* child, bool dispose) {
    int index = getChildIndex(child);
    if (index < 0) return nullptr;
    return removeChildAt(index, dispose);
}

std::shared_ptr<DisplayObject> Container::removeChildAt(int index, bool dispose) {
    if (index < 0 || index >= numChildren())
        throw std::out_of_range("Container::removeChildAt: invalid child index");
    // Holds the child through the erase and the listeners, since the list may have been its only
    // owner.
    std::shared_ptr<DisplayObject> child = _children[static_cast<std::size_t>(index)];
    _children.erase(_children.begin() + index);
    child->setParent(nullptr);
    DisplayChanges::mark();

    Event removed(EventType::REMOVED);
    child->dispatchEvent(removed);
    // The parent link is already gone, so the flag, not the current position, tells whether the
    // child had been announced on stage.
    if (child->_stageNotified) notifyStage(child, false);
    if (dispose) child->dispose();
    return child;
}

void Container::removeChildren(bool dispose) {
    // Listeners may alter the list during the loop. Removing by pointer from a copy makes a child
    // that has already left a harmless no-op.
    const auto children = _children;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        removeChild(it->get(), dispose);
}

std::shared_ptr<DisplayObject> Container::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) return nullptr;
    return _children[static_cast<std::size_t>(index)];
}

std::shared_ptr<DisplayObject> Container::getChildByName(const std::string& name) const {
    for (const auto& child : _children) {
        if (child->name() == name) return child;
    }
    return nullptr;
}

int Container::getChildIndex(const DisplayObject* child) const {
    for (std::size_t i = 0; i < _children.size(); ++i) {
        if (_children[i].get() == child) return static_cast<int>(i);
    }
    return -1;
}

void Container::setChildIndex(const std::shared_ptr<DisplayObject>& child, int index) {
    int old = getChildIndex(child.get());
    if (old < 0) throw std::invalid_argument("Container::setChildIndex: not a child of this container");
    if (index < 0 || index >= numChildren())
        throw std::out_of_range("Container::setChildIndex: invalid child index");
    if (old == index) return;
    DisplayChanges::mark();
    auto keep = _children[static_cast<std::size_t>(old)];
    _children.erase(_children.begin() + old);
    // The index is the final position, counted after the erase: moving A to 2 in A B C D leaves B
    // C D, then gives B C A D.
    _children.insert(_children.begin() + index, std::move(keep));
}

bool Container::contains(const DisplayObject* child) const {
    return child && child->isInside(this);
}

Rect Container::getBounds(const DisplayObject* targetSpace) const {
    Rect own = localBounds();
    // With nothing to measure, the infinite starting limits below would end up in the result, so
    // the base class answers instead.
    if (_children.empty() && own.isEmpty()) return DisplayObject::getBounds(targetSpace);
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    auto add = [&](const Rect& r) {
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxX = std::max(maxX, r.x + r.width);
        maxY = std::max(maxY, r.y + r.height);
    };
    // An empty area of its own is left out, or its position would stretch the union of the
    // children.
    if (!own.isEmpty()) add(DisplayObject::getBounds(targetSpace));
    for (const auto& child : _children)
        add(child->getBounds(targetSpace));
    return {minX, minY, maxX - minX, maxY - minY};
}

std::shared_ptr<DisplayObject> Container::hitTest(Point local) {
    if (!visible() || !touchable()) return nullptr;
    // Topmost first, by index (checked each step) so that no copy of the list is needed.
    for (std::size_t i = _children.size(); i-- > 0;) {
        // If the list shrank during a child's hit test, the index steps down until it is valid
        // again.
        if (i >= _children.size()) continue;
        const DisplayObject& child = *_children[i];
        const Matrix m = child.transformationMatrix();
        if (m.a * m.d - m.b * m.c == 0) continue; // scaled to nothing: cannot be hit
        // The child's matrix maps its space to this one, so the inverse takes the point inwards:
        // for a child merely shifted by x 100, 130 becomes 30. A zero determinant has no inverse,
        // hence the check above.
        if (auto hit = _children[i]->hitTest(m.inverted().apply(local))) {
            // With touchable children off, a hit on any child counts as a hit on this container.
            return _touchableChildren ? hit : weak_from_this().lock();
        }
    }
    return DisplayObject::hitTest(local);
}

void Container::dispose() {
    // Disposing a child may change the list, so the loop runs over a copy; whatever is still
    // attached is then detached without removal events.
    const auto children = _children;
    for (const auto& child : children)
        child->dispose();
    for (const auto& child : _children) {
        child->setParent(nullptr);
        child->_stageNotified = false;
    }
    if (!_children.empty()) DisplayChanges::mark();
    _children.clear();
    DisplayObject::dispose();
}

void Container::broadcastEvent(Event& event) {
    std::vector<std::shared_ptr<DisplayObject>> all;
    for (const auto& child : _children)
        collect(child, all);
    // Receivers are fixed before the first listener runs, so an object that gains a listener
    // during the broadcast waits for the next one.
    std::erase_if(all, [&](const auto& obj) { return !obj->hasEventListener(event.type()); });
    auto self = weak_from_this().lock();
    if (hasEventListener(event.type())) {
        event.setTarget(self);
        event.setCurrentTarget(self);
        invokeListeners(event);
    }
    for (const auto& obj : all) {
        // This also covers a stop made by the container's own listeners, which run first.
        if (event.isImmediatePropagationStopped()) break;
        if (!obj->isInside(this)) continue;
        event.setTarget(obj);
        event.setCurrentTarget(obj);
        obj->invokeListeners(event);
    }
}

void Container::notifyStage(const std::shared_ptr<DisplayObject>& root, bool entering) {
    std::vector<std::shared_ptr<DisplayObject>> all;
    collect(root, all);
    for (const auto& obj : all) {
        // Stage state is read at each object's turn, because an earlier listener may have moved
        // it. The flag changes before the dispatch, so a nested add or remove sees the right state
        // and no event is repeated.
        const bool on = obj->isOnStage();
        if (entering && on && !obj->_stageNotified) {
            obj->_stageNotified = true;
            Event e(EventType::ADDED_TO_STAGE);
            obj->dispatchEvent(e);
        } else if (!entering && !on && obj->_stageNotified) {
            obj->_stageNotified = false;
            Event e(EventType::REMOVED_FROM_STAGE);
            obj->dispatchEvent(e);
        }
    }
}

} // namespace kite
