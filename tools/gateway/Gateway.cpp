#include "Gateway.h"

#include "platform/amf/Array.h"
#include "platform/amf/Object.h"
#include "platform/amf/Packet.h"
#include "platform/amf/Traits.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <span>

namespace gateway {

using kite::amf::Object;
using kite::amf::Value;

namespace {

constexpr const char* TRACK = "BI.V1Api.Track";
constexpr std::size_t TOKEN_ARGUMENT = 6; // 0-based

// Keeps the first six bytes: "abcdefgh" becomes "abcdef…". A text of six bytes or fewer would be
// shown whole that way, so only the ellipsis is returned.
std::string shorten(const std::string& secret) {
    if (secret.empty()) return secret;
    if (secret.size() <= 6) return "…";
    return secret.substr(0, 6) + "…";
}

// Text from a request need not be valid UTF-8, and the default handler would throw on it. With
// `replace` a bad byte becomes a replacement character, and the log line is still written.
std::string dump(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Value statusObject(const std::string& code, const std::string& description) {
    Object o;
    o.set("level", "error");
    o.set("code", code);
    o.set("description", description);
    return Value(std::move(o));
}

} // namespace

void Gateway::logOther(int n, const std::string& method, const std::string& path, const std::string& what) {
    if (_options.json) {
        _log << dump({{"n", n}, {"method", method}, {"path", path}, {"reply", what}}) << std::endl;
    } else {
        _log << "#" << n << " " << method << " " << path << ": " << what << std::endl;
    }
}

std::string Gateway::answer(const std::string& body, int n, const std::string& contentType) {
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    kite::amf::DecodeOptions decodeOptions;
    decodeOptions.registry = nullptr; // plain objects: the gateway shows what arrived
    auto request = kite::amf::Packet::decode(bytes, decodeOptions);
    if (!request) {
        logOther(n, "POST", "/Gateway.aspx", "no remoting packet: " + request.error().text());
        return "";
    }

    kite::amf::Packet reply;
    reply.version = request.value().version;
    nlohmann::json logged = nlohmann::json::array();
    std::string text;
    for (const auto& message : request.value().messages) {
        const Value& body = message.body;
        std::vector<Value> args;
        if (body.isArray())
            args = body.asArray().dense;
        else if (!body.isNull() && !body.isUndefined())
            args.push_back(body);

        bool track = message.targetUri == TRACK;
        nlohmann::json shownArgs = nlohmann::json::array();
        text += "  " + message.targetUri + " -> " + message.responseUri + " (" + std::to_string(args.size()) +
                " arguments)\n";
        for (std::size_t i = 0; i < args.size(); ++i) {
            nlohmann::json value = args[i].toJson();
            nlohmann::json shown = {{"type", kite::amf::typeName(args[i].type())}};
            if (track && i == TOKEN_ARGUMENT && args[i].isString()) {
                // A secret: its length shows that it came whole.
                value = shorten(args[i].asString());
                shown["length"] = args[i].asString().size();
            }
            shown["value"] = value;
            shownArgs.push_back(std::move(shown));
            text += "    " + std::to_string(i + 1) + " " + kite::amf::typeName(args[i].type()) + " " +
                    dump(value) + "\n";
        }

        std::string target;
        Value answerBody;
        std::string replyKind;
        if (!track) {
            target = message.responseUri + "/onStatus";
            answerBody = statusObject("Server.ResourceUnavailable", "unknown command " + message.targetUri);
            replyKind = "status";
        } else if (_options.reply == GatewayOptions::Reply::Status) {
            target = message.responseUri + "/onStatus";
            answerBody = statusObject("Server.Processing", "the gateway was told to answer with a status");
            replyKind = "status";
        } else if (_options.reply == GatewayOptions::Reply::Null) {
            target = message.responseUri + "/onResult";
            answerBody = Value(nullptr);
            replyKind = "null";
        } else {
            target = message.responseUri + "/onResult";
            auto traits = std::make_shared<const kite::amf::Traits>(kite::amf::Traits{
                _options.className, {"HResult", "Exception", "Status", "TVStatus", "SID"}, false, false});
            Value sid = _options.sid ? Value(*_options.sid) : Value(nullptr);
            Value hresult(_options.hresult), status(_options.status), tvStatus(_options.tvStatus);
            if (_options.hostile == GatewayOptions::Hostile::HugeSid) {
                sid = Value(std::string(HUGE_SID_CHARS, '7'));
            } else if (_options.hostile == GatewayOptions::Hostile::WrongTypes) {
                hresult = Value(double(0x80004005u)); // E_FAIL, as a double instead of an integer
                status = Value("1");
                tvStatus = Value("1");
                sid = Value(42);
            } else if (_options.hostile == GatewayOptions::Hostile::BadUtf8Sid) {
                sid = Value(std::string("S4\xff\x00" "2", 5));
            }
            if (_options.hostile == GatewayOptions::Hostile::ReferenceBomb) {
                // 64 nulls, then three levels of 64, 64 and 12 references to the level below: about
                // 3.1 million values, each array written once and referred to after that.
                Value level(kite::amf::Array(std::vector<Value>(64, Value(nullptr))));
                for (std::size_t count : {64, 64, 12})
                    level = Value(kite::amf::Array(std::vector<Value>(count, level)));
                traits = std::make_shared<const kite::amf::Traits>(kite::amf::Traits{
                    _options.className, {"HResult", "Exception", "Status", "TVStatus", "SID"}, true, false});
                Object object(traits, {hresult, Value(_options.exception), status, tvStatus, sid});
                object.setDynamic("Cards", level);
                answerBody = Value(std::move(object));
            } else {
                answerBody = Value(Object(traits, {hresult, Value(_options.exception), status, tvStatus, sid}));
            }
            replyKind = _options.className.empty() ? "result" : _options.className;
        }
        nlohmann::json shownBody = _options.hostile == GatewayOptions::Hostile::ReferenceBomb
                                       ? nlohmann::json("a reference bomb")
                                       : answerBody.toJson();
        if (shownBody.is_object() && shownBody.contains("SID") && shownBody["SID"].is_string() &&
            shownBody["SID"].get_ref<const std::string&>().size() > 64)
            shownBody["SID"] =
                std::to_string(shownBody["SID"].get_ref<const std::string&>().size()) + " characters";
        text += "  reply " + target + " " + replyKind + " " + dump(shownBody) + "\n";
        logged.push_back({{"cmd", message.targetUri},
                          {"responseUri", message.responseUri},
                          {"args", shownArgs},
                          {"replyTo", target},
                          {"reply", replyKind},
                          {"replyBody", shownBody}});
        reply.messages.push_back({target, "null", answerBody});
    }

    if (_options.json) {
        _log << dump({{"n", n},
                      {"method", "POST"},
                      {"path", "/Gateway.aspx"},
                      {"contentType", contentType},
                      {"messages", logged}})
             << std::endl;
    } else {
        _log << "#" << n << " POST /Gateway.aspx (" << contentType << ", " << body.size() << " bytes)\n"
             << text << std::flush;
    }
    auto out = reply.encode(kite::amf::ObjectEncoding::Amf3);
    return std::string(out.begin(), out.end());
}

} // namespace gateway
