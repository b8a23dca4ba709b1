#include "platform/net/HttpClient.h"

#include "platform/core/EventLoop.h"
#include "platform/net/HttpRequestCheck.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace kite {

namespace {

// Judges the transfer only: a 404 that arrives whole is CURLE_OK and gives None here, and run
// turns it into HttpStatus afterwards.
HttpResponse::Error classify(CURLcode code) {
    switch (code) {
    case CURLE_OK:
        return HttpResponse::Error::None;
    case CURLE_COULDNT_CONNECT:
        return HttpResponse::Error::Refused;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpResponse::Error::Unresolved;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpResponse::Error::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return HttpResponse::Error::Tls;
    default:
        return HttpResponse::Error::Other;
    }
}

// One request while it runs on the worker thread.
struct Transfer {
    HttpClient::RequestId id = 0;
    HttpRequest request;
    HttpResponse response;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // curl writes here through a raw pointer, and the callbacks get the address of the Transfer as
    // well, so the object must stay where it is; it is passed around by unique_ptr for that.
    char errorText[CURL_ERROR_SIZE] = {};
    bool tooLarge = false; ///< the body passed request.maxReplyBytes; the transfer was aborted

    // The easy handle goes first because it still refers to the header list. It must have left the
    // multi handle by now, which run sees to before it erases a transfer.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // The room left is the limit less what is stored, with min keeping the unsigned subtraction
    // from wrapping. With a limit of 100 and 90 bytes held, a piece of 10 is still accepted and
    // one of 11 aborts the transfer.
    if (n > t->request.maxReplyBytes - std::min(t->request.maxReplyBytes, t->response.body.size())) {
        t->tooLarge = true;
        // Swapping with an empty string gives the memory back at once, which clear() need not do.
        std::string().swap(t->response.body);
        return 0; // any other count than n makes curl abort the transfer
    }
    t->response.body.append(data, n);
    return n;
}

// curl calls this once for each complete header line. "Content-Type: text/html" becomes the pair
// "Content-Type" and "text/html"; a name with nothing after the colon gets an empty value, and
// repeated names stay separate entries in the order received. The blank line that ends the headers
// has no colon and adds nothing.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& headers = static_cast<Transfer*>(user)->response.headers;
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.starts_with("HTTP/")) {
        headers.clear(); // a new response (after a redirect or a 100 Continue)
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        std::size_t start = line.find_first_not_of(" \t", colon + 1);
        headers.emplace_back(line.substr(0, colon), start == std::string::npos ? "" : line.substr(start));
    }
    return size * count;
}

// The cap of one day, 86,400,000 ms, fits even a 32-bit long. Zero and negative times give 0,
// which curl takes as no limit for the whole transfer and as its own default for connecting.
long toMs(double ms) {
    return ms <= 0 ? 0 : long(std::min(ms, 24.0 * 3600 * 1000));
}

} // namespace

// Held by shared_ptr: the worker keeps a strong reference while it runs, whereas replies waiting
// in the event loop hold a weak one and are dropped if the client is gone.
struct HttpClient::Impl : std::enable_shared_from_this<Impl> {
    std::mutex mutex;
    std::thread worker;
    CURLM* multi = nullptr; // exists while the worker runs; created and destroyed under `mutex`
    bool stop = false;
    RequestId nextId = 1;
    // Filled by send and emptied by the worker, which creates the curl handles itself; a transfer
    // waiting here has none yet.
    std::vector<std::unique_ptr<Transfer>> toAdd;
    std::vector<RequestId> toCancel;
    // An id is present from send until its reply is delivered, it is cancelled or the client shuts
    // down, so a callback runs at most once.
    std::map<RequestId, std::function<void(HttpResponse)>> callbacks;

    void run();
    void post(RequestId id, HttpResponse response);
    void deliver(RequestId id, HttpResponse response);
    std::unique_ptr<Transfer> prepare(std::unique_ptr<Transfer> t, std::string& problem);
};

HttpClient::HttpClient() : _impl(std::make_shared<Impl>()) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

HttpClient::~HttpClient() {
    // Must come before the global cleanup, since it ends the worker and frees the curl handles
    // still in use.
    shutdown();
    curl_global_cleanup();
}

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

HttpClient::RequestId HttpClient::send(HttpRequest request, std::function<void(HttpResponse)> onDone) {
    auto transfer = std::make_unique<Transfer>();
    std::string problem = HttpRequestCheck::problem(request);
    transfer->request = std::move(request);

    std::lock_guard lock(_impl->mutex);
    RequestId id = _impl->nextId++;
    transfer->id = id;
    _impl->callbacks[id] = std::move(onDone);
    if (!problem.empty()) {
        HttpResponse failed;
        failed.error = HttpResponse::Error::Other;
        failed.reason = problem;
        _impl->post(id, std::move(failed));
        return id;
    }
    if (!_impl->worker.joinable()) {
        _impl->stop = false;
        _impl->multi = curl_multi_init();
        _impl->worker = std::thread([impl = _impl] { impl->run(); });
    }
    _impl->toAdd.push_back(std::move(transfer));
    curl_multi_wakeup(_impl->multi);
    return id;
}

void HttpClient::cancel(RequestId id) {
    std::function<void(HttpResponse)> dropped; // destroyed after the lock: it may own a caller that cancels
    {
        std::lock_guard lock(_impl->mutex);
        auto it = _impl->callbacks.find(id);
        if (it == _impl->callbacks.end()) return;
        dropped = std::move(it->second);
        _impl->callbacks.erase(it);
        // The worker drops the transfer on its next pass. A reply already posted is ignored by
        // deliver, since the callback is gone; one that deliver has already taken out can no
        // longer be stopped.
        _impl->toCancel.push_back(id);
        if (_impl->multi) curl_multi_wakeup(_impl->multi);
    }
}

void HttpClient::shutdown() {
    std::thread worker;
    std::map<RequestId, std::function<void(HttpResponse)>> dropped; // destroyed after the lock, as in cancel
    {
        std::lock_guard lock(_impl->mutex);
        dropped.swap(_impl->callbacks);
        if (!_impl->worker.joinable()) return;
        _impl->stop = true;
        curl_multi_wakeup(_impl->multi);
        // Moved out so that the join happens without the lock: run takes the mutex on each pass
        // and could not see the stop flag otherwise.
        worker = std::move(_impl->worker);
    }
    worker.join();
    std::lock_guard lock(_impl->mutex);
    // Only after the join, because the worker uses the multi handle until it returns and detaches
    // its transfers from it on the way out.
    curl_multi_cleanup(_impl->multi);
    _impl->multi = nullptr;
    _impl->toAdd.clear();
    _impl->toCancel.clear();
}

std::unique_ptr<Transfer> HttpClient::Impl::prepare(std::unique_ptr<Transfer> t, std::string& problem) {
    t->easy = curl_easy_init();
    if (!t->easy) {
        problem = "cannot create a transfer";
        return nullptr;
    }
    CURL* e = t->easy;
    const HttpRequest& r = t->request;
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
    // Only web addresses: a URL from outside must not reach files or other protocols. No redirect is
    // followed (a 302 turns the POST into a GET without its body; a 307 sends the body elsewhere).
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, toMs(r.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, toMs(r.timeoutMs));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // A declared length past the limit is refused before the body comes; onBody counts the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                     curl_off_t(std::min<std::size_t>(r.maxReplyBytes, std::size_t(INT64_MAX))));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    for (const auto& [name, value] : r.headers) {
        // "Name;" is curl's way of sending a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        curl_slist* next = curl_slist_append(t->headerList, line.c_str());
        if (!next) {
            problem = "out of memory";
            return nullptr;
        }
        t->headerList = next;
    }
    if (t->headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headerList);
    if (r.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (r.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        if (r.method == "POST" || !r.body.empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.body.size()));
        }
    }
    return t;
}

void HttpClient::Impl::run() {
    std::map<RequestId, std::unique_ptr<Transfer>> running;
    for (;;) {
        std::vector<std::unique_ptr<Transfer>> adding;
        std::vector<RequestId> cancelling;
        {
            std::lock_guard lock(mutex);
            if (stop) break;
            adding.swap(toAdd);
            cancelling.swap(toCancel);
        }
        for (auto& t : adding) {
            RequestId id = t->id;
            std::string problem;
            auto ready = prepare(std::move(t), problem);
            if (ready && curl_multi_add_handle(multi, ready->easy) == CURLM_OK) {
                running[id] = std::move(ready);
            } else {
                HttpResponse failed;
                failed.error = HttpResponse::Error::Other;
                failed.reason = problem.empty() ? "cannot start the transfer" : problem;
                post(id, std::move(failed));
            }
        }
        for (RequestId id : cancelling) {
            if (auto it = running.find(id); it != running.end()) {
                curl_multi_remove_handle(multi, it->second->easy);
                running.erase(it);
            }
        }
        int active = 0;
        curl_multi_perform(multi, &active);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            CURLcode code = msg->data.result;
            long status = 0;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &status);
            HttpResponse response = std::move(t->response);
            response.status = int(status);
            response.error = classify(code);
            if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
                response.error = HttpResponse::Error::TooLarge;
                response.body.clear();
                response.reason = "reply larger than " + std::to_string(t->request.maxReplyBytes) + " bytes";
            } else if (code != CURLE_OK) {
                response.reason = t->errorText[0] ? t->errorText : curl_easy_strerror(code);
            } else if (status < 200 || status > 299) {
                response.error = HttpResponse::Error::HttpStatus;
                response.reason = "HTTP status " + std::to_string(status);
                char* location = nullptr;
                if (status >= 300 && status <= 399 &&
                    curl_easy_getinfo(msg->easy_handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
                    response.reason += std::string(" to ") + location;
            }
            RequestId id = t->id;
            curl_multi_remove_handle(multi, msg->easy_handle);
            running.erase(id);
            post(id, std::move(response));
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& [id, t] : running)
        curl_multi_remove_handle(multi, t->easy);
}

void HttpClient::Impl::post(RequestId id, HttpResponse response) {
    // Only a weak reference travels with the reply, so one still queued does not keep the client's
    // state alive.
    std::weak_ptr<Impl> weak = weak_from_this();
    EventLoop::mainPtr()->post([weak, id, response = std::move(response)]() mutable {
        if (auto impl = weak.lock()) impl->deliver(id, std::move(response));
    });
}

void HttpClient::Impl::deliver(RequestId id, HttpResponse response) {
    std::function<void(HttpResponse)> onDone;
    {
        std::lock_guard lock(mutex);
        auto it = callbacks.find(id);
        if (it == callbacks.end()) return; // cancelled, or dropped by shutdown
        onDone = std::move(it->second);
        callbacks.erase(it);
    }
    // Called without the lock, so that the callback may itself send or cancel requests.
    if (onDone) onDone(std::move(response));
}

} // namespace kite
