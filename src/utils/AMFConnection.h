#pragma once

#include "platform/amf/DecodeOptions.h"
#include "platform/amf/Value.h"
#include "platform/net/HttpClient.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmi {

/// One remote call over AMF remoting: one AMF0 packet with one message (target = the command, response
/// URI "/1", the arguments in AMF3 behind the switch marker) POSTed to the gateway as
/// "application/x-amf", and the reply handed to the caller's callbacks on the loop thread, later than
/// call() returns. The reply's target ("/1/onResult" or "/1/onStatus") tells a result from a status
/// reply. Every transport failure (no server, a time-out, TLS, an HTTP status other than 200, a redirect,
/// a body that is no reply to the call, a reply over MAX_REPLY_UNITS or holding a text that is not plain
/// UTF-8 without control characters) is the connection-failed case, "NetConnection.Call.Failed".
///
///     auto c = std::make_shared<AMFConnection>(url, onResult, onFault, false);
///     c->call("BI.V1Api.Track", {App::GAME_UID(), 1920, AMFConnection::secret(token)});
///
/// Callbacks by outcome (`fault` never sees the server's status object):
///   - a result that is not null: `success` with it; with the cache on, stored when its HResult is 0;
///   - a status reply or the connection-failed case: `fault` with the cached result or nothing; without
///     `fault`, `success` with the cached result if there is one; the cache is consulted only when on.
///
/// The call in flight holds its connection, so a caller may drop it at once. Each call is reported on
/// the events channel: "net.call" (cmd, url, args with their AMF types; secret arguments shortened),
/// then "net.result" (the reply as JSON; one of more than EventLog::MAX_TEXT_BYTES as its text shortened as
/// other texts are), "net.status" (the status object) or "net.fail" (reason).
class AMFConnection : public std::enable_shared_from_this<AMFConnection> {
public:
    using Success = std::function<void(const kite::amf::Value& result)>;
    /// Receives the cached result, or nothing.
    using Fault = std::function<void(const std::optional<kite::amf::Value>& cached)>;

    static inline const std::string CALL_FAILED = "NetConnection.Call.Failed";
    static inline const std::string CONTENT_TYPE = "application/x-amf";
    static constexpr double CONNECT_TIMEOUT_MS = 5000;
    /// A hanging server is given up after this long.
    static constexpr double TIMEOUT_MS = 15000;
    /// What one reply may hold, in the decoder's units (a unit per value and per byte of text or data),
    /// every reference counted at the size of what it refers to, whatever the reply's own size. A reply
    /// over it fails as a whole (net.fail with its size) and nothing of it is stored or shown. The
    /// replies of this application hold a few dozen units; this keeps a reply of a hundred bytes of
    /// references from standing for millions of values.
    static constexpr std::size_t MAX_REPLY_UNITS = 256 * 1024;
    /// The decode options of a reply (MAX_REPLY_UNITS).
    static kite::amf::DecodeOptions replyOptions();

    /// One argument of a call. A secret one (a push token) travels whole but is shortened in traces and
    /// on the events channel.
    struct Argument {
        template <class T>
        requires std::constructible_from<kite::amf::Value, T> Argument(T&& v) : value(std::forward<T>(v)) {}
        kite::amf::Value value;
        bool secret = false;
    };
    static Argument secret(kite::amf::Value value);

    /// Must be owned by a std::shared_ptr (std::make_shared) before call().
    AMFConnection(std::string url, Success success, Fault fault = nullptr, bool cache = true);
    AMFConnection(const AMFConnection&) = delete;
    AMFConnection& operator=(const AMFConnection&) = delete;

    /// Sends `cmd` with `args`, text arguments trimmed of leading and trailing whitespace. One call at a
    /// time: calling again while a call is under way is a programming error.
    void call(const std::string& cmd, std::vector<Argument> args = {});
    /// Gives up the call under way, if any; no callback runs for it.
    void close();

    /// Time-outs of the HTTP request (connect, whole transfer), in ms.
    void setTimeouts(double connectMs, double totalMs);

    const std::string& url() const { return _url; }
    const std::string& cmd() const { return _cmd; }
    /// The arguments of the last call, after trimming; with cmd() the cache key.
    const std::vector<kite::amf::Value>& rest() const { return _rest; }
    bool cache() const { return _cache; }
    /// Whether a call is under way.
    bool connected() const { return _nc != 0; }

    /// Text with leading and trailing whitespace removed.
    static std::string trim(const std::string& text);
    /// JSON text of a reply for traces: "null" for nothing, "{}" when it cannot be rendered.
    static std::string json(const std::optional<kite::amf::Value>& object);

private:
    void onResponse(const std::string& responseUri, kite::HttpResponse response);
    void onResult(const kite::amf::Value& result);
    void onStatus(const kite::amf::Value& info);
    void onNetStatus(const std::string& code);
    void fail(const std::string& reason);
    /// The cached result for this call, when the cache is on and holds one.
    std::optional<kite::amf::Value> cached() const;
    /// Fault or success with the cached result, as after a status reply.
    void fallBack();

    std::string _url;
    Success _success;
    Fault _fault;
    bool _cache;
    std::string _cmd;
    std::vector<kite::amf::Value> _rest;
    kite::HttpClient::RequestId _nc = 0; ///< the request under way, 0 when none
    int _responseCounter = 0;            ///< numbers the responders: "/1", "/2" ...
    double _connectTimeoutMs = CONNECT_TIMEOUT_MS;
    double _timeoutMs = TIMEOUT_MS;
};

} // namespace velmi
