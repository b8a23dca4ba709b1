#pragma once

#include "views/TVButton.h"

#include <memory>
#include <vector>

namespace velmi {

/// A screen's focus ring: focusable objects in the order they were pushed, one highlighted. Arrow keys
/// move the focus (prev/next), OK clicks the focused object through its own touch handler.
///
///     tvm.push(item, [this](kite::TouchEvent& e) { onMenuTouch(e); });
///     tvm.show();     // highlight the focused entry
///     tvm.next();     // move on; the old entry gets a stationary touch, the new one a hover touch
///     tvm.click();    // the focused entry's handler gets a began and an ended touch
///
/// The focus index designates entry (index mod n), the remainder taking the index's sign; a negative
/// remainder or an empty ring designates nothing. Without loop mode the index is kept in 0..n-1 and
/// the ring does not wrap; with loop mode it never rests at 0 (0 becomes n) and wraps both ways.
/// Every focus shown is reported on the events channel as "focus" (index, name).
class TVManager {
public:
    void push(std::shared_ptr<kite::DisplayObject> target, TouchHandler touch, double scale = 1,
              FilterMaker createFilter = nullptr);
    /// Removes the first entry of `target`; the focus index stays, the object keeps any highlight.
    void remove(const kite::DisplayObject* target);

    void prev() { show(_idx - 1); }
    void next() { show(_idx + 1); }
    bool loop() const { return _loop; }
    void setLoop(bool loop) { _loop = loop; }
    /// The raw focus index (in loop mode it may exceed the number of entries).
    int index() const { return _idx; }
    void setIndex(int index) { show(index); }
    /// The focused object, or nullptr.
    std::shared_ptr<kite::DisplayObject> current() const;
    void click();
    /// Moves the highlight to `index`; -1 stands for the current index.
    void show(int index = -1);
    /// Takes the highlight off the focused entry (it gets a stationary touch); show() puts it back.
    void hide();

    int size() const { return static_cast<int>(_list.size()); }

private:
    std::shared_ptr<TVButton> designated() const;

    std::vector<std::shared_ptr<TVButton>> _list;
    int _idx = 0;
    bool _loop = false;
};

} // namespace velmi
