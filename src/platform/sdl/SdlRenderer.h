#pragma once

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayFramework.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/TextField.h"
#include "platform/display/TextureUploader.h"
#include "platform/sdl/DamageHistory.h"
#include "platform/sdl/DamageRegion.h"
#include "platform/sdl/DrawList.h"
#include "platform/sdl/PngWriter.h"
#include "platform/sdl/SdlGlowRenderer.h"
#include "platform/sdl/SdlTextRenderer.h"
#include "platform/sdl/SdlTexture.h"
#include "platform/sdl/WindowBuffer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kite {

class SdlRenderContext;

/// Draws a stage and its native overlay through an SDL_Renderer with SDL_RenderGeometry: every object's
/// affine transform (position, rotation, scale, pivot) and alpha multiplied down the tree, into the
/// show-all viewport (the bars stay black). Quads (plain or vertical gradient), Images (texture regions
/// with trim frames; a TextureSource is uploaded on first draw), TextFields (SdlTextRenderer) and
/// GlowFilters (SdlGlowRenderer) are drawn; other objects draw their children only. The renderer made
/// last is the TextureUploader in use: pictures are uploaded as soon as their pixels arrive.
///
///     auto renderer = std::make_shared<SdlRenderer>(context);
///     framework->setRenderTarget(renderer);
///     renderer->requestScreenshot("out.png", {.captured = onShot, .failed = onShotFailed});
class SdlRenderer : public RenderTarget, public TextureUploader {
public:
    struct ScreenshotCallbacks {
        std::function<void()> captured;                       ///< the frame is read and the file open
        std::function<void(const std::string& error)> failed; ///< at capture, or later while writing
    };

    explicit SdlRenderer(std::shared_ptr<SdlRenderContext> context);
    ~SdlRenderer() override;

    /// draw(), a pending screenshot, present().
    void render(Stage& stage, Container& overlay) override;
    void setViewport(const Rect& viewport, int stageWidth, int stageHeight) override;
    /// Uploads a source that holds pixels (nothing is decoded for it).
    void uploadNow(TextureSource& source) override;
    /// While a screenshot waits for its frame.
    bool wantsFrame() const override { return hasPendingScreenshot(); }

    /// Draws a frame without presenting it; read it back with readPixels().
    void draw(Stage& stage, Container& overlay);
    void present();
    /// The whole window (bars included) as drawn so far, opaque RGBA; nothing when reading fails.
    std::optional<Bitmap> readPixels();
    /// Writes the whole window as PNG, now; false with `error` set when it cannot.
    bool savePng(const std::string& file, std::string& error);

    /// Screenshot of the next frame drawn, read back before it is presented; the PNG is written in the
    /// background (PngWriter), and a failure to write reported by a later pollScreenshots(). Asks the
    /// event loop for that frame.
    void requestScreenshot(std::string file, ScreenshotCallbacks callbacks);
    bool hasPendingScreenshot() const { return _screenshot.has_value(); }
    /// Takes a pending screenshot of what the window holds now (no frame was drawn).
    void takePendingScreenshot();
    /// Reports the screenshot files written since the last call (loop thread, once a frame).
    void pollScreenshots() { _png.poll(); }
    /// Waits until every screenshot file is written, and reports them.
    void finishScreenshots() { _png.finish(); }
    /// Screenshot files still being written.
    int pendingScreenshotFiles() const { return _png.pending(); }

    /// Before drawing a frame, waits until the GPU has drawn the one before. Headless GL has no vsync to
    /// hold the loop back, so frames would queue up in the driver (seconds of them on a busy machine) and
    /// every read-back (screenshots, glows) would wait for the queue; this keeps the frames in step with
    /// time, at most one frame behind, without holding up the present of each.
    void setFinishFrames(bool finish) { _finishFrames = finish; }

    /// Frames are drawn into a texture kept between frames and copied onto the window, so that a frame
    /// draws again only where its quads differ from the frame before (DamageRegion), scissored there; on
    /// unless turned off or the renderer has no render targets (then every frame is drawn whole).
    void setRetainFrames(bool retain);
    /// The window's own pixels stay as drawn from one frame to the next (SDL's offscreen video: an EGL
    /// pbuffer, which a swap leaves alone), so frames are drawn again in place, without a kept texture.
    void setWindowKeepsFrames(bool keeps) {
        _windowKeepsFrames = keeps;
        _frameValid = false;
    }
    /// The window's back buffer, whose age is known (or which is never swapped away): frames are drawn
    /// straight into it, where they differ from the frame it holds, without a kept texture; null goes back
    /// to the kept texture.
    void setWindowBuffer(std::unique_ptr<WindowBuffer> buffer);
    const WindowBuffer* windowBuffer() const { return _buffer.get(); }
    /// Whether a present waits for the display's refresh (vsync) rather than returning at once.
    bool presentsWait() const;
    /// A whole frame whose stage is an opaque picture under a translucent colour laid over all of it (a dim,
    /// a veil) draws both in one pass, the colour as the frame's clear (on unless turned off; renderers that
    /// cannot blend so draw both). Within 1/255 of the two drawn one over the other.
    void setFoldVeils(bool fold) { _foldVeils = fold; }
    /// The next frame is drawn whole (the kept one was lost: render targets reset, say).
    void invalidateFrame();
    /// Window rects the last frame drew again (one, the viewport, when it drew everything).
    const std::vector<SDL_Rect>& lastDamage() const { return _lastDamage; }

    /// Called after each present.
    std::function<void()> onPresent;
    int presentedFrames() const { return _presented; }

    /// The viewport in window pixels; until one is set, the stage fitted show-all into the output.
    Rect viewport() const;
    /// Quads handed to SDL in the last frame.
    int lastQuadCount() const { return _lastQuads; }
    /// What the last frame drew: the window pixels its draw calls covered (each call's triangles clipped
    /// to where it draws, overlaps counted as often as drawn; the kept frame's copy onto the window counts,
    /// the whole frame's clear does not), per call and in all.
    struct FrameArea {
        double shaded = 0;         ///< pixels shaded by every draw call together
        std::vector<double> calls; ///< pixels of each draw call, in order
        double window = 0;         ///< pixels of the whole output
    };
    const FrameArea& lastFrameArea() const { return _area; }
    SdlRenderContext& context() const { return *_context; }
    SdlTextRenderer& text() { return _text; }
    SdlGlowRenderer& glow() { return _glow; }

private:
    // A frame's steps (draw).
    void waitForPreviousFrame(SDL_Renderer* r);
    Matrix fitStage(const Stage& stage);
    DamageRegion::Plan damageOfFrame(const SDL_Rect& clip, int ow, int oh, SDL_Texture*& frame);
    bool drawsIntoWindow() const;
    void paint(SDL_Renderer* r, const DamageRegion::Plan& damage, const SDL_Rect& clip, SDL_Texture* frame,
               int ow, int oh);
    struct Fold {
        std::size_t under, veil; ///< the opaque picture and the colour over it (in drawing order)
        SDL_Color clear;         ///< the colour's share of each pixel
        DrawList bottom;         ///< the picture, at its own share
        SDL_BlendMode mode;      ///< adds the picture's share to what is there
    };
    std::optional<Fold> foldOf(SDL_Renderer* r, const DrawList& list, const SDL_Rect& clip);
    void drawObject(DisplayObject& object, const Matrix& parent, double parentAlpha, DrawList& out);
    void drawContent(DisplayObject& object, const Matrix& m, double alpha, DrawList& out);
    void drawQuad(const Quad& quad, const Matrix& m, double alpha, DrawList& out);
    void drawImage(const Image& image, const Matrix& m, double alpha, DrawList& out);
    void drawText(TextField& field, const Matrix& m, double alpha, DrawList& out);
    SDL_Texture* upload(TextureSource& source);
    SDL_Texture* retainedFrame(int w, int h);
    void outputSize(int& w, int& h) const;
    bool readRgb(std::vector<unsigned char>& rgb, int& w, int& h, std::string& error);

    std::shared_ptr<SdlRenderContext> _context;
    SdlTextRenderer _text;
    SdlGlowRenderer _glow;
    std::optional<Rect> _viewport;
    std::optional<Rect> _visible; ///< while a frame's list is made: the window area it can show
    int _stageWidth = 0, _stageHeight = 0;
    double _pixelsPerUnit = 1;
    DrawList _list;
    DrawList _turned; // _list upside down, for the kept frame
    struct PendingShot {
        std::string file;
        ScreenshotCallbacks callbacks;
    };
    std::optional<PendingShot> _screenshot;
    PngWriter _png;
    int _presented = 0;
    bool _finishFrames = false;
    bool _unfinished = false; // a frame was presented that the GPU may still be drawing
    int _lastQuads = 0;
    FrameArea _area;
    bool _retain = true;
    bool _foldVeils = true;
    std::optional<bool> _foldBlendWorks; ///< whether the renderer takes the fold's blend mode (once asked)
    std::unique_ptr<SdlTexture> _frame;
    bool _frameValid = false;
    bool _windowKeepsFrames = false;
    int _frameWidth = 0, _frameHeight = 0;
    SDL_Rect _frameClip{};
    std::vector<DrawList::QuadKey> _frameKeys;
    std::vector<SDL_Rect> _lastDamage;
    std::unique_ptr<WindowBuffer> _buffer;
    DamageHistory _history; // for a back buffer older than the last frame
    std::vector<SDL_Rect>
        _unpresented; // window rects drawn since the last present (a buffer that copies them)
};

} // namespace kite
