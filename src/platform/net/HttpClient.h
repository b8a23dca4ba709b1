#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kite {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double connectTimeoutMs = 5000;
    double timeoutMs = 15000; ///< whole transfer
};

struct HttpResponse {
    enum class Error { None, Refused, Unresolved, TimedOut, HttpStatus, Tls, Other };
    Error error = Error::None;  ///< HttpStatus: a reply came with a status other than 2xx
    int status = 0;             ///< HTTP status when a reply came
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string reason;         ///< human-readable cause of a failure
    bool ok() const { return error == Error::None; }
};

const char* toString(HttpResponse::Error e);

/// Asynchronous HTTP over libcurl on a worker thread; results arrive on the loop thread
/// (EventLoop::main()). TLS verification is always on. Never blocks the loop.
///
///     HttpClient::instance().send({.method = "POST", .url = u, .body = b}, [](HttpResponse r) { ... });
class HttpClient {
public:
    using RequestId = std::uint64_t;
    static HttpClient& instance();
    RequestId send(HttpRequest request, std::function<void(HttpResponse)> onDone);
    /// The callback of a cancelled request is never called.
    void cancel(RequestId id);
    /// Ends the worker thread (process exit); pending callbacks are dropped.
    void shutdown();
};

} // namespace kite
