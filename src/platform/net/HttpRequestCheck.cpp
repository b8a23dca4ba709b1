/*
 * Vets an outgoing HTTP request as plain text checks on its method, headers and URL, and gives the
 * printable name of a response error. It keeps no state and opens no connection; the scheme test
 * stands apart from the other checks, so a sender has to ask for both.
 */
#include "platform/net/HttpRequestCheck.h"

#include <algorithm>
#include <cctype>

namespace kite {

const char* toString(HttpResponse::Error e) {
    switch (e) {
    case HttpResponse::Error::None:
        return "None";
    case HttpResponse::Error::Refused:
        return "Refused";
    case HttpResponse::Error::Unresolved:
        return "Unresolved";
    case HttpResponse::Error::TimedOut:
        return "TimedOut";
    case HttpResponse::Error::HttpStatus:
        return "HttpStatus";
    case HttpResponse::Error::Tls:
        return "Tls";
    case HttpResponse::Error::TooLarge:
        return "TooLarge";
    case HttpResponse::Error::Other:
        return "Other";
    }
    // Reached by a value outside the enumerators, such as one cast from an int.
    return "Other";
}

namespace {

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// An HTTP method is a token: letters only here, so that it cannot smuggle anything into the request line.
bool isMethod(const std::string& method) {
    return !method.empty() && method.size() <= 16 &&
           std::all_of(method.begin(), method.end(), [](char c) { return (c >= 'A' && c <= 'Z'); });
}

} // namespace

std::string HttpRequestCheck::problem(const HttpRequest& request) {
    // A later check overwrites an earlier one: a bad method together with a bad URL reports
    // "invalid URL".
    std::string problem;
    if (!isMethod(request.method)) problem = "invalid HTTP method";
    for (const auto& [name, value] : request.headers)
        if (name.empty() || hasLineBreak(name) || hasLineBreak(value) || name.find(':') != std::string::npos)
            problem = "invalid HTTP header";
    if (hasLineBreak(request.url)) problem = "invalid URL";
    return problem;
}

bool HttpRequestCheck::isWebUrl(const std::string& url) {
    auto startsWith = [&](std::string_view scheme) {
        return url.size() >= scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), url.begin(),
                          [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
    };
    return startsWith("http://") || startsWith("https://");
}

} // namespace kite
