// HttpClient in a browser page: each request is one fetch() of the page's own JavaScript, whose end calls
// back into the program (kiteHttpBuffer for the reply's bytes, kiteHttpDone for its end); the result is
// posted to the loop, as the desktop's worker thread posts it. Nothing here blocks.
#include "platform/net/HttpClient.h"

#include "platform/core/EventLoop.h"
#include "platform/net/HttpRequestCheck.h"

#include <emscripten/emscripten.h>

#include <map>
#include <string_view>

namespace kite {

namespace {

// The reply's parts, as kiteHttpBuffer is asked for them.
enum Part { BODY = 0, HEADERS = 1, REASON = 2 };

// Starts the fetch of request `id`. The page's own limits: no redirect followed, no cookies, no cache;
// the whole transfer ends at timeoutMs (AbortController), and a body past maxBytes (declared or counted
// as it streams in, inflated) aborts it. Ends with kiteHttpDone(id, status, error) unless aborted by
// kiteHttpAbort, error being an HttpResponse::Error.
// clang-format off
EM_JS(void, kiteHttpStart, (int id, const char* method, int methodLength, const char* url, int urlLength,
                            const char* headers, int headersLength, const char* body, int bodyLength,
                            double timeoutMs, double maxBytes), {
    var ERR = {NONE: 0, TIMED_OUT: 3, HTTP_STATUS: 4, TOO_LARGE: 6, OTHER: 7};
    var all = Module.kiteHttp || (Module.kiteHttp = {});
    var text = function(p, n) { return new TextDecoder().decode(HEAPU8.subarray(p, p + n)); };
    var put = function(part, bytes) {
        var p = _kiteHttpBuffer(id, part, bytes.length);
        if (p) HEAPU8.set(bytes, p);
    };
    var m = text(method, methodLength);
    var u = text(url, urlLength);
    var hs = new Headers();
    text(headers, headersLength).split("\n").forEach(function(line) {
        var colon = line.indexOf(":");
        if (colon > 0) { try { hs.append(line.substring(0, colon), line.substring(colon + 1)); } catch (e) {} }
    });
    var ctl = typeof AbortController !== "undefined" ? new AbortController() : null;
    var state = {ctl: ctl, timer: 0, timedOut: false};
    all[id] = state;
    var finish = function(status, error, reason) {
        if (all[id] !== state) return;
        delete all[id];
        if (state.timer) clearTimeout(state.timer);
        if (reason) put(2, new TextEncoder().encode(reason));
        _kiteHttpDone(id, status, error);
    };
    var abort = function() { if (ctl) { try { ctl.abort(); } catch (e) {} } };
    if (timeoutMs > 0) {
        state.timer = setTimeout(function() {
            state.timedOut = true;
            abort();
            finish(0, ERR.TIMED_OUT, "no reply within " + timeoutMs + " ms");
        }, timeoutMs);
    }
    var tooLarge = function(status) {
        abort();
        finish(status, ERR.TOO_LARGE, "reply larger than " + maxBytes + " bytes");
    };
    var init = {method: m, headers: hs, redirect: "manual", credentials: "omit", cache: "no-store"};
    if (ctl) init.signal = ctl.signal;
    if (m !== "GET" && m !== "HEAD" && (bodyLength > 0 || m === "POST")) init.body = HEAPU8.slice(body, body + bodyLength);
    var start;
    try { start = fetch(u, init); } catch (e) { finish(0, ERR.OTHER, "cannot start the transfer: " + e); return; }
    start.then(function(r) {
        if (all[id] !== state) return;
        if (r.type === "opaqueredirect" || (r.status >= 300 && r.status < 400)) {
            abort();
            finish(r.status, ERR.HTTP_STATUS, "redirect not followed");
            return;
        }
        var lines = "";
        r.headers.forEach(function(value, name) { lines += name + ": " + value + "\n"; });
        put(1, new TextEncoder().encode(lines));
        var declared = r.headers.get("content-length");
        if (declared !== null && Number(declared) > maxBytes) { tooLarge(r.status); return; }
        var done = function(bytes) {
            put(0, bytes);
            var ok = r.status >= 200 && r.status <= 299;
            finish(r.status, ok ? ERR.NONE : ERR.HTTP_STATUS, ok ? "" : "HTTP status " + r.status);
        };
        if (!r.body || !r.body.getReader) {
            return r.arrayBuffer().then(function(b) {
                if (all[id] !== state) return;
                if (b.byteLength > maxBytes) tooLarge(r.status); else done(new Uint8Array(b));
            });
        }
        var reader = r.body.getReader();
        var chunks = [];
        var total = 0;
        var pump = function() {
            return reader.read().then(function(step) {
                if (all[id] !== state) { try { reader.cancel(); } catch (e) {} return; }
                if (step.done) {
                    var whole = new Uint8Array(total);
                    var at = 0;
                    chunks.forEach(function(c) { whole.set(c, at); at += c.length; });
                    done(whole);
                    return;
                }
                total += step.value.length;
                if (total > maxBytes) { tooLarge(r.status); return; }
                chunks.push(step.value);
                return pump();
            });
        };
        return pump();
    }).catch(function(e) {
        if (all[id] !== state) return;
        finish(0, state.timedOut ? ERR.TIMED_OUT : ERR.OTHER, "network error: " + e);
    });
});

EM_JS(void, kiteHttpAbort, (int id), {
    var all = Module.kiteHttp || {};
    var state = all[id];
    if (!state) return;
    delete all[id];
    if (state.timer) clearTimeout(state.timer);
    if (state.ctl) { try { state.ctl.abort(); } catch (e) {} }
});
// clang-format on

// A request between its start and its end.
struct Pending {
    std::function<void(HttpResponse)> onDone;
    std::size_t maxReplyBytes = MAX_REPLY_BYTES;
    std::string body, headers, reason;
};

std::vector<std::pair<std::string, std::string>> parseHeaders(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (auto colon = line.find(':'); colon != std::string_view::npos) {
            std::size_t start = line.find_first_not_of(" \t", colon + 1);
            out.emplace_back(std::string(line.substr(0, colon)),
                             start == std::string_view::npos ? "" : std::string(line.substr(start)));
        }
    }
    return out;
}

long clampMs(double ms) {
    return ms <= 0 ? 0 : long(std::min(ms, 24.0 * 3600 * 1000));
}

// The requests between their start and their delivery.
struct Requests {
    using RequestId = HttpClient::RequestId;
    RequestId nextId = 1;
    std::map<RequestId, Pending> pending;

    /// Hands `response` to the request's callback on a later turn, unless it is cancelled by then.
    static void deliver(const std::shared_ptr<Requests>& impl, RequestId id, HttpResponse response) {
        EventLoop::mainPtr()->post([weak = std::weak_ptr<Requests>(impl), id,
                                    response = std::move(response)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            auto it = self->pending.find(id);
            if (it == self->pending.end()) return; // cancelled, or dropped by shutdown
            auto onDone = std::move(it->second.onDone);
            self->pending.erase(it);
            if (onDone) onDone(std::move(response));
        });
    }
};

std::weak_ptr<Requests> g_impl; // the instance's, for the page's callbacks

} // namespace

struct HttpClient::Impl : Requests {};

HttpClient::HttpClient() : _impl(std::make_shared<Impl>()) {
    g_impl = _impl;
}

HttpClient::~HttpClient() {
    shutdown();
}

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

HttpClient::RequestId HttpClient::send(HttpRequest request, std::function<void(HttpResponse)> onDone) {
    const RequestId id = _impl->nextId++;
    std::string problem = HttpRequestCheck::problem(request);
    if (problem.empty() && !HttpRequestCheck::isWebUrl(request.url)) problem = "unsupported URL scheme";
    if (!problem.empty()) {
        _impl->pending[id].onDone = std::move(onDone);
        HttpResponse failed;
        failed.error = HttpResponse::Error::Other;
        failed.reason = problem;
        Impl::deliver(_impl, id, std::move(failed));
        return id;
    }
    Pending& p = _impl->pending[id];
    p.onDone = std::move(onDone);
    p.maxReplyBytes = request.maxReplyBytes;
    std::string headerLines;
    for (const auto& [name, value] : request.headers)
        headerLines += name + ":" + value + "\n";
    kiteHttpStart(int(id), request.method.data(), int(request.method.size()), request.url.data(),
                  int(request.url.size()), headerLines.data(), int(headerLines.size()), request.body.data(),
                  int(request.body.size()), double(clampMs(request.timeoutMs)),
                  double(request.maxReplyBytes));
    return id;
}

void HttpClient::cancel(RequestId id) {
    std::function<void(HttpResponse)> dropped; // destroyed last: it may own a caller that cancels
    auto it = _impl->pending.find(id);
    if (it == _impl->pending.end()) return;
    dropped = std::move(it->second.onDone);
    _impl->pending.erase(it);
    kiteHttpAbort(int(id));
}

void HttpClient::shutdown() {
    std::map<RequestId, Pending> dropped;
    dropped.swap(_impl->pending);
    for (const auto& [id, p] : dropped)
        kiteHttpAbort(int(id));
}

} // namespace kite

extern "C" {

// The page asks where to put `size` bytes of a reply's part; nothing for an unknown request or a body
// past its limit.
EMSCRIPTEN_KEEPALIVE char* kiteHttpBuffer(int id, int part, int size) {
    using namespace kite;
    auto impl = g_impl.lock();
    if (!impl || size < 0) return nullptr;
    auto it = impl->pending.find(HttpClient::RequestId(id));
    if (it == impl->pending.end()) return nullptr;
    Pending& p = it->second;
    std::string* target = part == BODY ? &p.body : part == HEADERS ? &p.headers : &p.reason;
    if (part == BODY && std::size_t(size) > p.maxReplyBytes) return nullptr;
    target->assign(std::size_t(size), '\0');
    return target->data();
}

// The page's fetch of request `id` has ended; its result goes to the loop.
EMSCRIPTEN_KEEPALIVE void kiteHttpDone(int id, int status, int error) {
    using namespace kite;
    auto impl = g_impl.lock();
    if (!impl) return;
    auto it = impl->pending.find(HttpClient::RequestId(id));
    if (it == impl->pending.end()) return;
    HttpResponse response;
    response.status = status;
    response.error = error >= 0 && error <= int(HttpResponse::Error::Other) ? HttpResponse::Error(error)
                                                                            : HttpResponse::Error::Other;
    response.headers = parseHeaders(it->second.headers);
    response.reason = std::move(it->second.reason);
    if (response.ok()) response.body = std::move(it->second.body);
    std::string().swap(it->second.body);
    Requests::deliver(impl, HttpClient::RequestId(id), std::move(response));
}
}
