#include "platform/core/AtomicFile.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

namespace kite {

namespace {

bool writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A name nobody can guess ahead: the process, a counter and 64 random bits.
std::string freshSuffix() {
    static std::atomic<std::uint64_t> counter{0};
    thread_local std::mt19937_64 random{
        std::random_device{}() ^ std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count())};
    char text[64];
    std::snprintf(text, sizeof text, "%ld.%llu.%016llx", long(::getpid()),
                  static_cast<unsigned long long>(counter++), static_cast<unsigned long long>(random()));
    return text;
}

// Removes temporary files of `target` that a killed writer left behind. Only old ones: a younger one may
// belong to a writer that is still at work in another process. unlink removes a link, never what it names.
void removeStaleTemporaries(const std::filesystem::path& target) {
    std::error_code ec;
    std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
    const std::string prefix = target.filename().string() + TEMPORARY_INFIX;
    const auto now = std::chrono::system_clock::now();
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        auto age = now - std::chrono::system_clock::from_time_t(info.st_mtime);
        if (age >= STALE_TEMPORARY_AGE) ::unlink(it->path().c_str());
    }
}

std::function<void(const std::filesystem::path&)> g_written;

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool WRITES_BEHIND = false;
#else
constexpr bool WRITES_BEHIND = true;
#endif

// The files written behind, one at a time on a thread of its own that is started with the first and
// kept until the process ends (it sleeps while there is nothing to write).
class BehindWriter {
public:
    struct Job {
        std::filesystem::path target; // empty: a mark whose `then` is posted once reached
        std::vector<std::uint8_t> bytes;
        std::function<void()> then;
    };

    static BehindWriter& instance() {
        static BehindWriter writer;
        return writer;
    }

    ~BehindWriter() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _changed.notify_all();
        if (_thread.joinable()) _thread.join(); // what was asked for is written before the process ends
    }

    void add(Job job) {
        bool queued = false;
        {
            std::lock_guard lock(_mutex);
            // A mark with nothing to wait for starts no thread.
            queued = !job.target.empty() || !_jobs.empty() || _current;
            if (queued) {
                _jobs.push_back(std::move(job));
                if (!_thread.joinable()) _thread = std::thread([this] { work(); });
            }
        }
        if (!queued) {
            if (auto loop = EventLoop::mainPtr()) loop->post(std::move(job.then));
            return;
        }
        _changed.notify_all();
    }

    bool isWriterThread() {
        std::lock_guard lock(_mutex);
        return _thread.joinable() && _thread.get_id() == std::this_thread::get_id();
    }

    std::optional<std::vector<std::uint8_t>> pending(const std::filesystem::path& target) {
        std::lock_guard lock(_mutex);
        for (auto it = _jobs.rbegin(); it != _jobs.rend(); ++it)
            if (!it->target.empty() && it->target == target) return it->bytes;
        if (_current && *_current == target) return _currentBytes;
        return std::nullopt;
    }

    // Until nothing queued for `target` (every target when empty) is left or being written.
    void wait(const std::filesystem::path& target) {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] {
            if (target.empty()) return _jobs.empty() && !_current;
            if (_current && *_current == target) return false;
            for (const Job& job : _jobs)
                if (job.target == target) return false;
            return true;
        });
    }

private:
    void work() {
        std::unique_lock lock(_mutex);
        for (;;) {
            _changed.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) return; // stopping, and everything is written
            Job job = std::move(_jobs.front());
            _jobs.pop_front();
            if (!job.target.empty()) {
                _current = job.target;
                _currentBytes = std::move(job.bytes);
            }
            lock.unlock();
            if (!job.target.empty()) {
                std::string why;
                if (!writeFileAtomically(job.target, _currentBytes, &why))
                    trace("file", job.target.string(), "not written:", why);
            }
            if (job.then)
                if (auto loop = EventLoop::mainPtr()) loop->post(std::move(job.then));
            lock.lock();
            _current.reset();
            _currentBytes.clear();
            _changed.notify_all(); // whoever waits for this job, a mark as much as a file
        }
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Job> _jobs;
    std::optional<std::filesystem::path> _current; // being written, outside the lock
    std::vector<std::uint8_t> _currentBytes;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace

bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::string* error) {
    // After what is being written of it behind (unless this is that write).
    if (WRITES_BEHIND && !BehindWriter::instance().isWriterThread()) BehindWriter::instance().wait(target);
    auto fail = [&](const std::string& what) {
        if (error) *error = what;
        return false;
    };
    std::filesystem::path dir = target.parent_path();
    // A fresh name, created exclusively: a file or a link planted under a known name is never opened or
    // followed, and a temporary file left by a crash does not stand in the way.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = target.string() + TEMPORARY_INFIX + freshSuffix();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return fail(std::string("cannot create a temporary file: ") + std::strerror(errno));
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    std::string problem = ok ? "" : std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        problem = std::strerror(errno);
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        problem = std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return fail(problem);
    }
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    removeStaleTemporaries(target);
    if (g_written) g_written(target);
    return true;
}

void writeFileBehind(const std::filesystem::path& target, std::vector<std::uint8_t> bytes) {
    if (!WRITES_BEHIND) {
        std::string why;
        if (!writeFileAtomically(target, bytes, &why)) trace("file", target.string(), "not written:", why);
        return;
    }
    BehindWriter::instance().add({target, std::move(bytes), nullptr});
}

std::optional<std::vector<std::uint8_t>> bytesBeingWritten(const std::filesystem::path& target) {
    if (!WRITES_BEHIND) return std::nullopt;
    return BehindWriter::instance().pending(target);
}

void whenFilesWritten(std::function<void()> then) {
    if (!WRITES_BEHIND) {
        if (auto loop = EventLoop::mainPtr()) loop->post(std::move(then));
        return;
    }
    BehindWriter::instance().add({{}, {}, std::move(then)});
}

void finishFileWrites() {
    if (WRITES_BEHIND) BehindWriter::instance().wait({});
}

void setFileWrittenHook(std::function<void(const std::filesystem::path&)> hook) {
    g_written = std::move(hook);
}

} // namespace kite
