#include "platform/display/Texture.h"
#include "platform/display/Image.h"
#include "platform/display/TextureUploader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace kite;

namespace {

std::shared_ptr<Bitmap> bitmap(int w, int h) {
    auto b = std::make_shared<Bitmap>();
    b->width = w;
    b->height = h;
    b->pixels.assign(static_cast<std::size_t>(w * h * 4), 0);
    return b;
}

TEST(TextureTest, FromBitmapCoversTheWholeBitmap) {
    auto t = Texture::fromBitmap(bitmap(750, 600), 2);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->source()->width(), 750);
    EXPECT_DOUBLE_EQ(t->region().width, 750);
    EXPECT_DOUBLE_EQ(t->width(), 375);
    EXPECT_DOUBLE_EQ(t->height(), 300);
    EXPECT_EQ(Texture::fromBitmap(nullptr), nullptr);
}

TEST(TextureTest, FromRegionSharesTheSourceAndClipsToTheParent) {
    auto atlas = Texture::fromBitmap(bitmap(256, 128));
    auto icon = Texture::fromRegion(atlas, {64, 32, 64, 64});
    EXPECT_EQ(icon->source(), atlas->source());
    EXPECT_DOUBLE_EQ(icon->region().x, 64);
    EXPECT_DOUBLE_EQ(icon->width(), 64);

    auto nested = Texture::fromRegion(icon, {8, 8, 100, 100}); // runs past the icon
    EXPECT_DOUBLE_EQ(nested->region().x, 72);
    EXPECT_DOUBLE_EQ(nested->region().width, 56);
    EXPECT_DOUBLE_EQ(nested->region().height, 56);
    EXPECT_EQ(Texture::fromRegion(nullptr, {0, 0, 1, 1}), nullptr);
}

TEST(TextureTest, TrimmedRegionHasTheFramesSizeAndSoDoesItsImage) {
    auto atlas = Texture::fromBitmap(bitmap(256, 256));
    auto trimmed = Texture::fromRegion(atlas, {10, 10, 40, 30}, Rect{-5, -6, 50, 45});
    EXPECT_DOUBLE_EQ(trimmed->width(), 50);
    EXPECT_DOUBLE_EQ(trimmed->height(), 45);
    auto img = std::make_shared<Image>(trimmed);
    EXPECT_DOUBLE_EQ(img->width(), 50);
    img->setWidth(100);
    EXPECT_DOUBLE_EQ(img->scaleX(), 2);
}

// A source with a decoder holds pixels only while asked to: drawn (restorePixels), decoded ahead
// (setBitmap), freed (releasePixels) and made again. A GPU copy does not stand in for the bitmap when the
// renderer asks, and pixels of the wrong size are refused; a decode that failed is not tried again.
TEST(TextureTest, OnDemandSourceMakesFreesAndMakesItsPixelsAgain) {
    struct Gpu : GpuTexture {};
    int decodes = 0;
    TextureSource source(4, 3, [&decodes] {
        ++decodes;
        return bitmap(4, 3);
    });
    EXPECT_FALSE(source.hasPixels());
    EXPECT_TRUE(source.restorePixels());
    EXPECT_TRUE(source.bitmap());
    EXPECT_TRUE(source.restorePixels()); // held: no second decode
    EXPECT_EQ(decodes, 1);
    source.setGpu(std::make_unique<Gpu>());
    EXPECT_FALSE(source.bitmap()); // dropped after upload
    EXPECT_TRUE(source.hasPixels());
    EXPECT_TRUE(source.restorePixels()); // the renderer could not use its copy
    EXPECT_EQ(decodes, 2);

    source.releasePixels();
    EXPECT_FALSE(source.hasPixels());
    source.setBitmap(bitmap(5, 5));
    EXPECT_FALSE(source.hasPixels());
    source.setBitmap(bitmap(4, 3));
    EXPECT_TRUE(source.bitmap());

    int failures = 0;
    TextureSource failing(4, 3, [&failures] {
        ++failures;
        return std::shared_ptr<Bitmap>();
    });
    EXPECT_FALSE(failing.restorePixels());
    EXPECT_FALSE(failing.restorePixels()); // the same file fails the same way: not decoded at every frame
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(failing.undecodable());
    TextureSource plain(bitmap(2, 2));
    plain.releasePixels(); // pixels without a decoder cannot come back: kept
    EXPECT_TRUE(plain.bitmap());
}

// A decode handed to a worker is made once: by the loop when it needs the pixels before the worker has
// begun (the worker then finds nothing to do), else by the worker, whose pixels the loop takes, waiting
// for them while the worker is still at it.
TEST(TextureTest, APendingDecodeIsMadeOnceByWhoeverBeginsFirst) {
    std::atomic<int> decodes{0};
    auto decoder = [&decodes] {
        ++decodes;
        return bitmap(4, 3);
    };
    TextureSource source(4, 3, decoder);
    auto early = std::make_shared<PendingDecode>(decoder);
    source.setPendingDecode(early);
    EXPECT_TRUE(source.restorePixels()); // before the worker: made here
    EXPECT_EQ(decodes, 1);
    EXPECT_FALSE(early->run());
    EXPECT_EQ(decodes, 1);

    source.releasePixels();
    auto done = std::make_shared<PendingDecode>(decoder);
    source.setPendingDecode(done);
    auto made = done->run();
    ASSERT_TRUE(made && *made);
    EXPECT_TRUE(source.restorePixels()); // the worker's pixels, not decoded again
    EXPECT_EQ(source.bitmap(), *made);
    EXPECT_EQ(decodes, 2);

    // The worker has begun: the loop waits for its pixels.
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false, go = false;
    auto slow = std::make_shared<PendingDecode>([&] {
        std::unique_lock lock(mutex);
        begun = true;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
        ++decodes;
        return bitmap(4, 3);
    });
    std::optional<std::shared_ptr<Bitmap>> fromWorker;
    std::thread worker([&] { fromWorker = slow->run(); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return begun; });
    }
    std::shared_ptr<Bitmap> taken;
    std::thread loop([&] { taken = slow->take(); });
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    changed.notify_all();
    worker.join();
    loop.join();
    ASSERT_TRUE(fromWorker && *fromWorker);
    EXPECT_EQ(taken, *fromWorker);
    EXPECT_EQ(decodes, 3);
}

// Stands in for a renderer: uploads what it is handed, as SdlRenderer does.
struct CountingUploader : TextureUploader {
    struct Copy : GpuTexture {};
    int uploads = 0;
    void uploadNow(TextureSource& source) override {
        if (!source.bitmap()) return;
        ++uploads;
        source.setGpu(std::make_unique<Copy>());
    }
};

TEST(TextureTest, PixelsHandedInGoToTheUploaderInUseOnly) {
    CountingUploader first, second;
    TextureUploader::setCurrent(&first);
    TextureUploader::setCurrent(&second);
    TextureUploader::clearCurrent(&first); // not the current one: no effect
    ASSERT_EQ(TextureUploader::current(), &second);

    TextureSource source(4, 3, [] { return bitmap(4, 3); });
    source.setBitmap(bitmap(4, 3));
    EXPECT_EQ(second.uploads, 1);
    EXPECT_EQ(first.uploads, 0);
    EXPECT_TRUE(source.gpu());
    EXPECT_FALSE(source.bitmap());
    source.setBitmap(bitmap(4, 3)); // a GPU copy is held: nothing taken, nothing uploaded
    EXPECT_EQ(second.uploads, 1);

    TextureUploader::clearCurrent(&second);
    EXPECT_EQ(TextureUploader::current(), nullptr);
    TextureSource later(4, 3, [] { return bitmap(4, 3); });
    later.setBitmap(bitmap(4, 3));
    EXPECT_TRUE(later.bitmap()); // no uploader: the pixels wait for the first draw
    EXPECT_FALSE(later.gpu());
}

} // namespace
