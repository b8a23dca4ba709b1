#include "platform/net/HttpClient.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Runtime.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

using namespace kite;
namespace fs = std::filesystem;

namespace {

// A listening socket on 127.0.0.1 that never accepts: connections complete, answers never come.
class SilentServer {
public:
    // The port in addr stays 0, so the kernel picks a free one and getsockname reads it back. Once
    // listen has been called, the kernel completes connections by itself, which is why a client
    // gets a timeout here and not a refusal.
    SilentServer() {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(_fd, reinterpret_cast<sockaddr*>(&addr), len);
        ::listen(_fd, 8);
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        _port = ntohs(addr.sin_port);
    }
    ~SilentServer() { ::close(_fd); }
    int port() const { return _port; }

private:
    int _fd = -1;
    int _port = 0;
};

// A port on 127.0.0.1 that nothing listens on.
int closedPort() {
    // Binding to port 0 yields a number that was free a moment ago. The socket is closed without
    // ever listening, so a connection to that number is refused at once.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Runs an httplib server on 127.0.0.1 for the life of the object.
template <typename Server> class Serving {
public:
    // The arguments go on to the server's constructor: none for plain HTTP, the certificate and
    // key paths for TLS. Starting is a separate step so that handlers can be registered first.
    template <typename... Args> explicit Serving(Args&&... args) : server(std::forward<Args>(args)...) {}
    void start() {
        server.set_keep_alive_max_count(1); // so that stop() need not wait for idle connections
        // Binding happens on the calling thread, before the server thread exists, so port and
        // url() are valid as soon as start() returns.
        port = server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Serving() {
        // stop() has no effect on a server that is not running yet, and join() would then wait
        // forever, so a started thread must first reach its accept loop. An object that was never
        // started has no joinable thread and skips the wait.
        while (_thread.joinable() && !server.is_running())
            std::this_thread::yield();
        server.stop();
        if (_thread.joinable()) _thread.join();
    }
    std::string url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
    }

    Server server;
    int port = 0;

private:
    std::thread _thread;
};

// Compresses in a single call: deflateBound gives a size large enough for the whole result, so
// Z_FINISH completes without a loop. Adding 16 to MAX_WBITS makes zlib write a gzip header and
// trailer instead of its own format.
std::string gzip(const std::string& text) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // The buffer was sized for the worst case; total_out is what was really written.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop = EventLoop::useManualClock();
        web.server.Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            res.set_header("X-Reply", "yes");
            res.set_content("hello " + req.get_param_value("who"), "text/plain");
        });
        web.server.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            // Joins both headers and the body with bars, so one string comparison in the test
            // covers all three.
            res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Token") +
                                "|" + req.body,
                            "text/plain");
        });
        // A reply of n bytes: declared, sent chunked, or gzip-encoded (tiny on the wire).
        web.server.Get("/sized", [&](const httplib::Request& req, httplib::Response& res) {
            const std::size_t n = std::stoull(req.get_param_value("n"));
            const std::string mode = req.get_param_value("mode");
            if (mode == "gzip") {
                res.set_header("Content-Encoding", "gzip");
                res.set_content(gzip(std::string(n, 'a')), "application/x-amf");
            } else if (mode == "chunked") {
                res.set_chunked_content_provider(
                    "application/x-amf", [n](std::size_t sent, httplib::DataSink& sink) {
                        // sent is the number of body bytes already delivered. With n = 65537 the
                        // first call writes 65536 bytes, the second writes 1, and the third ends
                        // the body.
                        if (sent >= n) {
                            sink.done();
                            return true;
                        }
                        std::string part(std::min<std::size_t>(65536, n - sent), 'a');
                        // A false result from write, as when the client has hung up, ends the
                        // transfer early.
                        return sink.write(part.data(), part.size());
                    });
            } else {
                res.set_content(std::string(n, 'a'), "application/x-amf");
            }
        });
        web.server.Get("/missing", [&](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        // A redirect to /echo with the status asked for.
        web.server.Post("/moved", [&](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.get_param_value("status"));
            // This handler leaves hits alone while /echo raises it, so a count of 0 after a
            // redirect means the target was not posted to.
            res.set_header("Location", web.url("/echo"));
        });
        web.start();
    }

    // Sends the request and blocks until its callback has run. The callback must arrive on the
    // thread that runs the loop, which is checked by thread id.
    HttpResponse fetch(HttpRequest request) {
        std::optional<HttpResponse> result;
        auto loopThread = std::this_thread::get_id();
        HttpClient::instance().send(std::move(request), [&](HttpResponse r) {
            EXPECT_EQ(std::this_thread::get_id(), loopThread);
            result = std::move(r);
        });
        // The 10000 ms limit lies above the 5000 ms default of get(), so a request that times out
        // still gets to report it. If no answer comes, the test fails here and a default response
        // is returned.
        EXPECT_TRUE(loop->runUntil([&] { return result.has_value(); }, 10000));
        return result.value_or(HttpResponse{});
    }

    static HttpRequest get(std::string url, double timeoutMs = 5000) {
        HttpRequest r;
        r.url = std::move(url);
        r.timeoutMs = timeoutMs;
        return r;
    }

    std::shared_ptr<EventLoop> loop;
    Serving<httplib::Server> web;
    // Atomic because the handlers raise it on server threads while the test reads it on its own.
    std::atomic<int> hits{0};
};

TEST_F(HttpClientTest, GetAndPostReachTheServer) {
    HttpResponse hello = fetch(get(web.url("/hello?who=kite")));
    EXPECT_TRUE(hello.ok()) << hello.reason;
    EXPECT_EQ(hello.status, 200);
    EXPECT_EQ(hello.body, "hello kite");
    auto header = std::find_if(hello.headers.begin(), hello.headers.end(),
                               [](const auto& h) { return h.first == "X-Reply"; });
    ASSERT_NE(header, hello.headers.end());
    EXPECT_EQ(header->second, "yes");

    HttpRequest post;
    post.method = "POST";
    post.url = web.url("/echo");
    post.headers = {{"Content-Type", "application/x-amf"}, {"X-Token", "t1"}};
    // The explicit length of 4 keeps the zero bytes: without it the string would end at the first
    // one and be empty. The echo then shows that binary bodies survive both directions.
    post.body = std::string("\x00\x03\x00\x00", 4) + "body";
    HttpResponse echo = fetch(post);
    EXPECT_TRUE(echo.ok()) << echo.reason;
    EXPECT_EQ(echo.body, "application/x-amf|t1|" + post.body);
}

TEST_F(HttpClientTest, RepliesPastTheLimitAreAbortedAndGzipCountsInflated) {
    // The rule with a small limit, so that no reply takes long to make or to send, whatever the machine:
    // at the limit a reply is kept, one byte more aborts it, and a gzip reply counts inflated (the bomb
    // is 16 KB on the wire, well under the limit, and 256 times the limit inflated).
    constexpr std::size_t LIMIT = 64 * 1024;
    struct Case {
        const char* mode;
        std::size_t bytes;
        bool kept;
    };
    const Case cases[] = {
        {"plain", LIMIT, true},        {"plain", LIMIT + 1, false}, {"chunked", LIMIT, true},
        {"chunked", LIMIT + 1, false}, {"gzip", LIMIT, true},       {"gzip", LIMIT + 1, false},
        {"gzip", LIMIT * 256, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.bytes));
        HttpRequest request =
            get(web.url("/sized?mode=" + std::string(c.mode) + "&n=" + std::to_string(c.bytes)));
        request.maxReplyBytes = LIMIT;
        HttpResponse r = fetch(request);
        if (c.kept) {
            EXPECT_TRUE(r.ok()) << r.reason;
            EXPECT_EQ(r.body.size(), c.bytes);
        } else {
            EXPECT_EQ(r.error, HttpResponse::Error::TooLarge) << r.reason;
            EXPECT_EQ(r.reason, "reply larger than 65536 bytes");
            // An aborted reply hands over no partial body, even though bytes up to the limit may
            // have arrived.
            EXPECT_TRUE(r.body.empty());
        }
    }

    // Without a limit of its own a request keeps MAX_REPLY_BYTES.
    EXPECT_EQ(HttpRequest{}.maxReplyBytes, MAX_REPLY_BYTES);
    // One byte past the default limit: 4194305 bytes, sent as 64 parts of 65536 and a last part of
    // 1.
    HttpResponse past = fetch(get(web.url("/sized?mode=chunked&n=" + std::to_string(MAX_REPLY_BYTES + 1))));
    EXPECT_EQ(past.error, HttpResponse::Error::TooLarge) << past.reason;
    EXPECT_EQ(past.reason, "reply larger than 4194304 bytes");
}

TEST_F(HttpClientTest, FailuresCanBeToldApart) {
    HttpResponse missing = fetch(get(web.url("/missing")));
    EXPECT_EQ(missing.error, HttpResponse::Error::HttpStatus);
    EXPECT_EQ(missing.status, 404);
    // An error status still delivers the server's body, unlike the failures below, where no reply
    // exists and the status stays 0.
    EXPECT_EQ(missing.body, "no such page");
    EXPECT_FALSE(missing.reason.empty());

    HttpResponse refused = fetch(get("http://127.0.0.1:" + std::to_string(closedPort()) + "/"));
    EXPECT_EQ(refused.error, HttpResponse::Error::Refused) << refused.reason;
    EXPECT_EQ(refused.status, 0);

    SilentServer silent;
    // The connection itself succeeds, so only the 300 ms limit can end this request.
    HttpResponse slow = fetch(get("http://127.0.0.1:" + std::to_string(silent.port()) + "/", 300));
    EXPECT_EQ(slow.error, HttpResponse::Error::TimedOut) << slow.reason;

    // Other schemes are not fetched at all.
    HttpResponse file = fetch(get("file:///etc/hostname"));
    EXPECT_EQ(file.error, HttpResponse::Error::Other);
    EXPECT_TRUE(file.body.empty());
}

TEST_F(HttpClientTest, RedirectsAreFailuresNamingTheStatusAndTheLocation) {
    // /echo answers POST only. A client that followed a redirect with GET would get a 404 there
    // without raising hits, so the status and reason are compared as well as the count.
    for (int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        HttpRequest post;
        post.method = "POST";
        post.url = web.url("/moved?status=" + std::to_string(status));
        post.body = "report";
        HttpResponse r = fetch(post);
        EXPECT_EQ(r.error, HttpResponse::Error::HttpStatus);
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.reason, "HTTP status " + std::to_string(status) + " to " + web.url("/echo"));
    }
    EXPECT_EQ(hits, 0); // the target of the redirects was never asked
}

TEST_F(HttpClientTest, HeadersWithLineBreaksAreRefused) {
    HttpRequest smuggle = get(web.url("/hello"));
    // Written out as it stands, this value would end its own line and add a second header,
    // X-Admin. The request has to fail before it reaches the handler.
    smuggle.headers = {{"X-Token", "a\r\nX-Admin: 1"}};
    HttpResponse r = fetch(smuggle);
    EXPECT_EQ(r.error, HttpResponse::Error::Other);
    EXPECT_EQ(hits, 0);
}

TEST_F(HttpClientTest, TlsIsVerified) {
    // https against a plain HTTP server: no TLS handshake.
    HttpResponse plain = fetch(get(web.url("/hello", "https")));
    EXPECT_EQ(plain.error, HttpResponse::Error::Tls) << plain.reason;

    // A self-signed certificate is not trusted.
    fs::path dir = fs::temp_directory_path() / ("velmi-tls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                          "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
                          (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() +
                          "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        // GTEST_SKIP returns from the test, so the directory has to go first.
        fs::remove_all(dir);
        GTEST_SKIP() << "openssl cannot make a certificate here";
    }
    {
        // The inner block stops the server and joins its thread before the certificate files are
        // removed.
        Serving<httplib::SSLServer> tls((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
        ASSERT_TRUE(tls.server.is_valid());
        tls.server.Get(
            "/", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
        tls.start();
        HttpResponse untrusted = fetch(get(tls.url("/", "https")));
        EXPECT_EQ(untrusted.error, HttpResponse::Error::Tls) << untrusted.reason;
        EXPECT_TRUE(untrusted.body.empty());
    }
    fs::remove_all(dir);
}

TEST_F(HttpClientTest, CancelledRequestNeverAnswers) {
    SilentServer silent;
    std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
    bool cancelledAnswered = false;
    auto id = HttpClient::instance().send(get(url, 100), [&](HttpResponse) { cancelledAnswered = true; });
    // Cancelled well within its 100 ms, so the timeout must not be reported either. The next
    // request waits 400 ms on the same server, by which time the first would have expired.
    HttpClient::instance().cancel(id);
    // A later request that times out after the cancelled one would have.
    HttpResponse later = fetch(get(url, 400));
    EXPECT_EQ(later.error, HttpResponse::Error::TimedOut);
    // Runs what is still queued on the loop, so a late answer would show up before the check.
    loop->runDue();
    EXPECT_FALSE(cancelledAnswered);
}

TEST_F(HttpClientTest, CancelMayDropACallbackWhoseOwnerCancelsToo) {
    // A connection owned by its own callback cancels its other request when it dies (a hang here is a
    // self-deadlock in cancel).
    SilentServer silent;
    std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
    struct Owner {
        HttpClient::RequestId other = 0;
        ~Owner() { HttpClient::instance().cancel(other); }
    };
    auto owner = std::make_shared<Owner>();
    owner->other = HttpClient::instance().send(get(url), [](HttpResponse) { ADD_FAILURE(); });
    auto id = HttpClient::instance().send(get(url), [owner](HttpResponse) { ADD_FAILURE(); });
    // From here the second request's callback holds the last reference to the owner. Cancelling
    // that request destroys the callback, then the owner, whose destructor calls cancel again from
    // inside the first call.
    owner.reset();
    HttpClient::instance().cancel(id);
    // Shows that the client still serves requests after the nested cancel.
    HttpResponse after = fetch(get(web.url("/hello?who=after")));
    EXPECT_EQ(after.body, "hello after");
}

TEST_F(HttpClientTest, ShutdownDropsPendingRequestsAndCanRestart) {
    SilentServer silent;
    bool answered = false;
    HttpClient::instance().send(get("http://127.0.0.1:" + std::to_string(silent.port()) + "/", 60000),
                                [&](HttpResponse) { answered = true; });
    HttpClient::instance().shutdown(); // must not wait for the minute-long request
    // An answer posted to the loop during shutdown would run here and set the flag.
    loop->runDue();
    EXPECT_FALSE(answered);

    // No explicit restart is needed: the next send brings the client back into service.
    HttpResponse again = fetch(get(web.url("/hello?who=again")));
    EXPECT_EQ(again.body, "hello again");
}

TEST_F(HttpClientTest, OfflineNoRequestLeaves) {
    Runtime::instance().capabilities().offline = true;
    HttpResponse r = fetch(get(web.url("/hello?who=nobody")));
    // The flag belongs to a process-wide object, so it is put back right after the fetch;
    // otherwise the last request here and later tests would be offline too.
    Runtime::instance().capabilities().offline = false;
    EXPECT_EQ(r.error, HttpResponse::Error::Other);
    EXPECT_EQ(r.reason, "offline: no network");
    EXPECT_EQ(hits, 0);
    EXPECT_TRUE(fetch(get(web.url("/hello"))).ok()) << "back online";
}

} // namespace
