#pragma once

#include "platform/display/Bitmap.h"
#include "platform/display/Geometry.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kite {

/// A decode of a picture handed to a worker that the loop may need before the worker is done with it:
/// whoever begins first decodes. The loop's take() makes the pixels itself while no worker has begun
/// and waits for them once one has; a worker's run() then finds the work taken.
class PendingDecode {
public:
    using Decoder = std::function<std::shared_ptr<Bitmap>()>;
    explicit PendingDecode(Decoder decoder) : _decoder(std::move(decoder)) {}

    /// Worker: the pixels (nullptr when they do not decode), or nothing when the loop took the work.
    std::optional<std::shared_ptr<Bitmap>> run();
    /// Loop thread: the pixels, made here or by the worker that began first (nullptr when they do not
    /// decode).
    std::shared_ptr<Bitmap> take();

private:
    enum class State { Waiting, Running, Done };
    std::mutex _mutex;
    std::condition_variable _done;
    State _state = State::Waiting;
    std::shared_ptr<Bitmap> _bitmap;
    Decoder _decoder;
};

/// Backend-side copy of a texture source (an SDL texture, for instance); owned by the source.
class GpuTexture {
public:
    virtual ~GpuTexture() = default;
    /// The texels of [x, x + width) × [y, y + height) as they are held (straight RGBA), read back; null
    /// when the backend cannot read them or the rectangle leaves the texture.
    virtual std::shared_ptr<Bitmap> readPixels(int x, int y, int width, int height) const {
        (void)x, (void)y, (void)width, (void)height;
        return nullptr;
    }
};

/// The pixels behind one or more textures: a decoded bitmap and, once drawn, its GPU copy.
/// Uploading happens on the loop thread as soon as the pixels arrive (TextureUploader), or else when the
/// renderer first needs them; after the upload the bitmap is dropped unless `keepBitmap` is set.
/// A source made with a decoder holds its pixels only on demand: the renderer asks for them with
/// restorePixels() when it finds neither pixels nor a GPU copy, a background decode may hand them in
/// ahead of need (setBitmap), and releasePixels() frees both copies until the next time.
///
///     auto source = std::make_shared<TextureSource>(750, 750, [bytes] { return decode(*bytes); });
class TextureSource {
public:
    /// Makes the pixels of an on-demand source; thread-safe; nullptr when they cannot be made.
    using Decoder = std::function<std::shared_ptr<Bitmap>()>;

    TextureSource(std::shared_ptr<Bitmap> bitmap, bool keepBitmap = false)
        : _bitmap(std::move(bitmap)), _width(_bitmap ? _bitmap->width : 0),
          _height(_bitmap ? _bitmap->height : 0), _keepBitmap(keepBitmap) {}
    /// An on-demand source of a known size, without pixels until they are asked for.
    TextureSource(int width, int height, Decoder decoder)
        : _width(width), _height(height), _keepBitmap(false), _decoder(std::move(decoder)) {}
    /// An on-demand source that holds its pixels from the start (a picture decoded with its load).
    TextureSource(std::shared_ptr<Bitmap> bitmap, Decoder decoder)
        : _bitmap(std::move(bitmap)), _width(_bitmap ? _bitmap->width : 0),
          _height(_bitmap ? _bitmap->height : 0), _keepBitmap(false), _decoder(std::move(decoder)) {}

    int width() const { return _width; }
    int height() const { return _height; }
    const std::shared_ptr<Bitmap>& bitmap() const { return _bitmap; }
    GpuTexture* gpu() const { return _gpu.get(); }
    /// Stores the uploaded copy; drops the bitmap unless it is to be kept.
    void setGpu(std::unique_ptr<GpuTexture> gpu) {
        _gpu = std::move(gpu);
        if (_gpu && !_keepBitmap) _bitmap.reset();
    }
    void releaseGpu() { _gpu.reset(); }

    const Decoder& decoder() const { return _decoder; }
    /// From now on every bitmap this source holds goes through `filter` first: the one it holds now, and
    /// each one its decoder makes (on the thread that decodes). The GPU copy held now is not changed.
    void filterPixels(std::function<void(Bitmap&)> filter);
    /// Whether pixels or a GPU copy are held now.
    bool hasPixels() const { return _bitmap || _gpu; }
    /// Decodes the pixels now unless the bitmap is held (a GPU copy does not count: the renderer asks when
    /// it cannot use the one there is); false when there is no bitmap and none can be made, at once
    /// after a decode has failed.
    bool restorePixels();
    /// Takes pixels decoded ahead of need, unless pixels or a GPU copy are held already, and hands them to
    /// the current TextureUploader (loop thread).
    void setBitmap(std::shared_ptr<Bitmap> bitmap);
    /// A decode of these pixels handed to a worker: restorePixels() takes its pixels (or the work) rather
    /// than decoding them a second time. Until setBitmap() or releasePixels().
    void setPendingDecode(std::shared_ptr<PendingDecode> pending) { _pending = std::move(pending); }
    /// Whether the decoder has failed once: the file does not change, so it is not asked again.
    bool undecodable() const { return _undecodable; }
    void setUndecodable() { _undecodable = true; }
    /// Frees the pixels and the GPU copy of an on-demand source (no effect on another).
    void releasePixels() {
        if (!_decoder) return;
        _bitmap.reset();
        _gpu.reset();
        _pending.reset();
    }

private:
    std::shared_ptr<Bitmap> _bitmap;
    int _width, _height;
    bool _keepBitmap;
    bool _undecodable = false;
    Decoder _decoder;
    std::shared_ptr<PendingDecode> _pending;
    std::unique_ptr<GpuTexture> _gpu;
};

/// A rectangle of a texture source, optionally with a trim frame (the region is drawn at frame offset
/// inside a larger logical size), as atlases give them. Sizes are in stage units (pixels / scale).
///
///     auto card = Texture::fromBitmap(bitmap);
///     auto icon = Texture::fromRegion(atlasTexture, {0, 0, 64, 64});
class Texture {
public:
    Texture(std::shared_ptr<TextureSource> source, Rect region, std::optional<Rect> frame = std::nullopt,
            double scale = 1)
        : _source(std::move(source)), _region(region), _frame(frame), _scale(scale) {}

    /// A texture of the whole bitmap on a new source; nullptr for a null bitmap.
    static std::shared_ptr<Texture> fromBitmap(std::shared_ptr<Bitmap> bitmap, double scale = 1,
                                               bool keepBitmap = false);
    /// A part of `parent` on the same source. `region` and `frame` are in the parent's units (stage
    /// units), `region` relative to the parent's region and clipped to it; the scale is the parent's.
    /// nullptr for a null parent.
    static std::shared_ptr<Texture> fromRegion(const std::shared_ptr<Texture>& parent, Rect region,
                                               std::optional<Rect> frame = std::nullopt);

    const std::shared_ptr<TextureSource>& source() const { return _source; }
    /// Pixel rectangle in the source.
    const Rect& region() const { return _region; }
    /// Trim frame in pixels: where the region sits inside the logical size (x, y negative or 0).
    const std::optional<Rect>& frame() const { return _frame; }
    double scale() const { return _scale; }
    /// Logical size in stage units (the frame's size when trimmed).
    double width() const { return (_frame ? _frame->width : _region.width) / _scale; }
    double height() const { return (_frame ? _frame->height : _region.height) / _scale; }
    /// The region's texels (straight RGBA): from the bitmap held, else read back from the GPU copy; null
    /// when there are neither, or the backend cannot read its copy. Loop thread.
    std::shared_ptr<Bitmap> readPixels() const;

private:
    std::shared_ptr<TextureSource> _source;
    Rect _region;
    std::optional<Rect> _frame;
    double _scale;
};

} // namespace kite
