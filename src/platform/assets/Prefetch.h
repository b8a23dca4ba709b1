#pragma once

#include "platform/core/RegularFile.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kite {

/// Reads and decodes files ahead of the load that will ask for them, on threads of its own (each takes the
/// next file when it is done, the largest files first), while the program does something else (starts
/// up); its threads stay out of the shared worker pool, whose jobs (a picture needed on screen) do not
/// queue behind it. A later reader takes a file's result with take() instead of reading it again: a file
/// still being made is waited for, one not yet begun is left to the reader (take() gives nothing and the
/// prefetch skips it), one that failed to read or that changed on disk since it was read gives nothing, so
/// the reader reads it as it would have. Each result is taken once; stop() drops the rest and the files not
/// yet begun. A file is known by its path made normal (a/./b is a/b).
///
///     auto ahead = std::make_shared<Prefetch<Picture>>([](const std::string& path,
///                                                          const std::vector<std::uint8_t>& bytes) {
///         return decodePicture(bytes);
///     });
///     ahead->start({"assets/a.png", "assets/b.png"}, 3);
///     ...                                          // later, on any thread:
///     if (auto picture = ahead->take("assets/a.png")) use(*picture); else
///     use(readAndDecode("assets/a.png"));
template <typename Result> class Prefetch {
public:
    /// Makes a file's result from its bytes (on a worker thread).
    using Decode = std::function<Result(const std::string& path, const std::vector<std::uint8_t>& bytes)>;

    explicit Prefetch(Decode decode) : _decode(std::move(decode)) {}

    /// Starts on `files` (paths of files; a missing one is skipped) with `width` threads of its own, which
    /// end when every file is made, taken or dropped; call once.
    void start(const std::vector<std::string>& files, int width) {
        std::vector<std::pair<std::uintmax_t, std::string>> bySize;
        std::lock_guard lock(_mutex);
        for (const std::string& file : files) {
            std::string key = keyOf(file);
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(key, ec);
            if (ec || _entries.contains(key)) continue;
            _entries[key];
            bySize.emplace_back(size, key);
        }
        // The largest first, so that the last file to finish is a small one.
        std::stable_sort(bySize.begin(), bySize.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (auto& [size, key] : bySize)
            _order.push_back(std::move(key));
        for (int t = 0; t < width; ++t)
            _threads.emplace_back([this] { run(); });
    }

    /// Stops and waits for the files being made.
    ~Prefetch() {
        stop();
        for (std::thread& thread : _threads)
            thread.join();
    }
    Prefetch(const Prefetch&) = delete;
    Prefetch& operator=(const Prefetch&) = delete;

    /// The result made for `path`, or nothing (not prefetched, not begun yet, failed, changed since, taken
    /// already, or stopped). Waits while the file is being made.
    std::optional<Result> take(const std::string& path) {
        const std::string key = keyOf(path);
        std::unique_lock lock(_mutex);
        auto it = _entries.find(key);
        if (it == _entries.end()) return std::nullopt;
        if (it->second.state == State::Queued) {
            it->second.state = State::Left; // the reader makes it; the prefetch skips it
            return std::nullopt;
        }
        _changed.wait(lock, [&] {
            it = _entries.find(key);
            return it == _entries.end() || it->second.state != State::Making;
        });
        if (it == _entries.end() || it->second.state != State::Made) return std::nullopt;
        Entry entry = std::move(it->second);
        it->second = Entry{};
        it->second.state = State::Left;
        lock.unlock();
        if (!entry.result || stampOf(key) != entry.stamp) return std::nullopt;
        return std::move(entry.result);
    }

    /// Drops every result not taken and the files not begun; a file being made is dropped when done.
    void stop() {
        std::lock_guard lock(_mutex);
        _stopped = true;
        _entries.clear();
        _changed.notify_all();
    }

    /// Files whose results wait to be taken (tests).
    int ready() const {
        std::lock_guard lock(_mutex);
        return int(std::count_if(_entries.begin(), _entries.end(),
                                 [](const auto& e) { return e.second.state == State::Made; }));
    }

private:
    enum class State { Queued, Making, Made, Left };
    /// What a file looked like on disk when it was read: its size and modification time.
    struct Stamp {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        State state = State::Queued;
        Stamp stamp;
        std::optional<Result> result; ///< none when the file could not be read
    };

    static std::string keyOf(const std::string& path) {
        return std::filesystem::path(path).lexically_normal().generic_string();
    }

    static std::optional<Stamp> stampOf(const std::string& path) {
        std::error_code ec;
        Stamp stamp;
        stamp.size = std::filesystem::file_size(path, ec);
        if (ec) return std::nullopt;
        stamp.time = std::filesystem::last_write_time(path, ec);
        if (ec) return std::nullopt;
        return stamp;
    }

    // A thread: makes the next file not yet begun until none is left.
    void run() {
        for (;;) {
            std::string key;
            {
                std::lock_guard lock(_mutex);
                while (!_stopped && _next < _order.size()) {
                    const std::string& candidate = _order[_next++];
                    auto it = _entries.find(candidate);
                    if (it == _entries.end() || it->second.state != State::Queued) continue;
                    it->second.state = State::Making;
                    key = candidate;
                    break;
                }
            }
            if (key.empty()) return;
            make(key);
        }
    }

    void make(const std::string& key) {
        const auto before = stampOf(key);
        std::optional<Result> result;
        if (before) {
            auto bytes = readRegularFile(key, static_cast<std::size_t>(before->size));
            if (bytes && bytes->size() == before->size && stampOf(key) == before) {
                try {
                    result.emplace(_decode(key, *bytes));
                } catch (...) {
                    result.reset(); // the reader meets the fault again and reports it as its own
                }
            }
        }
        {
            std::lock_guard lock(_mutex);
            if (auto it = _entries.find(key); it != _entries.end() && it->second.state == State::Making) {
                it->second.state = State::Made;
                it->second.stamp = before.value_or(Stamp{});
                it->second.result = std::move(result);
            }
            _changed.notify_all();
        }
    }

    Decode _decode;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::map<std::string, Entry> _entries;
    std::vector<std::string> _order; ///< every file, in the order the jobs take them
    std::size_t _next = 0;
    bool _stopped = false;
    std::vector<std::thread> _threads;
};

} // namespace kite
