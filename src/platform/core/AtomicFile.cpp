#include "platform/core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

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

} // namespace

bool writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                         std::string* error) {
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

void setFileWrittenHook(std::function<void(const std::filesystem::path&)> hook) {
    g_written = std::move(hook);
}

} // namespace kite
