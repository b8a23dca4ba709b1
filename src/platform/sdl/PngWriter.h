#pragma once

#include <functional>
#include <future>
#include <string>
#include <vector>

namespace kite {

/// Writes pictures as PNG files on worker threads, so that a screenshot costs its frame only the read-back:
/// the file is opened at once (so a name that cannot be written is known at that moment) and the encoding
/// and writing go on in the background. Results come back through poll() on the calling thread.
///
///     PngWriter png;
///     std::string error;
///     if (!png.start("shot.png", std::move(rgb), w, h, [](const std::string& err) { ... }, error)) ...
///     png.poll();      // every frame: reports the writes that have finished
///     png.finish();    // before leaving: waits for the rest
class PngWriter {
public:
    /// Called once a write has finished: `error` is empty when the file was written.
    using Written = std::function<void(const std::string& error)>;

    PngWriter() = default;
    /// Waits for the writes under way, without reporting them.
    ~PngWriter();
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    /// Opens `file` and encodes `rgb` (width × height × 3 bytes, rows top to bottom) into it in the
    /// background. False, with `error` set and nothing started, when the file cannot be opened.
    bool start(const std::string& file, std::vector<unsigned char> rgb, int width, int height,
               Written written, std::string& error);
    /// Reports every write that has finished.
    void poll();
    /// Waits for every write and reports them.
    void finish();
    int pending() const { return static_cast<int>(_jobs.size()); }

private:
    struct Job {
        std::future<std::string> result;
        Written written;
    };
    std::vector<Job> _jobs;
};

} // namespace kite
