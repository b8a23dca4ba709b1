/*
 * Keeps a sliding window over a numbered series in arrImage, ordered left to right. init fills it
 * around index; next and prev then shift index, add the neighbour that comes into reach, tween the
 * slots to their new places and drop the one that fell out. Contents come from the create callback
 * and go back through destroy. Targets are chosen by the window's size after the insertion, so the
 * order of these steps matters.
 */
#include "views/SlideManager.h"

#include "platform/display/Tween.h"

#include <cmath>

namespace velmi {

SlideManager::SlideManager(const Vars& options) {
    arrX = options.numbers("xs").value_or(std::vector<double>{});
    arrY = options.numbers("ys").value_or(std::vector<double>{});
    arrScale = options.numbers("ss").value_or(std::vector<double>{});
    // Left, centre and right are read as entries 0, 1 and 2 without checks, so each list gets
    // exactly three; missing positions become 0 and missing scales 1.
    arrX.resize(3, 0);
    arrY.resize(3, 0);
    arrScale.resize(3, 1);
    lx = options.integer("lx").value_or(0);
    ly = options.integer("ly").value_or(0);
    rx = options.integer("rx").value_or(0);
    ry = options.integer("ry").value_or(0);
    index = options.integer("index").value_or(1);
    max = options.integer("max").value_or(1);
    duration = options.number("duration").value_or(0.8);
    create = options.createAction("create");
    destroy = options.displayAction("destroy");
    _action = options.action("action");
}

SlideBlock SlideManager::createBlock(int itemIndex, double x, double y, double scale, double alpha) {
    SlideBlock block;
    block.index = itemIndex;
    block.content = create ? create(itemIndex) : nullptr;
    // An empty container stands in for missing content, so the slot still counts towards the
    // window size that next and prev test.
    if (!block.content) block.content = std::make_shared<kite::Container>();
    addChild(block.content);
    // Slots are made at whole-number positions; tweens take their targets unchanged.
    block.content->setX(std::trunc(x));
    block.content->setY(std::trunc(y));
    block.content->setScale(scale);
    block.content->setAlpha(alpha);
    return block;
}

void SlideManager::release(SlideBlock block) {
    if (!block.content) return;
    removeChild(block.content);
    if (destroy) destroy(block.content);
}

void SlideManager::init() {
    arrImage.clear();
    if (index > 1) arrImage.push_back(createBlock(index - 1, arrX[0], arrY[0], arrScale[0], 1));
    arrImage.push_back(createBlock(index, arrX[1], arrY[1], arrScale[1], 1));
    if (index < max) arrImage.push_back(createBlock(index + 1, arrX[2], arrY[2], arrScale[2], 1));
}

namespace {

// Where one slot of a move goes: a side or centre slot (with its scale) or an exit (position only).
struct Target {
    double x, y;
    bool scaled;
    double scale;
};

void slideTo(const SlideBlock& block, const Target& t, double duration, const SlideManager::Action& action) {
    if (!block.content) return;
    kite::TweenProps props;
    props.x = t.x;
    props.y = t.y;
    if (t.scaled) {
        props.scaleX = t.scale;
        props.scaleY = t.scale;
    }
    kite::Tweens::to(block.content, duration, props, kite::Easing::EaseOut, [action] {
        if (action) action();
    });
}

} // namespace

void SlideManager::next() {
    direct = 1;
    ++index;
    // At the last item the index is put back and nothing moves, though direct has already changed.
    if (index > max) {
        index = max;
        return;
    }
    if (index < max) arrImage.push_back(createBlock(index + 1, rx, ry, arrScale[2], 1));

    Target exitLeft{double(lx), double(ly), false, 1};
    Target s0{arrX[0], arrY[0], true, arrScale[0]}, s1{arrX[1], arrY[1], true, arrScale[1]},
        s2{arrX[2], arrY[2], true, arrScale[2]};
    std::vector<Target> targets;
    // With max 32, going from 1 to 2 gives items 1 to 3 and none leaves; from 2 to 3 gives 1 to 4
    // and item 1 exits; from 31 to 32 adds nothing, so the index test is what sends item 30 out.
    size_t n = arrImage.size();
    if (n == 4)
        targets = {exitLeft, s0, s1, s2};
    else if (n == 3 && index == max)
        targets = {exitLeft, s0, s1};
    else if (n == 3)
        targets = {s0, s1, s2};
    else if (n == 2)
        targets = {exitLeft, s1};
    Action action = _action; // the action held when the move starts
    for (size_t i = 0; i < targets.size() && i < n; ++i)
        slideTo(arrImage[i], targets[i], duration, action);

    // Removal comes after the tweens are set up because targets pair with arrImage by position.
    // With max 2 both items stay, so prev can bring item 1 back.
    if (n > 3 || (index == max && n > 2)) {
        SlideBlock leaving = arrImage.front();
        arrImage.erase(arrImage.begin());
        release(leaving);
    }
}

void SlideManager::prev() {
    direct = -1;
    --index;
    if (index < 1) {
        index = 1;
        return;
    }
    // Inserting at the front keeps the left-to-right order that the target lists rely on.
    if (index > 1) arrImage.insert(arrImage.begin(), createBlock(index - 1, lx, ly, arrScale[0], 1));

    Target exitRight{double(rx), double(ry), false, 1};
    Target s0{arrX[0], arrY[0], true, arrScale[0]}, s1{arrX[1], arrY[1], true, arrScale[1]},
        s2{arrX[2], arrY[2], true, arrScale[2]};
    std::vector<Target> targets;
    size_t n = arrImage.size();
    if (n == 4)
        targets = {s0, s1, s2, exitRight};
    else if (n == 3 && index == 1)
        targets = {s1, s2, exitRight};
    else if (n == 3)
        targets = {s0, s1, s2};
    else if (n == 2)
        targets = {s1, exitRight};
    Action action = _action;
    for (size_t i = 0; i < targets.size() && i < n; ++i)
        slideTo(arrImage[i], targets[i], duration, action);

    if (n > 3 || (index == 1 && n > 2)) {
        SlideBlock leaving = arrImage.back();
        arrImage.pop_back();
        release(leaving);
    }
}

void SlideManager::dispose() {
    while (!arrImage.empty()) {
        SlideBlock block = arrImage.back();
        // The slot leaves the array before destroy runs, so the callback does not find it among
        // the live slots.
        arrImage.pop_back();
        release(block);
    }
    kite::Container::dispose();
}

} // namespace velmi
