#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kite {

/// Largest reply body kept, in bytes, as curl delivers it (a gzip or deflate reply counted inflated). The
/// replies this engine asks for are a few kilobytes; a hostile or broken server could otherwise fill the
/// memory (1 MB of gzip inflates to more than a gigabyte). A larger reply aborts the transfer at the
/// limit and fails with Error::TooLarge.
inline constexpr std::size_t MAX_REPLY_BYTES = 4 * 1024 * 1024;

struct HttpRequest {
    std::string method = "GET";
    std::string url;                                          ///< http:// or https:// only
    std::vector<std::pair<std::string, std::string>> headers; ///< no CR or LF in names or values
    std::string body;
    double connectTimeoutMs = 5000;              ///< 0: no limit
    double timeoutMs = 15000;                    ///< whole transfer; 0: no limit
    std::size_t maxReplyBytes = MAX_REPLY_BYTES; ///< the body's limit (see MAX_REPLY_BYTES)
};

struct HttpResponse {
    enum class Error { None, Refused, Unresolved, TimedOut, HttpStatus, Tls, TooLarge, Other };
    Error error = Error::None; ///< HttpStatus: a reply came with a status other than 2xx
    int status = 0;            ///< HTTP status when a reply came
    std::string body;          ///< empty when the reply was too large
    std::vector<std::pair<std::string, std::string>> headers;
    std::string reason; ///< human-readable cause of a failure
    bool ok() const { return error == Error::None; }
};

const char* toString(HttpResponse::Error e);

/// Asynchronous HTTP; results arrive on the loop thread (EventLoop::main()). Never blocks the loop.
/// Redirects are not followed: a 3xx is a reply like any other that is not 2xx, an Error::HttpStatus, so
/// that what a request's body was meant for never goes to another address and an answer from there is
/// never taken as the reply. On the desktop over libcurl on a worker thread (HttpClient.cpp): TLS
/// verification is always on, and the reason of a redirect names the status and where it pointed
/// ("HTTP status 302 to http://elsewhere/"). In a browser over its fetch (HttpClientWeb.cpp), with the
/// same reply limit and time-out; the browser verifies TLS, the connect time-out is not told apart from
/// the whole one, and a network failure of any kind is Error::Other (the page is not told why).
///
///     HttpClient::instance().send({.method = "POST", .url = u, .body = b}, [](HttpResponse r) { ... });
class HttpClient {
public:
    using RequestId = std::uint64_t;
    static HttpClient& instance();
    /// Starts a request; `onDone` is called once on the loop thread, unless the request is cancelled.
    /// A request that cannot be made (bad URL scheme, a header with a line break) fails with Error::Other,
    /// and so does every request while the runtime is offline (Capabilities::offline): none leaves.
    RequestId send(HttpRequest request, std::function<void(HttpResponse)> onDone);
    /// The callback of a cancelled request is never called.
    void cancel(RequestId id);
    /// Ends the worker thread (process exit); pending callbacks are dropped. A later send starts it again.
    /// In a browser it drops the pending callbacks and aborts their fetches.
    void shutdown();

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    HttpClient();
    ~HttpClient();

    struct Impl;
    std::shared_ptr<Impl> _impl;
};

} // namespace kite
