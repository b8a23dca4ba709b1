#include "platform/sdl/SdlRenderer.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/sdl/DamageRegion.h"
#include "platform/sdl/SdlHandles.h"
#include "platform/sdl/SdlRenderContext.h"
#include "platform/sdl/SdlTexture.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kite {

namespace {

// Marks a source the renderer refused (too large, or the upload failed), so it is not tried every frame.
class RefusedTexture : public GpuTexture {
public:
    explicit RefusedTexture(const SdlRenderContext* context) : context(context) {}
    // Only compared by address, never dereferenced, so a source refused by one context is tried
    // again on another.
    const SdlRenderContext* context;
};

// Values outside 0 to 1 are clamped before rounding: 0.5 gives 128, 1.2 gives 255.
Uint8 byte(double v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

SDL_Color rgba(std::uint32_t rgb, double alpha) {
    return {static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb),
            byte(alpha)};
}

// Whether the rectangle (x, y, w, h) drawn through `m` covers any of `area`: its bounds overlap the area
// and it has a size.
bool coversPixels(const Matrix& m, double x, double y, double w, double h, const Rect& area) {
    const Point corners[4] = {m.apply({x, y}), m.apply({x + w, y}), m.apply({x + w, y + h}),
                              m.apply({x, y + h})};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const bool sized = std::abs(m.a * m.d - m.b * m.c) * std::abs(w * h) > 0;
    return sized && x1 > area.x && x0 < area.x + area.width && y1 > area.y && y0 < area.y + area.height;
}

SDL_Vertex vertex(const Matrix& m, double x, double y, SDL_Color c, float u = 0, float v = 0) {
    Point p = m.apply({x, y});
    return {{static_cast<float>(p.x), static_cast<float>(p.y)}, c, {u, v}};
}

} // namespace

SdlRenderer::SdlRenderer(std::shared_ptr<SdlRenderContext> context)
    : _context(context), _text(context), _glow(context) {
    TextureUploader::setCurrent(this);
}

SdlRenderer::~SdlRenderer() {
    TextureUploader::clearCurrent(this);
}

// Takes only sources whose pixels are at hand; unlike a draw, it never makes upload() call
// restorePixels().
void SdlRenderer::uploadNow(TextureSource& source) {
    if (source.bitmap()) upload(source);
}

// The stage size is kept with the viewport because draw() drops a viewport that was set for
// another stage size and fits a new one.
void SdlRenderer::setViewport(const Rect& viewport, int stageWidth, int stageHeight) {
    _viewport = viewport;
    _stageWidth = stageWidth;
    _stageHeight = stageHeight;
}

void SdlRenderer::outputSize(int& w, int& h) const {
    // A failed query reads as 0 x 0, which the read-back methods treat as having no picture.
    if (SDL_GetRendererOutputSize(_context->renderer(), &w, &h) != 0) w = h = 0;
}

Rect SdlRenderer::viewport() const {
    if (_viewport) return *_viewport;
    int w, h;
    outputSize(w, h);
    if (_stageWidth <= 0 || _stageHeight <= 0) return {0, 0, static_cast<double>(w), static_cast<double>(h)};
    return fitShowAll(_stageWidth, _stageHeight, w, h);
}

void SdlRenderer::render(Stage& stage, Container& overlay) {
    if (!_context->renderer()) return;
    draw(stage, overlay);
    // Must come before the present: SDL leaves the back buffer's content undefined after it.
    if (_screenshot) takePendingScreenshot();
    present();
}

void SdlRenderer::draw(Stage& stage, Container& overlay) {
    SDL_Renderer* r = _context->renderer();
    if (!r) return;
    waitForPreviousFrame(r);
    const Matrix view = fitStage(stage);
    _list.clear();
    _visible = _viewport; // pictures wholly outside it are neither drawn nor uploaded
    drawObject(stage, view, 1, _list);
    drawObject(overlay, view, 1, _list);
    _visible.reset();
    _lastQuads = _list.quadCount();

    const Rect& vp = *_viewport;
    SDL_Rect clip{static_cast<int>(std::lround(vp.x)), static_cast<int>(std::lround(vp.y)),
                  static_cast<int>(std::lround(vp.width)), static_cast<int>(std::lround(vp.height))};
    int ow, oh;
    outputSize(ow, oh);
    _area = {};
    _area.window = static_cast<double>(ow) * oh;
    SDL_Texture* frame = nullptr;
    const DamageRegion::Plan damage = damageOfFrame(clip, ow, oh, frame);
    paint(r, damage, clip, frame, ow, oh);
    for (double a : _area.calls)
        _area.shaded += a;
    _glow.endFrame();
}

void SdlRenderer::waitForPreviousFrame(SDL_Renderer* r) {
    if (!_unfinished) return;
    // Reading one pixel back waits until the GPU has drawn the frame before (not the present itself,
    // so that a frame counts as shown when it is handed over, and the GPU draws while the loop waits).
    _unfinished = false;
    Uint32 pixel;
    SDL_Rect one{0, 0, 1, 1};
    SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
}

// Fits the stage into the output the first time (and when its size changes); the stage's view matrix.
Matrix SdlRenderer::fitStage(const Stage& stage) {
    if (!_viewport || _stageWidth != stage.stageWidth() || _stageHeight != stage.stageHeight()) {
        // No viewport for this stage yet: fit it into the whole output.
        int w, h;
        outputSize(w, h);
        _viewport = fitShowAll(stage.stageWidth(), stage.stageHeight(), w, h);
        _stageWidth = stage.stageWidth();
        _stageHeight = stage.stageHeight();
    }
    const Rect& vp = *_viewport;
    Matrix view{vp.width / _stageWidth, 0, 0, vp.height / _stageHeight, vp.x, vp.y};
    _pixelsPerUnit = vp.width / _stageWidth;
    return view;
}

// Whether frames are drawn straight into the window, which keeps what the frame before drew (or an older
// frame, of a known age), rather than into the kept texture.
bool SdlRenderer::drawsIntoWindow() const {
    return _retain && (_windowKeepsFrames || _buffer);
}

// What this frame must draw: the whole stage, or only where it differs from the frame kept from before
// (and, in a window back buffer older than that frame, where the frames since changed). `frame` is the
// texture that keeps frames, when the window does not keep them itself.
DamageRegion::Plan SdlRenderer::damageOfFrame(const SDL_Rect& clip, int ow, int oh, SDL_Texture*& frame) {
    auto keys = _list.quadKeys();
    const bool inWindow = drawsIntoWindow();
    frame = inWindow ? nullptr : retainedFrame(ow, oh);
    const bool kept = inWindow || frame;
    const bool valid =
        kept && _frameValid && SDL_RectEquals(&clip, &_frameClip) && ow == _frameWidth && oh == _frameHeight;
    DamageRegion::Plan diff;
    if (valid)
        diff = DamageRegion::plan(_frameKeys, keys, clip);
    else
        diff.redraw = {clip};
    if (!valid) _history.clear(); // older buffers hold another layout, or nothing known
    const int age = inWindow && !_windowKeepsFrames ? _buffer->age() : 1;
    DamageRegion::Plan damage = valid ? _history.planFor(diff, age, clip) : diff;
    _history.drawn(diff, clip);
    _frameKeys = std::move(keys);
    _frameClip = clip;
    _frameWidth = ow;
    _frameHeight = oh;
    _frameValid = kept;
    _lastDamage = damage.redraw;
    _lastDamage.insert(_lastDamage.end(), damage.over.begin(), damage.over.end());
    if (damage.over.empty() && damage.redraw.size() == 1 && SDL_RectEquals(&damage.redraw.front(), &clip))
        _unpresented = {SDL_Rect{0, 0, ow, oh}}; // drawn whole, the bars too
    else
        for (const SDL_Rect& r : _lastDamage)
            _unpresented.push_back(r);
    return damage;
}

void SdlRenderer::paint(SDL_Renderer* r, const DamageRegion::Plan& damage, const SDL_Rect& clip,
                        SDL_Texture* frame, int ow, int oh) {
    auto countCalls = [this](const SDL_Rect& where, const std::vector<bool>& hidden) {
        auto areas = _list.shadedAreas(SDL_FRect{static_cast<float>(where.x), static_cast<float>(where.y),
                                                 static_cast<float>(where.w), static_cast<float>(where.h)},
                                       &hidden);
        _area.calls.insert(_area.calls.end(), areas.begin(), areas.end());
    };
    // GL keeps a window's rows bottom up and a texture's top down, and pixel centres that fall exactly on
    // an edge go to one side by the rows' direction. So the kept frame is drawn upside down and copied
    // back turned over: its pixels are those the window would have had.
    const bool turn =
        frame && _context->info().name && std::string(_context->info().name).rfind("opengl", 0) == 0;
    auto turned = [turn, oh](SDL_Rect rect) {
        if (turn) rect.y = oh - rect.y - rect.h;
        return rect;
    };
    const DrawList& list =
        turn ? (_turned = _list.transformed(Matrix{1, 0, 0, -1, 0, static_cast<double>(oh)})) : _list;
    SDL_SetRenderTarget(r, frame);
    const bool whole =
        damage.over.empty() && damage.redraw.size() == 1 && SDL_RectEquals(&damage.redraw.front(), &clip);
    const std::optional<Fold> fold = whole && _foldVeils ? foldOf(r, list, clip) : std::nullopt;
    if (whole) {
        SDL_RenderSetClipRect(r, nullptr);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
        const SDL_Color c = fold ? fold->clear : SDL_Color{0, 0, 0, 255};
        SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
        SDL_RenderClear(r);
        if (fold) {
            // The bars stay black.
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            const SDL_Rect bars[4] = {{0, 0, ow, clip.y},
                                      {0, clip.y + clip.h, ow, oh - clip.y - clip.h},
                                      {0, clip.y, clip.x, clip.h},
                                      {clip.x + clip.w, clip.y, ow - clip.x - clip.w, clip.h}};
            for (const SDL_Rect& bar : bars)
                if (bar.w > 0 && bar.h > 0) {
                    const SDL_Rect t = turned(bar);
                    SDL_RenderFillRect(r, &t);
                    _area.calls.push_back(static_cast<double>(bar.w) * bar.h);
                }
        }
    }
    // Every quad where the frame is drawn again; only the quads laid on top where the kept pixels already
    // show what is under them. Each rect is cut along the largest opaque parts, and in each piece what an
    // opaque part drawn later covers is left out.
    // SDL's software renderer maps a texture onto a triangle cut by the clip rect a little differently for
    // each clip, so a quad drawn in two pieces would not match itself: it draws every rect whole.
    const bool cut = !(_context->info().flags & SDL_RENDERER_SOFTWARE);
    auto drawIn = [&](const SDL_Rect& rect, std::size_t from) {
        for (const SDL_Rect& d :
             cut ? DamageRegion::splitByCovers(_frameKeys, from, rect) : std::vector{rect}) {
            const SDL_Rect t = turned(d);
            SDL_RenderSetClipRect(r, &t);
            bool covered = false;
            std::vector<bool> hidden = DamageRegion::hiddenIn(_frameKeys, d, covered, from);
            bool foldedHere = false;
            if (fold) {
                hidden[fold->veil] = true;
                foldedHere = !hidden[fold->under];
                hidden[fold->under] = true;
            }
            if (!whole && !covered && from == 0) {
                // What is under the stage's content there, as the whole frame's clear leaves it.
                SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_NONE);
                SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
                SDL_RenderFillRect(r, &t);
                _area.calls.push_back(static_cast<double>(d.w) * d.h);
            }
            if (foldedHere) {
                // The stage's bottom with the veil over it in one pass, over the veil's colour.
                fold->bottom.submit(r, fold->mode);
                const auto areas =
                    fold->bottom.shadedAreas(SDL_FRect{static_cast<float>(t.x), static_cast<float>(t.y),
                                                       static_cast<float>(t.w), static_cast<float>(t.h)});
                _area.calls.insert(_area.calls.end(), areas.begin(), areas.end());
            }
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND); // untextured geometry blends by the draw mode
            list.submit(r, hidden);
            countCalls(d, hidden);
        }
    };
    for (const SDL_Rect& d : damage.redraw)
        drawIn(d, 0);
    for (const SDL_Rect& d : damage.over)
        drawIn(d, damage.from);
    SDL_RenderSetClipRect(r, nullptr);
    if (frame) {
        // The kept frame onto the window, pixel for pixel.
        SDL_SetRenderTarget(r, nullptr);
        SDL_RenderCopyEx(r, frame, nullptr, nullptr, 0, nullptr, turn ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        _area.calls.push_back(_area.window);
    }
}

// A whole frame whose stage is an opaque picture with a translucent colour laid all over it (a dim or
// a veil), each pixel the picture's times (1 - a) plus the colour's times a, is drawn in one pass: the
// frame is cleared to the colour's share and the picture added at its (1 - a) share.
std::optional<SdlRenderer::Fold> SdlRenderer::foldOf(SDL_Renderer* r, const DrawList& list,
                                                     const SDL_Rect& clip) {
    const auto& keys = _frameKeys;
    auto holds = [&clip](const SDL_FRect& f) {
        return f.x <= clip.x && f.y <= clip.y && f.x + f.w >= clip.x + clip.w && f.y + f.h >= clip.y + clip.h;
    };
    std::size_t under = keys.size();
    for (std::size_t i = keys.size(); i-- > 0;)
        if (keys[i].opaque() && holds(keys[i].cover)) {
            under = i;
            break;
        }
    if (under + 1 >= keys.size()) return std::nullopt;
    const std::size_t veil = under + 1;
    if (!keys[veil].flat || keys[veil].opaque() || !holds(keys[veil].bounds)) return std::nullopt;
    const SDL_Vertex* v = _list.corners(veil);
    const SDL_Vertex* u = _list.corners(under);
    auto sameColour = [](const SDL_Vertex* q) {
        for (int i = 1; i < 4; ++i)
            if (std::memcmp(&q[i].color, &q[0].color, sizeof(SDL_Color)) != 0) return false;
        return true;
    };
    if (!v || !u || !sameColour(v) || !sameColour(u) || u[0].color.a != 255) return std::nullopt;
    const SDL_Color texel = *keys[veil].flat, tint = v[0].color;
    // The veil's alpha as the GPU takes it; the picture's vertex alpha gives it to the nearest 255th.
    const double a = texel.a / 255.0 * (tint.a / 255.0);
    const double alpha = std::round(a * 255);
    if (alpha <= 0 || alpha >= 255) return std::nullopt;
    static const SDL_BlendMode ADD_UNDER = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
        SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
    // Only where the renderer can blend so (the software renderer cannot). SDL takes a blend mode for
    // drawing and for textures alike, so asking once for drawing answers both.
    if (!_foldBlendWorks) {
        SDL_BlendMode drawMode = SDL_BLENDMODE_BLEND;
        SDL_GetRenderDrawBlendMode(r, &drawMode);
        _foldBlendWorks = SDL_SetRenderDrawBlendMode(r, ADD_UNDER) == 0;
        SDL_SetRenderDrawBlendMode(r, drawMode);
    }
    if (!*_foldBlendWorks) return std::nullopt;
    auto share = [a](Uint8 texelChannel, Uint8 tintChannel) {
        return static_cast<Uint8>(std::lround(texelChannel * (tintChannel / 255.0) * a));
    };
    Fold fold{under, veil,
              SDL_Color{share(texel.r, tint.r), share(texel.g, tint.g), share(texel.b, tint.b), 255},
              list.single(under).transformed(Matrix{}, alpha / 255), ADD_UNDER};
    return fold;
}

SDL_Texture* SdlRenderer::retainedFrame(int w, int h) {
    if (!_retain || w <= 0 || h <= 0) return nullptr;
    if (_frame && _frame->belongsTo(_context.get()) && _frame->width() == w && _frame->height() == h)
        return _frame->sdl();
    _frame.reset();
    _frameValid = false;
    SDL_Texture* t =
        SDL_CreateTexture(_context->renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!t) {
        trace("no kept frame (every frame is drawn whole):", SDL_GetError());
        _retain = false;
        return nullptr;
    }
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    _frame = std::make_unique<SdlTexture>(_context, t);
    return t;
}

void SdlRenderer::invalidateFrame() {
    _frameValid = false;
}

void SdlRenderer::setRetainFrames(bool retain) {
    _retain = retain;
    if (!retain) _frame.reset();
    _frameValid = false;
}

void SdlRenderer::setWindowBuffer(std::unique_ptr<WindowBuffer> buffer) {
    _buffer = std::move(buffer);
    if (_buffer) _frame.reset();
    _frameValid = false;
}

bool SdlRenderer::presentsWait() const {
    if (_buffer && _buffer->presentsItself()) return false;
    return (_context->info().flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

void SdlRenderer::present() {
    SDL_Renderer* r = _context->renderer();
    if (_buffer && _buffer->presentsItself() && drawsIntoWindow()) {
        // Only what was drawn goes to the window; the back buffer keeps the whole frame.
        SDL_RenderFlush(r);
        int ow = 0, oh = 0;
        outputSize(ow, oh);
        _buffer->present(_unpresented, oh);
    } else {
        SDL_RenderPresent(r);
    }
    _unpresented.clear();
    _history.presented();
    _unfinished = _finishFrames;
    ++_presented;
    if (onPresent) onPresent();
}

void SdlRenderer::drawObject(DisplayObject& object, const Matrix& parent, double parentAlpha, DrawList& out) {
    if (!object.visible() || object.alpha() <= 0) return;
    Matrix m = parent * object.transformationMatrix();
    double alpha = parentAlpha * object.alpha();
    if (auto* glow = dynamic_cast<const GlowFilter*>(object.filter().get())) {
        // The content is collected in the object's own space at its pixel scale, so that the halo made
        // from it stays valid while the object only moves, turns or scales a little.
        double scale = SdlTextRenderer::quantizeScale(std::sqrt(std::abs(m.a * m.d - m.b * m.c)));
        // It is collected opaque, so that a fading object keeps its halo and fades with it.
        DrawList content;
        const std::optional<Rect> visible = std::exchange(_visible, std::nullopt); // not in window space
        drawContent(object, Matrix{scale, 0, 0, scale, 0, 0}, 1, content);
        _visible = visible;
        Matrix toWindow = m * Matrix{1 / scale, 0, 0, 1 / scale, 0, 0};
        if (auto halo = _glow.halo(object, *glow, content, _pixelsPerUnit)) {
            const SDL_FRect& h = halo->rect;
            SDL_Color tint = halo->tint;
            tint.a = byte(alpha); // the halo fades with its object
            SDL_Vertex corners[4] = {vertex(toWindow, h.x, h.y, tint, 0, 0),
                                     vertex(toWindow, h.x + h.w, h.y, tint, 1, 0),
                                     vertex(toWindow, h.x + h.w, h.y + h.h, tint, 1, 1),
                                     vertex(toWindow, h.x, h.y + h.h, tint, 0, 1)};
            out.addQuad(halo->texture->sdl(), SDL_ScaleModeLinear, corners);
        }
        out.append(content.transformed(toWindow, alpha));
        return;
    }
    drawContent(object, m, alpha, out);
}

// Expects m and alpha to include the object's own transformation and alpha already. The object's
// own picture goes in before its children, which therefore cover it; the container test stands
// apart from the chain above it, so an object can have both.
void SdlRenderer::drawContent(DisplayObject& object, const Matrix& m, double alpha, DrawList& out) {
    if (auto* quad = dynamic_cast<Quad*>(&object))
        drawQuad(*quad, m, alpha, out);
    else if (auto* image = dynamic_cast<Image*>(&object))
        drawImage(*image, m, alpha, out);
    else if (auto* field = dynamic_cast<TextField*>(&object))
        drawText(*field, m, alpha, out);
    if (auto* container = dynamic_cast<Container*>(&object))
        for (const auto& child : container->children())
            if (child) drawObject(*child, m, alpha, out);
}

void SdlRenderer::drawQuad(const Quad& quad, const Matrix& m, double alpha, DrawList& out) {
    double w = quad.quadWidth(), h = quad.quadHeight();
    SDL_Color top = rgba(quad.topColor(), alpha), bottom = rgba(quad.bottomColor(), alpha);
    SDL_Vertex corners[4] = {vertex(m, 0, 0, top), vertex(m, w, 0, top), vertex(m, w, h, bottom),
                             vertex(m, 0, h, bottom)};
    const bool opaque = top.a == 255 && m.b == 0 && m.c == 0;
    if (quad.topColor() == quad.bottomColor() && !opaque)
        out.addQuad(nullptr, SDL_ScaleModeNearest, corners, SDL_FRect{0, 0, 0, 0},
                    SDL_Color{255, 255, 255, 255});
    else
        out.addQuad(nullptr, SDL_ScaleModeNearest, corners, opaque);
}

void SdlRenderer::drawImage(const Image& image, const Matrix& m, double alpha, DrawList& out) {
    const auto& texture = image.texture();
    if (!texture || !texture->source()) return;
    TextureSource& source = *texture->source();
    if (source.width() <= 0 || source.height() <= 0) return;
    double s = texture->scale() > 0 ? texture->scale() : 1;
    const Rect& reg = texture->region();
    double ox = 0, oy = 0;
    if (const auto& frame = texture->frame()) {
        ox = -frame->x / s;
        oy = -frame->y / s;
    }
    double w = reg.width / s, h = reg.height / s;
    // A picture that covers no pixel of the viewport (a card waiting beside the screen, one grown from
    // nothing) needs neither its pixels nor its texture: a picture decoded on demand is not decoded in
    // this frame for it.
    if (_visible && !coversPixels(m, ox, oy, w, h, *_visible)) return;
    SDL_Texture* t = upload(source);
    if (!t) return;
    // Texel edges in the source. A smoothed region that is drawn larger than its pixels would blend its
    // outer half texel with its neighbours in the atlas (a stretched 8 x 8 swatch fades out 120 px short
    // of a 1920 px screen), so on every side that has a neighbour its sampling stops half a texel inside.
    double x0 = reg.x, x1 = reg.x + reg.width, y0 = reg.y, y1 = reg.y + reg.height;
    if (image.smoothing()) {
        const double dx = std::hypot(m.a, m.b) / s, dy = std::hypot(m.c, m.d) / s; // window px per texel
        const double insetX = std::min(0.5, reg.width / 2), insetY = std::min(0.5, reg.height / 2);
        if (dx > 1) {
            if (x0 > 0) x0 += insetX;
            if (x1 < source.width()) x1 -= insetX;
        }
        if (dy > 1) {
            if (y0 > 0) y0 += insetY;
            if (y1 < source.height()) y1 -= insetY;
        }
    }
    auto u0 = static_cast<float>(x0 / source.width()), v0 = static_cast<float>(y0 / source.height());
    auto u1 = static_cast<float>(x1 / source.width()), v1 = static_cast<float>(y1 / source.height());
    SDL_Color c = rgba(image.color(), alpha);
    SDL_Vertex corners[4] = {vertex(m, ox, oy, c, u0, v0), vertex(m, ox + w, oy, c, u1, v0),
                             vertex(m, ox + w, oy + h, c, u1, v1), vertex(m, ox, oy + h, c, u0, v1)};
    const SDL_ScaleMode mode = image.smoothing() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
    // Opaque when every texel it samples is (smoothing reaches a texel beyond the region's edge).
    auto* gpu = c.a == 255 && m.b == 0 && m.c == 0 ? dynamic_cast<SdlTexture*>(source.gpu()) : nullptr;
    // Drawn at its own size on whole pixels, every pixel's centre falls on a texel's, and smoothing takes
    // nothing from the neighbours.
    const Point corner = m.apply({ox, oy});
    const bool oneToOne = std::hypot(m.a, m.b) == s && std::hypot(m.c, m.d) == s &&
                          corner.x == std::floor(corner.x) && corner.y == std::floor(corner.y);
    const double grow = image.smoothing() && !oneToOne ? 1 : 0;
    if (gpu &&
        gpu->isOpaque(reg.x - grow, reg.y - grow, reg.x + reg.width + grow, reg.y + reg.height + grow)) {
        out.addQuad(t, mode, corners, true);
        return;
    }
    // A small region stretched, such as a swatch for a dim: its colour when it has only one, as long as
    // sampling stays inside it (smoothed, it is drawn larger than its pixels and kept half a texel in).
    std::optional<SDL_Color> flat;
    const double perTexelX = std::hypot(m.a, m.b) / s, perTexelY = std::hypot(m.c, m.d) / s;
    auto* own = dynamic_cast<SdlTexture*>(source.gpu());
    if (own && reg.width <= SdlTexture::FLAT_MAX && reg.height <= SdlTexture::FLAT_MAX &&
        reg.x == std::floor(reg.x) && reg.y == std::floor(reg.y) && reg.width == std::floor(reg.width) &&
        reg.height == std::floor(reg.height) && (!image.smoothing() || (perTexelX > 1 && perTexelY > 1)))
        flat = own->flatColour({static_cast<int>(reg.x), static_cast<int>(reg.y), static_cast<int>(reg.width),
                                static_cast<int>(reg.height)});
    // Otherwise its largest opaque part, a texel in from every side that sampling may see past.
    SDL_FRect cover{0, 0, 0, 0};
    if (gpu && x1 > x0 && y1 > y0) {
        const SDL_Rect in = gpu->opaqueInside(
            static_cast<int>(std::floor(reg.x)), static_cast<int>(std::floor(reg.y)),
            static_cast<int>(std::ceil(reg.x + reg.width)), static_cast<int>(std::ceil(reg.y + reg.height)));
        // A texel in even without smoothing: renderers round texture coordinates their own way near edges.
        const double inset = oneToOne ? 0 : 1;
        const double tx0 = in.x + inset, ty0 = in.y + inset, tx1 = in.x + in.w - inset,
                     ty1 = in.y + in.h - inset;
        if (in.w > 0 && in.h > 0 && tx1 > tx0 && ty1 > ty0) {
            // Texel tx lies at ox + (tx - x0) * w / (x1 - x0) in the image's space.
            auto local = [&](double tx, double ty) -> Point {
                return m.apply({ox + (tx - x0) * w / (x1 - x0), oy + (ty - y0) * h / (y1 - y0)});
            };
            const Point p = local(tx0, ty0), q = local(tx1, ty1);
            cover = {static_cast<float>(std::min(p.x, q.x)), static_cast<float>(std::min(p.y, q.y)),
                     static_cast<float>(std::abs(q.x - p.x)), static_cast<float>(std::abs(q.y - p.y))};
        }
    }
    out.addQuad(t, mode, corners, cover, flat);
}

void SdlRenderer::drawText(TextField& field, const Matrix& m, double alpha, DrawList& out) {
    // The square root of the area scale gives one figure for uneven scaling too: 4 across and 1
    // down gives 2.
    double scale = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
    auto rendered = _text.render(field, scale);
    if (!rendered) return;
    const Rect& r = rendered->rect;
    // White leaves the colours of the text texture as they are; only the alpha varies.
    SDL_Color c{255, 255, 255, byte(alpha)};
    SDL_Vertex corners[4] = {vertex(m, r.x, r.y, c, 0, 0), vertex(m, r.x + r.width, r.y, c, 1, 0),
                             vertex(m, r.x + r.width, r.y + r.height, c, 1, 1),
                             vertex(m, r.x, r.y + r.height, c, 0, 1)};
    out.addQuad(rendered->texture->sdl(), SDL_ScaleModeLinear, corners);
}

// Returns a handle owned by the source, or null when there is nothing to draw. A texture from
// another context is replaced by a new upload. A refused bitmap is remembered, but a failed
// restorePixels() is not, so that is tried again at the next draw.
SDL_Texture* SdlRenderer::upload(TextureSource& source) {
    if (auto* gpu = dynamic_cast<SdlTexture*>(source.gpu()); gpu && gpu->belongsTo(_context.get()))
        return gpu->sdl();
    if (auto* refused = dynamic_cast<RefusedTexture*>(source.gpu());
        refused && refused->context == _context.get())
        return nullptr;
    // Uploaded to a renderer that is gone with its pixels dropped, or pixels made only on demand.
    if (!source.bitmap() && !source.restorePixels()) return nullptr;
    auto texture = SdlTexture::fromBitmap(_context, *source.bitmap());
    if (!texture) {
        source.setGpu(std::make_unique<RefusedTexture>(_context.get()));
        return nullptr;
    }
    // Fetched before the move, which leaves `texture` empty.
    SDL_Texture* raw = texture->sdl();
    source.setGpu(std::move(texture));
    return raw;
}

std::optional<Bitmap> SdlRenderer::readPixels() {
    int w, h;
    outputSize(w, h);
    if (w <= 0 || h <= 0) return std::nullopt;
    Bitmap b;
    b.width = w;
    b.height = h;
    // The cast comes first so that the product is computed in std::size_t rather than int.
    b.pixels.resize(static_cast<std::size_t>(w) * h * 4);
    SDL_RenderSetClipRect(_context->renderer(), nullptr);
    if (SDL_RenderReadPixels(_context->renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, b.pixels.data(), w * 4) !=
        0) {
        trace("read-back failed:", SDL_GetError());
        return std::nullopt;
    }
    // Index 3 is the first pixel's alpha byte; setting every fourth byte from there makes the
    // picture opaque, whatever alpha the target held.
    for (std::size_t i = 3; i < b.pixels.size(); i += 4)
        b.pixels[i] = 255;
    return b;
}

// Fills `rgb` with tightly packed rows of w * 3 bytes. `error` is set only when the result is
// false.
bool SdlRenderer::readRgb(std::vector<unsigned char>& rgb, int& w, int& h, std::string& error) {
    outputSize(w, h);
    if (w <= 0 || h <= 0) {
        error = "the window has no pixels";
        return false;
    }
    rgb.resize(static_cast<std::size_t>(w) * h * 3);
    SDL_RenderSetClipRect(_context->renderer(), nullptr);
    if (SDL_RenderReadPixels(_context->renderer(), nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), w * 3) != 0) {
        error = std::string("read-back failed: ") + SDL_GetError();
        return false;
    }
    return true;
}

bool SdlRenderer::savePng(const std::string& file, std::string& error) {
    std::vector<unsigned char> rgb;
    int w, h;
    if (!readRgb(rgb, w, h, error)) return false;
    // The surface borrows the memory of `rgb` instead of copying it, so `rgb` must outlive it; the
    // order of declaration ensures that.
    SdlSurfacePtr surface(
        SDL_CreateRGBSurfaceWithFormatFrom(rgb.data(), w, h, 24, w * 3, SDL_PIXELFORMAT_RGB24));
    if (!surface) {
        error = SDL_GetError();
        return false;
    }
    if (IMG_SavePNG(surface.get(), file.c_str()) != 0) {
        error = IMG_GetError();
        return false;
    }
    return true;
}

void SdlRenderer::requestScreenshot(std::string file, ScreenshotCallbacks callbacks) {
    // There is room for one request, so an earlier one is served now from what the output holds,
    // rather than being overwritten without an answer.
    if (_screenshot) takePendingScreenshot();
    _screenshot = PendingShot{std::move(file), std::move(callbacks)};
    // A still stage would otherwise give no frame to take the picture from.
    EventLoop::requestMainFrame();
}

void SdlRenderer::takePendingScreenshot() {
    if (!_screenshot) return;
    PendingShot shot = std::move(*_screenshot);
    // The slot is emptied before any callback runs, so a callback can request another screenshot.
    _screenshot.reset();
    std::vector<unsigned char> rgb;
    int w, h;
    std::string error;
    auto failed = shot.callbacks.failed;
    // When the read-back fails, the writer is not started and `error` holds the reason. The pixels
    // are moved to the writer, which reports through the lambda; an empty text there means no
    // failure.
    bool ok = readRgb(rgb, w, h, error) && _png.start(
                                               shot.file, std::move(rgb), w, h,
                                               [failed](const std::string& err) {
                                                   if (!err.empty() && failed) failed(err);
                                               },
                                               error);
    if (!ok) {
        if (failed) failed(error);
    } else if (shot.callbacks.captured) {
        // Means that the pixels are taken, not that the file is written: `failed` may still follow
        // from the writer.
        shot.callbacks.captured();
    }
}

} // namespace kite
