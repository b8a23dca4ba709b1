#include "GatewayServer.h"

#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

namespace gateway {

namespace {

constexpr std::size_t HOSTILE_GARBAGE_BYTES = 200u * 1000 * 1000;
constexpr std::size_t HOSTILE_GZIP_INFLATED = std::size_t(1) << 30;

constexpr std::size_t MAX_HEADER_BYTES = 64 * 1024;
// A larger announced length is refused with 413 before the rest of the body is read.
constexpr std::size_t MAX_BODY_BYTES = 1024 * 1024;
// Applies to each wait for more bytes, not to the request as a whole.
constexpr int IO_TIMEOUT_MS = 5000;

// Waits until `fd` is readable; false on time-out or error.
bool waitReadable(int fd, int timeoutMs) {
    // A signal interrupts poll() with EINTR, which is no failure; the wait then starts again with
    // the full time. A closed connection also counts as readable, and the recv() that follows
    // reports the end.
    pollfd p{fd, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, timeoutMs);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

// Reads what is there into `buffer`; false on end, error or time-out.
bool readSome(int fd, std::string& buffer) {
    if (!waitReadable(fd, IO_TIMEOUT_MS)) return false;
    char chunk[8192];
    ssize_t n;
    do
        n = ::recv(fd, chunk, sizeof chunk, 0);
    while (n < 0 && errno == EINTR);
    // Zero means that the other side has closed its end, a negative number an error; the callers
    // treat both as an incomplete request.
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

void sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // send() may take only part of the data, so the loop goes on from `done`. MSG_NOSIGNAL
        // turns a write to a closed connection into an error; without it SIGPIPE would end the
        // process when a client hangs up in the middle of a large reply.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string lower(std::string s) {
    // The parameter is unsigned char because tolower() is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trimmed(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    auto e = s.find_last_not_of(" \t");
    // When one search finds nothing, neither does the other, so testing `b` covers a text of
    // blanks only. For " a " both positions are 1 and one character is kept.
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

std::string response(int status, const std::string& contentType, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
           "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The length is that of the compressed bytes, as they travel, and not of what they inflate to.
std::string gzipResponse(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/x-amf\r\nContent-Encoding: "
           "gzip\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Bytes that look like nothing in particular (no AMF packet: the version word is not 0 or 3).
std::string garbage(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t x = 0x9e3779b9;
    // Takes the top byte of each step, because the low bits of such a generator repeat after a
    // short cycle. The start value is fixed, so every run sends the same bytes.
    for (char& c : out)
        c = static_cast<char>((x = x * 1664525 + 1013904223) >> 24);
    // Settles the first byte whatever the generator gave; `size` must be at least 1.
    out[0] = '\x7f';
    return out;
}

// A gzip stream that inflates to HOSTILE_GZIP_INFLATED zero bytes. Deflating a whole GiB takes seconds;
// instead one MiB of zeros is deflated into a block that ends on a byte (a sync flush), and that block is
// repeated: each copy decodes to the same zeros, whatever came before.
std::string gzipBomb() {
    const std::string zeros(1 << 20, '\0');
    z_stream z{};
    // Negative window bits ask for a raw deflate stream without zlib's own header and trailer,
    // since the gzip ones are written by hand below.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    // Room for the worst case plus the flush marker, so a single deflate() call can take all the
    // input.
    std::string block(deflateBound(&z, zeros.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = uInt(block.size());
    deflate(&z, Z_SYNC_FLUSH);
    block.resize(block.size() - z.avail_out);
    char last[16];
    // The same stream goes on with a new output buffer, which keeps the end marker apart from the
    // block to be repeated.
    z.next_out = reinterpret_cast<Bytef*>(last);
    z.avail_out = sizeof last;
    deflate(&z, Z_FINISH); // the empty final block
    const std::string final(last, sizeof last - z.avail_out);
    deflateEnd(&z);

    // 2^30 / 2^20 gives 1024 copies.
    const std::size_t copies = HOSTILE_GZIP_INFLATED / zeros.size();
    // The length is passed because the header contains zero bytes, at which a plain C string would
    // end.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out.reserve(10 + copies * block.size() + final.size() + 8);
    uLong crc = crc32(0, nullptr, 0);
    for (std::size_t i = 0; i < copies; ++i) {
        out += block;
        // The checksum covers the inflated data, so it runs over the zeros once per copy and not
        // over the compressed block.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), uInt(zeros.size()));
    }
    out += final;
    const std::uint32_t size = std::uint32_t(copies * zeros.size()); // modulo 2^32, as gzip keeps it
    // The trailer holds the checksum and then the size, lowest byte first: the size 0x40000000 is
    // written as 00 00 00 40.
    for (std::uint32_t v : {std::uint32_t(crc), size})
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xff);
    return out;
}

std::string textResponse(int status, const std::string& text) {
    return response(status, "text/plain; charset=utf-8", text + "\n");
}

} // namespace

// _options takes a copy and _gateway then moves from the same parameter, so _options must stay
// declared before _gateway in the class: members are initialised in the order of declaration, not
// of this list.
GatewayServer::GatewayServer(GatewayOptions options, std::ostream& log)
    : _options(options), _log(log), _gateway(std::move(options), log) {}

GatewayServer::~GatewayServer() {
    if (_listenFd >= 0) ::close(_listenFd);
}

// On failure the reason goes to the error stream, not to the log. A socket that could not be bound
// stays in _listenFd and is closed by the destructor.
bool GatewayServer::listen() {
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0) {
        std::cerr << "velmi-gateway: socket: " << std::strerror(errno) << "\n";
        return false;
    }
    // Lets the server start again on the same port while connections of an earlier run are still
    // in TIME_WAIT.
    int yes = 1;
    ::setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Bound to loopback only, so other machines cannot reach it.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(_options.port));
    if (::bind(_listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(_listenFd, 16) != 0) {
        std::cerr << "velmi-gateway: cannot listen on 127.0.0.1:" << _options.port << ": "
                  << std::strerror(errno) << "\n";
        return false;
    }
    // With port 0 the system has picked a free port, so the actual number is read back here. The
    // log line names it and is flushed at once, so a program that started the server can read the
    // address from it.
    socklen_t len = sizeof addr;
    ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    _log << "velmi-gateway listening on http://127.0.0.1:" << _port << "/Gateway.aspx" << std::endl;
    return true;
}

int GatewayServer::run() {
    using Clock = std::chrono::steady_clock;
    // Computed in any case but looked at only when a lifetime is set, as 0 means no limit.
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(_options.lifetimeSeconds));
    int served = 0;
    while (_options.maxRequests == 0 || served < _options.maxRequests) {
        if (_options.lifetimeSeconds > 0 && Clock::now() >= deadline) break;
        // Waits in slices of 200 ms, so the deadline is checked even when nobody connects. An idle
        // server therefore stops at most about that much late.
        if (!waitReadable(_listenFd, 200)) continue;
        int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Each accepted connection counts towards --max-requests, also one that is refused or
        // breaks off. The number is raised first, so the log starts at #1.
        serve(fd, ++served);
        ::close(fd);
    }
    return served;
}

void GatewayServer::serve(int fd, int n) {
    std::string data;
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (data.size() > MAX_HEADER_BYTES || !readSome(fd, data)) {
            _gateway.logOther(n, "?", "?", "incomplete request");
            return;
        }
    }
    std::string head = data.substr(0, headerEnd);
    std::string body = data.substr(headerEnd + 4);

    auto lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::string method = requestLine.substr(0, requestLine.find(' '));
    auto pathStart = requestLine.find(' ');
    std::string path =
        pathStart == std::string::npos
            ? ""
            : requestLine.substr(pathStart + 1, requestLine.find(' ', pathStart + 1) - pathStart - 1);

    std::size_t contentLength = 0;
    bool hasLength = false, expectContinue = false, chunked = false;
    std::string contentType;
    for (std::size_t pos = lineEnd; pos != std::string::npos && pos < head.size();) {
        std::size_t start = pos + 2;
        std::size_t end = head.find("\r\n", start);
        std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        pos = end;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = lower(trimmed(line.substr(0, colon)));
        std::string value = trimmed(line.substr(colon + 1));
        if (name == "content-length") {
            hasLength = true;
            contentLength = std::strtoull(value.c_str(), nullptr, 10);
        } else if (name == "content-type") {
            contentType = value;
        } else if (name == "expect" && lower(value) == "100-continue") {
            expectContinue = true;
        } else if (name == "transfer-encoding" && lower(value) != "identity") {
            chunked = true;
        }
    }

    if (method != "POST") {
        _gateway.logOther(n, method, path, "405");
        return sendAll(fd, textResponse(405, "only POST"));
    }
    if (path != "/Gateway.aspx") {
        _gateway.logOther(n, method, path, "404");
        return sendAll(fd, textResponse(404, "no such gateway"));
    }
    if (chunked || !hasLength) {
        _gateway.logOther(n, method, path, "411");
        return sendAll(fd, textResponse(411, "a Content-Length is needed"));
    }
    if (contentLength > MAX_BODY_BYTES) {
        _gateway.logOther(n, method, path, "413");
        return sendAll(fd, textResponse(413, "too large"));
    }
    if (expectContinue && body.size() < contentLength) sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    while (body.size() < contentLength) {
        if (!readSome(fd, body)) {
            _gateway.logOther(n, method, path, "incomplete body");
            return;
        }
    }
    body.resize(contentLength);

    // What to do is decided and logged when the request arrives; the delay comes before doing it.
    std::string answer;
    if (_options.closeConnection) {
        _gateway.logOther(n, method, path, "closed without an answer");
    } else if (_options.hostile == GatewayOptions::Hostile::Redirect302 ||
               _options.hostile == GatewayOptions::Hostile::Redirect307) {
        const bool found = _options.hostile == GatewayOptions::Hostile::Redirect302;
        const int status = found ? 302 : 307;
        const std::string location = found ? "/Gateway.aspx?redirected"
                                           : "http://127.0.0.1:" + std::to_string(_port + 1) + "/Gateway.aspx";
        _gateway.logOther(n, method, path, "hostile: " + std::to_string(status) + " to " + location);
        answer = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\nLocation: " + location +
                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else if (_options.httpStatus != 200) {
        _gateway.logOther(n, method, path, "HTTP " + std::to_string(_options.httpStatus));
        answer = textResponse(_options.httpStatus, "the gateway was told to fail");
    } else if (_options.hostile == GatewayOptions::Hostile::Garbage) {
        _gateway.logOther(n, method, path, "hostile: 200 MB of garbage");
        answer = response(200, "application/x-amf", garbage(HOSTILE_GARBAGE_BYTES));
    } else if (_options.hostile == GatewayOptions::Hostile::Gzip) {
        _gateway.logOther(n, method, path, "hostile: gzip inflating to 1 GiB");
        answer = gzipResponse(gzipBomb());
    } else if (_options.garbage) {
        _gateway.logOther(n, method, path, "garbage body");
        answer = response(200, "application/x-amf",
                          std::string("\x00\x03\x00\x00\x00\x01\xff", 7) + "this is not an AMF packet");
    } else {
        std::string reply = _gateway.answer(body, n, contentType);
        answer = reply.empty() ? textResponse(400, "no remoting packet")
                               : response(200, "application/x-amf", reply);
    }
    if (_options.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(_options.delayMs));
    if (!answer.empty()) sendAll(fd, answer);
}

} // namespace gateway
