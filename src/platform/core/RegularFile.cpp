/*
 * Reads a whole file into memory through a single descriptor: open, check the type and size, then
 * read to the end. The checks ask the descriptor and not the path, so a file swapped in under the
 * same name after the open cannot change what was checked. Each refusal goes through one helper
 * that stores the reason and yields an empty optional, and the descriptor is closed on every way
 * out.
 */
#include "platform/core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kite {

namespace {

/// Closes the descriptor it holds.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

std::nullopt_t failed(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint8_t>> readRegularFile(const std::filesystem::path& path, std::size_t limit,
                                                          std::string* error) {
    // O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise. A socket cannot be opened.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // Saved first, since calls made while the message is built may change errno.
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) return failed(error, MISSING_FILE);
        if (err == ENXIO) return failed(error, "not a regular file");
        return failed(error, std::string("cannot open: ") + std::strerror(err));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return failed(error, std::string("cannot read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return failed(error, "not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return failed(error, "larger than " + std::to_string(limit) + " bytes");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // The file may grow or shrink while it is read: read to its end, never past the limit.
    for (;;) {
        if (got == bytes.size()) {
            // The buffer is full at the limit: one more byte tells a file that ends here from one
            // that has grown past it.
            if (bytes.size() >= limit) {
                std::uint8_t probe;
                ssize_t more = ::read(fd.get(), &probe, 1);
                if (more > 0) return failed(error, "larger than " + std::to_string(limit) + " bytes");
                if (more == 0) break;
                if (errno == EINTR) continue;
                return failed(error, std::string("cannot read: ") + std::strerror(errno));
            }
            // Doubles within bounds: a file reported as 0 bytes, with a limit of 100000, gets
            // 65536 bytes, then 100000, and then the probe decides.
            bytes.resize(std::min(limit, std::max<std::size_t>(bytes.size() * 2, 65536)));
        }
        ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(error, std::string("cannot read: ") + std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

} // namespace kite
