#pragma once

namespace kite {

class TextureSource;

/// Makes the GPU copy of a texture source as soon as its pixels arrive, so that a decoded picture is not
/// held twice (pixels and texture) until its first draw, nor as pixels while it waits for one. The
/// renderer in use registers itself; the asset manager and TextureSource::setBitmap hand it the sources
/// whose pixels have just come in. Loop thread only.
///
///     TextureUploader::setCurrent(this);         // a renderer, in its constructor
///     TextureUploader::uploadIfAble(*source);    // pixels have arrived
///     TextureUploader::clearCurrent(this);       // in its destructor
class TextureUploader {
public:
    virtual ~TextureUploader() = default;
    /// Uploads `source` now when it holds pixels and no usable GPU copy (decodes nothing); the source then
    /// drops its pixels as after any upload.
    virtual void uploadNow(TextureSource& source) = 0;

    /// The uploader to use from now on (nullptr: none, pixels wait for their first draw).
    static void setCurrent(TextureUploader* uploader);
    /// Unregisters `uploader` if it is the current one.
    static void clearCurrent(TextureUploader* uploader);
    static TextureUploader* current();
    /// Hands `source` to the current uploader, if there is one.
    static void uploadIfAble(TextureSource& source);
};

} // namespace kite
