/*
 * Lets the stored settings be changed by remote or finger, one clip per row. No value is kept
 * here: valueOf() reads the current one as an index, the input handlers add a step to it, and
 * setValue() wraps, stores and shows the result. bind() has to come first, as it fills the clip
 * table and the focus ring that the other methods work on; startup() then redraws the rows at each
 * showing.
 */
#include "views/ParentUI.h"

#include "platform/core/EventLog.h"
#include "utils/AppTrack.h"
#include "utils/ParentSettings.h"
#include "views/TVButtonEvent.h"
#include "views/UIDirector.h"

#include <algorithm>
#include <array>
#include <string>

namespace velmi {

namespace {

// Where a row's value pill lies, as shares of the row's width from its left edge, and the share of the
// pill at each end that holds its arrow ("‹" on the left, "›" on the right).
constexpr double PILL_LEFT = 0.562;
constexpr double PILL_RIGHT = 0.982;
constexpr double ARROW_SHARE = 0.25;

} // namespace

namespace {

// Where `value` stands in `choices`; 0 when it is not there.
template <typename T, std::size_t N> int indexIn(const std::array<T, N>& choices, T value) {
    auto at = std::find(choices.begin(), choices.end(), value);
    // A stored value missing from the list thus counts as the first choice, and the next step on
    // stores the second.
    return at == choices.end() ? 0 : int(at - choices.begin());
}

} // namespace

int ParentUI::valueCount(int row) {
    switch (row) {
    case PRONOUNCE:
        return int(ParentSettings::PRONOUNCE_CHOICES.size());
    case STAGE:
        return int(ParentSettings::STAGE_PERCENTS.size());
    default:
        return 2;
    }
}

int ParentUI::valueOf(int row) {
    switch (row) {
    case PINYIN:
        return ParentSettings::showPinyin() ? 1 : 0;
    case FIRST_LANGUAGE:
        return ParentSettings::firstLanguage() == ParentSettings::Language::English ? 1 : 0;
    case PRONOUNCE:
        return indexIn(ParentSettings::PRONOUNCE_CHOICES, ParentSettings::pronounce());
    case STAGE:
        return indexIn(ParentSettings::STAGE_PERCENTS, ParentSettings::stagePercent());
    case EXIT_FOCUS:
        return ParentSettings::exitFocusNo() ? 1 : 0;
    case USAGE_DATA:
        return ParentSettings::usageData() ? 0 : 1;
    default:
        return 0;
    }
}

void ParentUI::setValue(int row, int index) {
    if (row < 0 || row >= ROWS) return;
    int n = valueCount(row);
    // C++ keeps the sign of the dividend in a remainder, so n is added before the second one: with
    // n = 2, index -1 gives -1, then 1, the last value; index 2 gives 0.
    index = ((index % n) + n) % n;
    switch (row) {
    case PINYIN:
        ParentSettings::setShowPinyin(index == 1);
        break;
    case FIRST_LANGUAGE:
        ParentSettings::setFirstLanguage(index == 1 ? ParentSettings::Language::English
                                                    : ParentSettings::Language::Chinese);
        break;
    case PRONOUNCE:
        ParentSettings::setPronounce(ParentSettings::PRONOUNCE_CHOICES[std::size_t(index)]);
        break;
    case STAGE:
        ParentSettings::setStagePercent(ParentSettings::STAGE_PERCENTS[std::size_t(index)]);
        UIDirector::applyInset();
        break;
    case EXIT_FOCUS:
        ParentSettings::setExitFocusNo(index == 1);
        break;
    case USAGE_DATA:
        ParentSettings::setUsageData(index == 0);
        AppTrack::usageDataChanged();
        break;
    }
    kite::EventLog::emit("corner.change", {{"row", row}, {"value", index}});
    showRow(row);
}

void ParentUI::showRow(int row) {
    if (_rows[row]) _rows[row]->gotoAndStop(valueOf(row) + 1);
}

void ParentUI::bind() {
    if (rootMc()) rootMc()->gotoAndStop(1);
    // The listeners end up in this screen's own touch table and focus ring, where a shared pointer
    // would keep the screen alive for good.
    std::weak_ptr<UI> weak = weakSelf();
    for (int row = 0; row < ROWS; ++row) {
        _rows[row] = getClip("mcOpt" + std::to_string(row + 1));
        // A row without a clip stays null and out of the ring; the rest still work.
        if (!_rows[row]) continue;
        showRow(row);
        attachTouchEvent(
            _rows[row],
            [weak, row](kite::TouchEvent& e) {
                auto ui = std::static_pointer_cast<ParentUI>(weak.lock());
                const kite::Touch* ended = ui ? e.getTouch(ui.get(), kite::TouchPhase::Ended) : nullptr;
                if (!ended) return;
                // OK on the focused row steps it on; a finger also takes the focus to the row it tapped,
                // and steps back on the pill's "‹".
                int step = 1;
                // A remote click carries the position (0, 0), so only a finger's touch is checked
                // against the arrow.
                if (!dynamic_cast<TVButtonEvent*>(&e)) {
                    step = ui->stepAt(row, ended->globalX, ended->globalY);
                    ui->focusRow(row);
                }
                ui->setValue(row, valueOf(row) + step);
            },
            true);
    }
    if (auto close = getItem("btnClose"))
        attachTouchEvent(close, [weak](kite::TouchEvent& e) {
            auto ui = weak.lock();
            if (ui && e.getTouch(ui.get(), kite::TouchPhase::Ended)) UIDirector::closeBox(ui);
        });
}

void ParentUI::startup() {
    for (int row = 0; row < ROWS; ++row)
        showRow(row);
    tvm().setIndex(0);
}

int ParentUI::stepAt(int row, double globalX, double globalY) const {
    const auto& clip = _rows[row];
    if (!clip) return 1;
    // Bounds and tap are both taken in the clip's own coordinates, so a clip enlarged by the focus
    // highlight still measures right.
    kite::Rect box = clip->getBounds(clip.get());
    if (box.width <= 0) return 1;
    double share = (clip->globalToLocal({globalX, globalY}).x - box.x) / box.width;
    // 0.42 of the width times 0.25 is 0.105, so shares from 0.562 up to about 0.667 step back;
    // 0.3, left of the pill, steps on like the rest.
    double arrow = (PILL_RIGHT - PILL_LEFT) * ARROW_SHARE;
    return share >= PILL_LEFT && share < PILL_LEFT + arrow ? -1 : 1;
}

void ParentUI::focusRow(int row) {
    // The ring holds the rows that exist, in order.
    int index = 0;
    // If row 1 has no clip, row 3 is entry 2 of the ring.
    for (int r = 0; r < row; ++r)
        if (_rows[r]) ++index;
    if (tvm().index() != index) tvm().setIndex(index);
}

int ParentUI::focusedRow() {
    auto focused = tvm().current();
    for (int row = 0; row < ROWS; ++row)
        if (focused && focused == _rows[row]) return row;
    return 0;
}

// The inherited version calls onTVLeft(), which here changes a value, so the ring is moved
// directly.
void ParentUI::onTVUp() {
    tvm().prev();
}

void ParentUI::onTVDown() {
    tvm().next();
}

void ParentUI::onTVLeft() {
    int row = focusedRow();
    setValue(row, valueOf(row) - 1);
}

void ParentUI::onTVRight() {
    int row = focusedRow();
    setValue(row, valueOf(row) + 1);
}

void ParentUI::onTVBack() {
    UIDirector::closeBox(self());
}

} // namespace velmi
