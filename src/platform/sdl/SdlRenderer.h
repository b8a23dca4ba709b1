#pragma once

#include "platform/display/Bitmap.h"
#include "platform/display/DisplayFramework.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/TextField.h"
#include "platform/sdl/DrawList.h"
#include "platform/sdl/SdlGlowRenderer.h"
#include "platform/sdl/SdlTextRenderer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kite {

class SdlRenderContext;

/// Draws a stage and its native overlay through an SDL_Renderer with SDL_RenderGeometry: every object's
/// affine transform (position, rotation, scale, pivot) and alpha multiplied down the tree, into the
/// show-all viewport (the bars stay black). Quads (plain or vertical gradient), Images (texture regions
/// with trim frames; a TextureSource is uploaded on first draw), TextFields (SdlTextRenderer) and
/// GlowFilters (SdlGlowRenderer) are drawn; other objects draw their children only.
///
///     auto renderer = std::make_shared<SdlRenderer>(context);
///     framework->setRenderTarget(renderer);
///     renderer->requestScreenshot("out.png", [](bool ok, const std::string& err) { ... });
class SdlRenderer : public RenderTarget {
public:
    using ScreenshotDone = std::function<void(bool ok, const std::string& error)>;

    explicit SdlRenderer(std::shared_ptr<SdlRenderContext> context);
    ~SdlRenderer() override;

    /// draw(), a pending screenshot, present().
    void render(Stage& stage, Container& overlay) override;
    void setViewport(const Rect& viewport, int stageWidth, int stageHeight) override;

    /// Draws a frame without presenting it; read it back with readPixels().
    void draw(Stage& stage, Container& overlay);
    void present();
    /// The whole window (bars included) as drawn so far, opaque RGBA; nothing when reading fails.
    std::optional<Bitmap> readPixels();
    /// Writes the whole window as PNG; false with `error` set when it cannot.
    bool savePng(const std::string& file, std::string& error);

    /// Writes a screenshot of the next frame drawn, before it is presented, then calls `done`.
    void requestScreenshot(std::string file, ScreenshotDone done);
    bool hasPendingScreenshot() const { return _screenshot.has_value(); }
    /// Takes a pending screenshot of what the window holds now (no frame was drawn).
    void takePendingScreenshot();

    /// Called after each present.
    std::function<void()> onPresent;
    int presentedFrames() const { return _presented; }

    /// The viewport in window pixels; until one is set, the stage fitted show-all into the output.
    Rect viewport() const;
    /// Quads handed to SDL in the last frame.
    int lastQuadCount() const { return _lastQuads; }
    SdlRenderContext& context() const { return *_context; }
    SdlTextRenderer& text() { return _text; }
    SdlGlowRenderer& glow() { return _glow; }

private:
    void drawObject(DisplayObject& object, const Matrix& parent, double parentAlpha, DrawList& out);
    void drawContent(DisplayObject& object, const Matrix& m, double alpha, DrawList& out);
    void drawQuad(const Quad& quad, const Matrix& m, double alpha, DrawList& out);
    void drawImage(const Image& image, const Matrix& m, double alpha, DrawList& out);
    void drawText(TextField& field, const Matrix& m, double alpha, DrawList& out);
    SDL_Texture* upload(TextureSource& source);
    void outputSize(int& w, int& h) const;

    std::shared_ptr<SdlRenderContext> _context;
    SdlTextRenderer _text;
    SdlGlowRenderer _glow;
    std::optional<Rect> _viewport;
    int _stageWidth = 0, _stageHeight = 0;
    double _pixelsPerUnit = 1;
    DrawList _list;
    struct PendingShot {
        std::string file;
        ScreenshotDone done;
    };
    std::optional<PendingShot> _screenshot;
    int _presented = 0;
    int _lastQuads = 0;
};

} // namespace kite
