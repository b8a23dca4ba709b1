/*
 * Keeps one non-owning pointer to the registered uploader and forwards sources to it; with none
 * registered, a source is left as it is.
 */
#include "platform/display/TextureUploader.h"

namespace kite {

namespace {
TextureUploader* g_current = nullptr; // loop thread only
} // namespace

void TextureUploader::setCurrent(TextureUploader* uploader) {
    g_current = uploader;
}

void TextureUploader::clearCurrent(TextureUploader* uploader) {
    // A newer uploader registered before the old one is destroyed stays registered.
    if (g_current == uploader) g_current = nullptr;
}

TextureUploader* TextureUploader::current() {
    return g_current;
}

void TextureUploader::uploadIfAble(TextureSource& source) {
    if (g_current) g_current->uploadNow(source);
}

} // namespace kite
