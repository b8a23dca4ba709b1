/*
 * Builds a small interactive scene from generated bitmaps, texts and three tiles, and moves a
 * highlighted focus between the tiles. create() constructs the scene, fills it through build() and
 * then connects the keys; keys and taps both end in setFocus() and bounce(). The two share _focus,
 * which decides the scale a tile rests at, and the tile's index also selects its entry in TILES.
 * Callbacks hold weak pointers, so none of them keeps the scene or its parts alive.
 */
#include "PreviewScene.h"

#include "platform/anim/AnimConverter.h"
#include "platform/anim/MovieClip.h"
#include "platform/core/Runtime.h"
#include "platform/core/Trace.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Filter.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Texture.h"
#include "platform/display/Touch.h"
#include "platform/display/Tween.h"

#include <algorithm>
#include <cmath>

namespace kite {

namespace {

constexpr double TILE_SIZE = 360;
constexpr double BOUNCE_SECONDS = 0.6;
constexpr double BOUNCE_FROM = 0.8; ///< of the tile's scale

// The position in TILES is also the tile's index in _tiles, so the table and the loop in build()
// must keep the same length.
struct TileLook {
    std::uint32_t color;
    std::uint32_t discColor;
    const char* label;
};
constexpr TileLook TILES[] = {
    {0xF28C28, 0xFFE066, "苹果 Apple"},
    {0x4CAF50, 0xFFFFFF, "小猫 Cat"},
    {0x3F7FBF, 0xFF5A5F, "汽车 Car"},
};

// A filled disc with a soft one-pixel edge.
std::shared_ptr<Bitmap> disc(int size, std::uint32_t rgb) {
    auto b = std::make_shared<Bitmap>();
    b->width = b->height = size;
    b->pixels.resize(static_cast<std::size_t>(size) * size * 4);
    // The radius stops one pixel short of the bitmap's edge, which leaves room for the soft rim.
    double c = size / 2.0, r = size / 2.0 - 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
            // Coverage falls from 1 to 0 across one pixel around the radius. For size 60 the
            // radius is 29: a pixel centre 28.5 from the middle is opaque, one at 29 gets alpha
            // 128 and one at 29.5 is clear.
            double a = std::clamp(r - d + 0.5, 0.0, 1.0);
            std::uint8_t* p = &b->pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            // The colour is stored at full strength whatever the alpha, in the byte order red,
            // green, blue, alpha.
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
            p[3] = static_cast<std::uint8_t>(std::lround(a * 255));
        }
    return b;
}

std::shared_ptr<Bitmap> checker(int size, int cell, std::uint32_t a, std::uint32_t b) {
    auto bm = std::make_shared<Bitmap>();
    bm->width = bm->height = size;
    bm->pixels.resize(static_cast<std::size_t>(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Cells whose column and row add up to an odd number take `a`, so the top left cell
            // takes `b`. With size 120 and cell 20 the board has 6 by 6 cells.
            std::uint32_t rgb = ((x / cell + y / cell) % 2) ? a : b;
            std::uint8_t* p = &bm->pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            p[0] = static_cast<std::uint8_t>(rgb >> 16);
            p[1] = static_cast<std::uint8_t>(rgb >> 8);
            p[2] = static_cast<std::uint8_t>(rgb);
            p[3] = 255;
        }
    return bm;
}

} // namespace

std::shared_ptr<PreviewScene> PreviewScene::create(const std::string& fontName) {
    auto scene = std::make_shared<PreviewScene>();
    // build() calls shared_from_this(), which needs a shared_ptr that already owns the scene, so
    // this work cannot move into the constructor.
    scene->build(fontName);
    // A strong pointer in the listener would keep the scene alive while it is registered, and the
    // destructor that removes the listener would not run.
    std::weak_ptr<PreviewScene> weak = scene;
    scene->_keyListener = Runtime::instance().addKeyListener([weak](KeyboardEvent& e) {
        if (auto s = weak.lock()) s->onKey(e);
    });
    return scene;
}

PreviewScene::~PreviewScene() {
    // An id of 0 means that no listener was added.
    if (_keyListener) Runtime::instance().removeKeyListener(_keyListener);
}

void PreviewScene::build(const std::string& fontName) {
    setName("preview");
    addChild(std::make_shared<Quad>(STAGE_WIDTH, STAGE_HEIGHT, 0x1E3A5F, 0x89C4E1));

    auto title = std::make_shared<TextField>(1700, 130, "Kite 引擎预览 · engine preview", fontName, 84,
                                             0xFFFFFF, true);
    title->setName("title");
    title->setX(110);
    title->setY(50);
    title->setHAlign(HAlign::Center);
    title->setVAlign(VAlign::Center);
    addChild(title);

    auto hint = std::make_shared<TextField>(
        1700, 60, "方向键移动焦点 · arrows move the focus, tap a tile to bounce it", fontName, 40, 0xDDE8F5);
    hint->setX(110);
    hint->setY(190);
    hint->setHAlign(HAlign::Center);
    addChild(hint);

    // Images made in code: a sun, two small moons and a turning checker board.
    auto sun = std::make_shared<Image>(Texture::fromBitmap(disc(160, 0xFFD23F)));
    sun->setName("sun");
    sun->setX(1700);
    sun->setY(40);
    addChild(sun);
    for (int i = 0; i < 2; ++i) {
        auto moon = std::make_shared<Image>(Texture::fromBitmap(disc(60, 0xF4F1DE)));
        moon->setX(70 + i * 90);
        moon->setY(70 + i * 30);
        moon->setAlpha(0.8);
        addChild(moon);
    }
    auto board = std::make_shared<Image>(Texture::fromBitmap(checker(120, 20, 0x222222, 0xEEEEEE)));
    board->setName("board");
    // The pivot is the middle of the 120-pixel board, so it turns in place, and x and y below give
    // its centre.
    board->setPivotX(60);
    board->setPivotY(60);
    board->setX(1780);
    board->setY(960);
    // The board owns this listener; a strong pointer to itself would form a cycle and never be
    // freed.
    std::weak_ptr<Image> weakBoard = board;
    board->addEventListener(EventType::ENTER_FRAME, [weakBoard](Event& e) {
        // Scaling by the passed time keeps the speed independent of the frame rate, and fmod keeps
        // the angle under 360.
        if (auto b = weakBoard.lock()) b->setRotation(std::fmod(b->rotation() + 45 * e.passedTime, 360));
    });
    addChild(board);

    for (int i = 0; i < 3; ++i) {
        auto tile = std::make_shared<Container>();
        tile->setName("tile" + std::to_string(i + 1));
        // With the pivot in the centre, focus and bounce scale the tile around its middle. The
        // centres lie at x 480, 960 and 1440; a focused tile reaches 216 to each side and its
        // neighbour 180, which leaves a gap of 84.
        tile->setPivotX(TILE_SIZE / 2);
        tile->setPivotY(TILE_SIZE / 2);
        tile->setX(480 + i * 480);
        tile->setY(600);
        tile->addChild(std::make_shared<Quad>(TILE_SIZE, TILE_SIZE, TILES[i].color));
        auto pic = std::make_shared<Image>(Texture::fromBitmap(disc(180, TILES[i].discColor)));
        pic->setX((TILE_SIZE - 180) / 2);
        pic->setY(50);
        tile->addChild(pic);
        auto label =
            std::make_shared<TextField>(TILE_SIZE - 20, 90, TILES[i].label, fontName, 56, 0xFFFFFF, true);
        label->setX(10);
        label->setY(250);
        label->setHAlign(HAlign::Center);
        label->setVAlign(VAlign::Center);
        tile->addChild(label);
        std::weak_ptr<PreviewScene> weakScene = std::static_pointer_cast<PreviewScene>(shared_from_this());
        std::weak_ptr<Container> weakTile = tile;
        tile->addEventListener(EventType::TOUCH, [weakScene, weakTile, i](Event& e) {
            auto scene = weakScene.lock();
            auto t = weakTile.lock();
            if (!scene || !t) return;
            if (static_cast<TouchEvent&>(e).getTouch(t.get(), TouchPhase::Ended)) {
                // The focus has to move first: bounce() takes the resting scale from _focus, and a
                // highlight() after it would stop the new tween.
                scene->setFocus(i);
                scene->bounce(i);
            }
        });
        _tiles.push_back(tile);
        addChild(tile);
    }

    _status = std::make_shared<TextField>(1700, 60, "", fontName, 40, 0xFFFFFF);
    _status->setX(110);
    _status->setY(940);
    _status->setHAlign(HAlign::Center);
    addChild(_status);
    // highlight() writes to _status and looks up the tile, so both must exist by now.
    highlight(_focus, true);

    // A timeline package converted by the engine and played in a loop: its nested spinner keeps turning
    // while the parent moves it between keyframes.
#ifdef KITE_PREVIEW_PACKAGE
    std::weak_ptr<PreviewScene> weakScene = std::static_pointer_cast<PreviewScene>(shared_from_this());
    AnimConverter::convert({KITE_PREVIEW_PACKAGE}, nullptr, [weakScene](std::shared_ptr<AnimBundle> bundle) {
        // The scene may be gone when the conversion reports back, and the bundle may be null; in
        // both cases nothing is added.
        auto scene = weakScene.lock();
        auto clip = scene && bundle ? bundle->createMovieClip("demo") : nullptr;
        if (!clip) return;
        clip->setName("package");
        clip->setX(1330);
        clip->setY(790);
        clip->setLoop(true);
        clip->play();
        scene->_bundle = bundle;
        scene->addChild(clip);
        trace("preview: playing the timeline package", KITE_PREVIEW_PACKAGE);
    });
#endif
}

void PreviewScene::highlight(int index, bool on) {
    auto& tile = _tiles[static_cast<std::size_t>(index)];
    // A bounce still running would go on writing the scale and override the one set here.
    Tweens::stopTweensOf(tile.get());
    tile->setScale(on ? FOCUS_SCALE : 1);
    tile->setFilter(on ? std::make_shared<GlowFilter>(GLOW_COLOR, 2, 1, 0.8) : nullptr);
    // Only the tile gaining the focus sets the text, so removing the old highlight leaves the
    // status line alone.
    if (on) _status->setText("焦点 focus: " + std::string(TILES[index].label));
}

void PreviewScene::setFocus(int index) {
    // The ends do not wrap: going left from tile 0 asks for -1, is clamped to 0 and returns below
    // without disturbing a running bounce.
    index = std::clamp(index, 0, static_cast<int>(_tiles.size()) - 1);
    if (index == _focus) return;
    // The old tile must lose its highlight while _focus still names it.
    highlight(_focus, false);
    _focus = index;
    highlight(_focus, true);
}

// The index is not clamped here, so callers must pass that of an existing tile.
void PreviewScene::bounce(int index) {
    auto& tile = _tiles[static_cast<std::size_t>(index)];
    double scale = index == _focus ? FOCUS_SCALE : 1;
    Tweens::stopTweensOf(tile.get());
    // Stopping the old tween first keeps repeated taps from adding up, since the start is taken
    // from the resting scale and not the current one: a focused tile starts at 1.2 * 0.8 = 0.96
    // and springs back to 1.2.
    tile->setScale(scale * BOUNCE_FROM);
    Tweens::to(tile, BOUNCE_SECONDS, {.scaleX = scale, .scaleY = scale}, Easing::EaseOutBack);
}

void PreviewScene::onKey(KeyboardEvent& e) {
    switch (e.keyCode()) {
    case KeyCode::LEFT:
    case KeyCode::UP:
        setFocus(_focus - 1);
        break;
    case KeyCode::RIGHT:
    case KeyCode::DOWN:
        setFocus(_focus + 1);
        break;
    case KeyCode::ENTER:
        bounce(_focus);
        break;
    case KeyCode::HOME:
    case KeyCode::BACK:
        // The event is stopped and its default action prevented before quitting, so the key counts
        // as handled here.
        e.stopImmediatePropagation();
        e.preventDefault();
        Runtime::instance().quit(0);
        break;
    default:
        break;
    }
}

} // namespace kite
