#pragma once

#include "platform/net/HttpClient.h"

#include <string>

namespace kite {

/// What every HttpClient backend refuses to send, before it reaches the network: a method that is not a
/// token of capital letters, a header name that is empty or holds a colon, a line break in a header or
/// the URL (which would smuggle lines into the request).
///
///     if (auto why = HttpRequestCheck::problem(request); !why.empty()) fail(Error::Other, why);
class HttpRequestCheck {
public:
    /// Empty when the request can be sent; else the reason ("invalid HTTP method", "invalid HTTP header",
    /// "invalid URL").
    static std::string problem(const HttpRequest& request);
    /// Whether the URL is http:// or https:// (any case), the only schemes fetched.
    static bool isWebUrl(const std::string& url);
};

} // namespace kite
