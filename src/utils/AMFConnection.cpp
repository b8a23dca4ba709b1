/*
 * Sends one remote call as an AMF packet over HTTP and turns what comes back into a single
 * outcome. call() keeps the command and the trimmed arguments, since they also form the cache key,
 * and onResponse() sorts the reply into onResult(), onStatus() or fail(). The last two meet in
 * fallBack(), which offers the cached result if there is one. _nc holds the id of the request
 * under way and is 0 otherwise, which is how a second call is refused.
 */
#include "utils/AMFConnection.h"

#include "platform/amf/Array.h"
#include "platform/amf/Packet.h"
#include "platform/amf/PlainText.h"
#include "platform/core/EventLog.h"
#include "platform/core/Trace.h"
#include "utils/AMFCache.h"
#include "utils/Apns.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>

namespace velmi {

using kite::amf::Value;

namespace {

// A fixed ASCII set that does not depend on the locale. Bytes of multi-byte UTF-8 characters are
// 0x80 or above and so do not match.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isNullish(const Value& v) {
    return v.isNull() || v.isUndefined();
}

// Wall-clock time since the epoch, stored with a cached result.
double nowMs() {
    using namespace std::chrono;
    return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Shortens only the copy made for the events channel; the value that is sent and used in the cache
// key stays whole.
nlohmann::json argumentJson(const Value& value, bool secret) {
    nlohmann::json shown =
        secret && value.isString() ? nlohmann::json(Apns::shorten(value.asString())) : value.toJson();
    return {{"type", kite::amf::typeName(value.type())}, {"value", std::move(shown)}};
}

/// A reply as the events channel shows it: its JSON, or, when that is longer than a text may be, the
/// JSON as a text shortened as texts are.
nlohmann::json shownJson(const Value& value) {
    nlohmann::json json = value.toJson();
    std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The limit is compared with the compact dump in bytes, and a reply of exactly that size is
    // still shown as structured JSON.
    if (text.size() <= kite::EventLog::MAX_TEXT_BYTES) return json;
    return kite::EventLog::shortened(text);
}

} // namespace

kite::amf::DecodeOptions AMFConnection::replyOptions() {
    kite::amf::DecodeOptions options;
    // With nothing added per byte, the budget is 256 * 1024 = 262144 units for a small reply and a
    // large one alike.
    options.expansionBase = MAX_REPLY_UNITS;
    options.expansionPerByte = 0;
    return options;
}

AMFConnection::Argument AMFConnection::secret(Value value) {
    Argument a(std::move(value));
    a.secret = true;
    return a;
}

AMFConnection::AMFConnection(std::string url, Success success, Fault fault, bool cache)
    : _url(std::move(url)), _success(std::move(success)), _fault(std::move(fault)), _cache(cache) {}

// The values are read when call() builds its request, so a call already under way keeps its old
// limits.
void AMFConnection::setTimeouts(double connectMs, double totalMs) {
    _connectTimeoutMs = connectMs;
    _timeoutMs = totalMs;
}

// "  a b " gives begin 2 and end 5, so "a b"; inner spaces stay. For text of spaces only, begin
// reaches the end and the result is empty.
std::string AMFConnection::trim(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string AMFConnection::json(const std::optional<Value>& object) {
    if (!object) return "null";
    try {
        return object->toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "{}";
    }
}

void AMFConnection::call(const std::string& cmd, std::vector<Argument> args) {
    // lock() gives null when no shared_ptr owns this object. Both checks come before any member
    // changes, so a refused call leaves the one under way intact.
    auto self = weak_from_this().lock();
    if (!self) throw std::logic_error("AMFConnection: make the connection with std::make_shared");
    if (_nc) throw std::logic_error("AMFConnection: a call is already under way");

    kite::trace("AMFConnection", _url, cmd);
    _cmd = cmd;
    _rest.clear();
    nlohmann::json shown = nlohmann::json::array();
    for (auto& a : args) {
        // Trimming comes before the value is shown, stored and sent, so " abc " and "abc" share
        // one cache record.
        if (a.value.isString()) a.value = Value(trim(a.value.asString()));
        shown.push_back(argumentJson(a.value, a.secret));
        _rest.push_back(a.value);
    }
    kite::EventLog::emit("net.call", {{"cmd", _cmd}, {"url", _url}, {"args", std::move(shown)}});

    // The first call on a connection uses "/1", the next "/2". onResponse() gets the same text and
    // accepts only messages addressed to it.
    std::string responseUri = "/" + std::to_string(++_responseCounter);
    kite::amf::Packet packet;
    packet.messages.push_back({_cmd, responseUri, Value(kite::amf::Array(_rest))});
    auto bytes = packet.encode(kite::amf::ObjectEncoding::Amf3);

    kite::HttpRequest request;
    request.method = "POST";
    request.url = _url;
    request.headers = {{"Content-Type", CONTENT_TYPE}};
    request.body.assign(bytes.begin(), bytes.end());
    request.connectTimeoutMs = _connectTimeoutMs;
    request.timeoutMs = _timeoutMs;
    // The request holds the connection until its reply has been handled.
    _nc = kite::HttpClient::instance().send(std::move(request), [self, responseUri](kite::HttpResponse r) {
        // The handler has to run after send() has returned. onResponse() clears _nc, and a later
        // assignment of the id would mark the finished call as still under way.
        self->onResponse(responseUri, std::move(r));
    });
}

void AMFConnection::close() {
    if (!_nc) return;
    auto id = _nc;
    _nc = 0;
    kite::HttpClient::instance().cancel(id); // may drop the last owner: nothing of this may be used after
}

void AMFConnection::onResponse(const std::string& responseUri, kite::HttpResponse response) {
    // Cleared before any callback runs, so connected() is false there and close() does not cancel
    // a finished request.
    _nc = 0;
    if (!response.ok())
        return fail(response.reason.empty() ? kite::toString(response.error) : response.reason);
    if (response.status != 200) return fail("HTTP status " + std::to_string(response.status));

    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(response.body.data()), response.body.size());
    auto decoded = kite::amf::Packet::decode(bytes, replyOptions());
    if (!decoded)
        return fail("the reply of " + std::to_string(bytes.size()) +
                    " bytes does not decode: " + decoded.error().text());
    for (const auto& message : decoded.value().messages) {
        // For "/1", the target "/1/onResult" is a result and "/1/onStatus" a status; messages with
        // other targets are passed over. The first match decides the outcome and later messages
        // are not looked at.
        const bool result = message.targetUri == responseUri + "/onResult";
        if (!result && message.targetUri != responseUri + "/onStatus") continue;
        // Checked before the body reaches an event, a callback or the cache.
        if (auto bad = kite::amf::findImproperText(message.body))
            return fail("the reply holds a text that is not plain UTF-8: " + *bad);
        return result ? onResult(message.body) : onStatus(message.body);
    }
    fail("the reply holds no message for " + responseUri);
}

void AMFConnection::onResult(const Value& result) {
    kite::EventLog::emit("net.result", {{"cmd", _cmd}, {"result", shownJson(result)}});
    if (_success && !isNullish(result)) _success(result);
    // A result with a nonzero HResult has still gone to _success; it is only kept out of the
    // cache, so it cannot come back later as a fallback.
    if (_cache && !isNullish(result)) {
        const Value& code = result.get("HResult");
        if (code.isNumber() && code.asDouble() == 0)
            AMFCache::setCache(_cmd, _rest, AMFData{nowMs(), result});
    }
    close();
}

void AMFConnection::onStatus(const Value& info) {
    kite::trace("AMFConnection", _cmd, "status", json(info));
    kite::EventLog::emit("net.status", {{"cmd", _cmd}, {"info", shownJson(info)}});
    fallBack();
    close();
}

void AMFConnection::onNetStatus(const std::string& code) {
    kite::trace("AMFConnection", _cmd, code);
    if (code != CALL_FAILED) return;
    fallBack();
}

// Each failure found by onResponse() ends here. A 404 puts "HTTP status 404" into the event, while
// the callback gets only the cached result or nothing.
void AMFConnection::fail(const std::string& reason) {
    kite::trace("AMFConnection", _cmd, "failed:", reason);
    kite::EventLog::emit("net.fail", {{"cmd", _cmd}, {"code", CALL_FAILED}, {"reason", reason}});
    onNetStatus(CALL_FAILED);
}

std::optional<Value> AMFConnection::cached() const {
    if (!_cache) return std::nullopt;
    auto record = AMFCache::getCache(_cmd, _rest);
    if (!record) return std::nullopt;
    return record->Content;
}

// _fault takes precedence and runs even with an empty record. Without it, _success runs only when
// a record exists, so a failed call with neither ends without a callback.
void AMFConnection::fallBack() {
    auto record = cached();
    if (_fault) {
        _fault(record);
    } else if (_success && record) {
        _success(*record);
    }
}

} // namespace velmi
