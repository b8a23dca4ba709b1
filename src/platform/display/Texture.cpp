/*
 * Brings decoded pixels into a texture source, from a worker or on the spot, and cuts and reads
 * rectangles of that source. PendingDecode guards its state with a mutex so that run() and take()
 * decode once between them; restorePixels() goes through it when one is set and calls the decoder
 * itself otherwise. Textures cut by fromRegion() share their parent's source, so restoring or
 * filtering its pixels affects them all. TextureSource itself has no lock.
 */
#include "platform/display/Texture.h"

#include "platform/display/TextureUploader.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kite {

std::optional<std::shared_ptr<Bitmap>> PendingDecode::run() {
    {
        std::lock_guard lock(_mutex);
        if (_state != State::Waiting) return std::nullopt;
        _state = State::Running;
    }
    // Decodes without the lock, so take() can get the mutex meanwhile, see Running and wait.
    auto bitmap = _decoder();
    std::lock_guard lock(_mutex);
    _bitmap = bitmap;
    _state = State::Done;
    _done.notify_all();
    return bitmap;
}

std::shared_ptr<Bitmap> PendingDecode::take() {
    std::unique_lock lock(_mutex);
    if (_state == State::Waiting) {
        // Claims the work, so a later run() returns nothing. The pixels made here are returned but
        // not stored: a second take() would get nullptr.
        _state = State::Done;
        lock.unlock();
        return _decoder();
    }
    _done.wait(lock, [this] { return _state == State::Done; });
    return _bitmap;
}

bool TextureSource::restorePixels() {
    if (_bitmap) return true;
    if (!_decoder || _undecodable) return false;
    // Clears the pending decode before using it, because take() yields its pixels once; the next
    // restore calls the decoder.
    auto pending = std::exchange(_pending, nullptr);
    auto bitmap = pending ? pending->take() : _decoder();
    // Regions were measured against the declared size, so a picture of another size counts as a
    // failed decode, and the failure is remembered.
    if (!bitmap || bitmap->width != _width || bitmap->height != _height) {
        _undecodable = true;
        return false;
    }
    _bitmap = std::move(bitmap);
    return true;
}

void TextureSource::setBitmap(std::shared_ptr<Bitmap> bitmap) {
    // Dropped even when the bitmap is refused below.
    _pending.reset();
    if (hasPixels() || !bitmap || bitmap->width != _width || bitmap->height != _height) return;
    _bitmap = std::move(bitmap);
    TextureUploader::uploadIfAble(*this);
}

void TextureSource::filterPixels(std::function<void(Bitmap&)> filter) {
    if (!filter) return;
    // What was worked out ahead for the upload no longer holds for the pixels filtered.
    auto apply = [filter = std::move(filter)](Bitmap& bitmap) {
        // Must keep the bitmap's size, or restorePixels() will reject the decoded result.
        filter(bitmap);
        bitmap.prepared.reset();
    };
    if (_bitmap) apply(*_bitmap);
    if (_decoder)
        _decoder = [decoder = std::move(_decoder), apply] {
            // Wraps the previous decoder, so several filters run in the order they were added.
            auto bitmap = decoder();
            if (bitmap) apply(*bitmap);
            return bitmap;
        };
}

std::shared_ptr<Texture> Texture::fromBitmap(std::shared_ptr<Bitmap> bitmap, double scale, bool keepBitmap) {
    if (!bitmap) return nullptr;
    const Rect region{0, 0, static_cast<double>(bitmap->width), static_cast<double>(bitmap->height)};
    auto source = std::make_shared<TextureSource>(std::move(bitmap), keepBitmap);
    // Sizes are divided by the scale, so zero or less becomes 1.
    return std::make_shared<Texture>(std::move(source), region, std::nullopt, scale > 0 ? scale : 1);
}

std::shared_ptr<Texture> Texture::fromRegion(const std::shared_ptr<Texture>& parent, Rect region,
                                             std::optional<Rect> frame) {
    if (!parent) return nullptr;
    const double s = parent->scale();
    const Rect& p = parent->region();
    // To source pixels, then clipped to the parent: pixels outside it are not the parent's to give.
    double x0 = std::clamp(p.x + region.x * s, p.x, p.x + p.width);
    double y0 = std::clamp(p.y + region.y * s, p.y, p.y + p.height);
    // Using x0 as the lower bound keeps the width from going negative. With scale 2, a parent at x
    // 100 and 200 wide, and a region at x 80 and 40 wide: x0 = 260, x1 = 340 clipped to 300,
    // leaving 40 pixels.
    double x1 = std::clamp(p.x + (region.x + region.width) * s, x0, p.x + p.width);
    double y1 = std::clamp(p.y + (region.y + region.height) * s, y0, p.y + p.height);
    std::optional<Rect> pixelFrame;
    if (frame) pixelFrame = Rect{frame->x * s, frame->y * s, frame->width * s, frame->height * s};
    return std::make_shared<Texture>(parent->source(), Rect{x0, y0, x1 - x0, y1 - y0}, pixelFrame, s);
}

std::shared_ptr<Bitmap> Texture::readPixels() const {
    const int x = static_cast<int>(std::lround(_region.x)), y = static_cast<int>(std::lround(_region.y));
    const int w = static_cast<int>(std::lround(_region.width)),
              h = static_cast<int>(std::lround(_region.height));
    // Position and size are rounded separately and can overshoot together: x 0.5 and width 9.5
    // become 1 and 10, past the edge of a source 10 wide.
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > _source->width() || y + h > _source->height())
        return nullptr;
    if (const auto& held = _source->bitmap()) {
        auto out = std::make_shared<Bitmap>();
        out->width = w;
        out->height = h;
        out->pixels.resize(std::size_t(w) * h * 4);
        for (int row = 0; row < h; ++row) {
            // Rows are as long as the whole source, hence the jump by its width; the output is
            // packed at w pixels a row.
            const auto from = held->pixels.begin() + (std::ptrdiff_t(y + row) * held->width + x) * 4;
            std::copy(from, from + std::ptrdiff_t(w) * 4, out->pixels.begin() + std::ptrdiff_t(row) * w * 4);
        }
        return out;
    }
    return _source->gpu() ? _source->gpu()->readPixels(x, y, w, h) : nullptr;
}

} // namespace kite
