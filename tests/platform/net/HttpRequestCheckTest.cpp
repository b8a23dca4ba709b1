/*
 * Runs HttpRequestCheck over a table of requests and a list of addresses. problem() answers with a
 * text naming the kind of part at fault, or an empty string when it finds nothing; isWebUrl()
 * judges an address alone.
 */
#include "platform/net/HttpRequestCheck.h"

#include <gtest/gtest.h>

using namespace kite;

TEST(HttpRequestCheck, RefusesWhatWouldSmuggleLinesIntoTheRequest) {
    struct Case {
        std::string method, url;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string problem;
    };
    // The first row passes, empty header value included; each later row spoils one part only, so
    // the text can come from nothing else. A lower-case method is refused, not converted.
    const Case cases[] = {
        {"POST", "https://a/Gateway.aspx", {{"Content-Type", "x"}, {"Empty", ""}}, ""},
        {"post", "https://a/", {}, "invalid HTTP method"},
        {"GET\r\nX", "https://a/", {}, "invalid HTTP method"},
        {"GET", "https://a/", {{"", "x"}}, "invalid HTTP header"},
        {"GET", "https://a/", {{"A:B", "x"}}, "invalid HTTP header"},
        {"GET", "https://a/", {{"A", "x\nEvil: 1"}}, "invalid HTTP header"},
        {"GET", "https://a/\r\nHost: b", {}, "invalid URL"},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        request.method = c.method;
        request.url = c.url;
        request.headers = c.headers;
        EXPECT_EQ(HttpRequestCheck::problem(request), c.problem) << c.method << " " << c.url;
    }
}

TEST(HttpRequestCheck, OnlyWebAddressesAreFetched) {
    EXPECT_TRUE(HttpRequestCheck::isWebUrl("http://127.0.0.1:8080/Gateway.aspx"));
    // The scheme matches in either case, but both slashes are needed: "http:/a" fails below.
    EXPECT_TRUE(HttpRequestCheck::isWebUrl("HTTPS://velmi.orvale.com/"));
    EXPECT_FALSE(HttpRequestCheck::isWebUrl("file:///etc/passwd"));
    EXPECT_FALSE(HttpRequestCheck::isWebUrl("javascript:alert(1)"));
    EXPECT_FALSE(HttpRequestCheck::isWebUrl("http:/a"));
    EXPECT_FALSE(HttpRequestCheck::isWebUrl(""));
}
