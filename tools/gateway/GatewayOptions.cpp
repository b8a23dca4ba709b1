#include "GatewayOptions.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>

namespace gateway {

namespace {

// The whole text must be the number: "12x" stops early and is refused, as are an empty text, a
// leading space and a plus sign. A number too large for int gives an error code and leaves `out`
// as it was.
bool toInt(const std::string& text, int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// The comparison at the end refuses negative numbers, and also "nan", for which it is false.
bool toDouble(const std::string& text, double& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= 0;
}

} // namespace

std::string GatewayOptions::usage() {
    return "usage: velmi-gateway [options]\n"
           "  --port N             listen on 127.0.0.1:N (0, the default: any free port)\n"
           "  --reply KIND         result (default) | status | null\n"
           "  --class NAME         class of the result (default DV.ChargeUI; \"\" for an anonymous object)\n"
           "  --hresult N          HResult of the result (default 0)\n"
           "  --exception TEXT     Exception of the result (default empty)\n"
           "  --status N           Status (default 0)\n"
           "  --tvstatus N         TVStatus (default 0)\n"
           "  --sid TEXT           SID (default: null)\n"
           "  --delay MS           wait MS before answering\n"
           "  --http-status CODE   answer with this HTTP status instead of a reply\n"
           "  --garbage            answer 200 with a body that is no AMF packet\n"
           "  --close              close the connection without answering\n"
           "  --hostile MODE       a reply meant to hurt: gzip (1 MB inflating to 1 GiB), garbage (200 MB),\n"
           "                       huge-sid (a SID of 5,000,000 characters), wrong-types (HResult "
           "0x80004005\n"
           "                       as a double, Status and TVStatus \"1\" as strings, SID 42 as an integer),\n"
           "                       reference-bomb (a result member of a few hundred bytes whose references\n"
           "                       stand for 3 million values), bad-utf8-sid (a SID with a byte 0xff and a\n"
           "                       NUL), redirect-302 (302 to /Gateway.aspx?redirected), redirect-307 (307\n"
           "                       to the next port)\n"
           "  --max-requests N     stop after N requests\n"
           "  --lifetime SECONDS   stop after this long\n"
           "  --json               log one JSON object per request\n"
           "  --help               this text\n";
}

GatewayOptions::Parsed GatewayOptions::parse(const std::vector<std::string>& args) {
    Parsed parsed;
    GatewayOptions& o = parsed.options;
    auto intOption = [](int& field, int min, int max) {
        return [&field, min, max](const std::string& v) {
            return toInt(v, field) && field >= min && field <= max;
        };
    };
    std::map<std::string, std::function<bool(const std::string&)>> valued = {
        {"--port", intOption(o.port, 0, 65535)},
        {"--hresult", intOption(o.hresult, INT32_MIN, INT32_MAX)},
        {"--status", intOption(o.status, INT32_MIN, INT32_MAX)},
        {"--tvstatus", intOption(o.tvStatus, INT32_MIN, INT32_MAX)},
        {"--delay", intOption(o.delayMs, 0, 3600 * 1000)},
        {"--http-status", intOption(o.httpStatus, 100, 599)},
        {"--max-requests", intOption(o.maxRequests, 0, INT32_MAX)},
        {"--lifetime", [&o](const std::string& v) { return toDouble(v, o.lifetimeSeconds); }},
        {"--class", [&o](const std::string& v) { return o.className = v, true; }},
        {"--exception", [&o](const std::string& v) { return o.exception = v, true; }},
        {"--sid", [&o](const std::string& v) { return o.sid = v, true; }},
        {"--hostile",
         [&o](const std::string& v) {
             static const std::map<std::string, Hostile> MODES = {{"gzip", Hostile::Gzip},
                                                                  {"garbage", Hostile::Garbage},
                                                                  {"huge-sid", Hostile::HugeSid},
                                                                  {"wrong-types", Hostile::WrongTypes},
                                                                  {"reference-bomb", Hostile::ReferenceBomb},
                                                                  {"bad-utf8-sid", Hostile::BadUtf8Sid},
                                                                  {"redirect-302", Hostile::Redirect302},
                                                                  {"redirect-307", Hostile::Redirect307}};
             auto it = MODES.find(v);
             if (it == MODES.end()) return false;
             o.hostile = it->second;
             return true;
         }},
        {"--reply",
         [&o](const std::string& v) {
             if (v == "result")
                 o.reply = Reply::Result;
             else if (v == "status")
                 o.reply = Reply::Status;
             else if (v == "null")
                 o.reply = Reply::Null;
             else
                 return false;
             return true;
         }},
    };
    std::map<std::string, bool*> flags = {
        {"--garbage", &o.garbage}, {"--close", &o.closeConnection}, {"--json", &o.json}, {"--help", &o.help}};

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (auto f = flags.find(a); f != flags.end()) {
            *f->second = true;
        } else if (auto v = valued.find(a); v != valued.end()) {
            if (i + 1 >= args.size()) {
                parsed.error = a + " needs a value";
                return parsed;
            }
            if (!v->second(args[++i])) {
                parsed.error = "bad value for " + a + ": " + args[i];
                return parsed;
            }
        } else {
            parsed.error = "unknown option " + a;
            return parsed;
        }
    }
    return parsed;
}

} // namespace gateway
