/*
 * Keeps the focusable entries in a list and moves one highlight along it; showing, hiding and
 * clicking all find their entry by mapping the raw index through designated().
 */
#include "views/TVManager.h"

#include "platform/core/EventLog.h"

namespace velmi {

void TVManager::push(std::shared_ptr<kite::DisplayObject> target, TouchHandler touch, double scale,
                     FilterMaker createFilter) {
    _list.push_back(
        std::make_shared<TVButton>(std::move(target), std::move(touch), scale, std::move(createFilter)));
}

void TVManager::remove(const kite::DisplayObject* target) {
    for (auto it = _list.begin(); it != _list.end(); ++it) {
        if ((*it)->target().get() == target) {
            _list.erase(it);
            return;
        }
    }
}

std::shared_ptr<TVButton> TVManager::designated() const {
    int n = size();
    if (n == 0) return nullptr;
    // With three entries, index 4 gives entry 1, index 3 gives entry 0, and -2 stays negative and
    // gives none.
    int r = _idx % n; // C++ keeps the sign of the dividend, as the ring wants
    if (r < 0) return nullptr;
    return _list[static_cast<size_t>(r)];
}

std::shared_ptr<kite::DisplayObject> TVManager::current() const {
    auto entry = designated();
    return entry ? entry->target() : nullptr;
}

void TVManager::click() {
    // Hold the entry: its handler may change the ring.
    if (auto entry = designated()) entry->click();
}

void TVManager::hide() {
    if (auto entry = designated()) entry->toggle(false);
}

void TVManager::show(int index) {
    // prev() from index 0 also arrives as -1, so without loop mode the focus stays at 0.
    if (index == -1) index = _idx;
    if (_idx != index) {
        // Must come before `_idx` changes, because designated() reads it.
        if (auto old = designated()) old->toggle(false);
    }
    _idx = index;
    int n = size();
    if (!_loop) {
        // An empty ring passes through -1 here and ends at 0.
        if (_idx >= n) _idx = n - 1;
        if (_idx < 0) _idx = 0;
    } else if (_idx == 0) {
        // With three entries, prev() from 1 arrives as 0 and is stored as 3, which designates
        // entry 0; the following prev() gives 2, the last entry.
        _idx = n;
    }
    if (auto entry = designated()) {
        entry->toggle(true);
        if (kite::EventLog::enabled()) {
            auto target = entry->target();
            kite::EventLog::emit("focus",
                                 {{"index", _idx}, {"name", target ? target->name() : std::string()}});
        }
    }
}

} // namespace velmi
