#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gateway {

/// What the local gateway answers and how it misbehaves, from its command line (see usage()).
///
///     auto parsed = GatewayOptions::parse({argv + 1, argv + argc});
///     if (!parsed.error.empty()) { std::cerr << parsed.error << "\n" << GatewayOptions::usage(); }
struct GatewayOptions {
    enum class Reply { Result, Status, Null };
    /// Replies meant to hurt the client (--hostile MODE).
    enum class Hostile {
        None,
        Gzip,       ///< "gzip": 200, Content-Encoding gzip, about 1 MB that inflates to 1 GiB
        Garbage,    ///< "garbage": 200 with 200 MB of bytes that are no AMF packet
        HugeSid,    ///< "huge-sid": the result with a SID of 5,000,000 characters
        WrongTypes, ///< "wrong-types": HResult 0x80004005 as a double, Status "1", TVStatus "1", SID 42
        ReferenceBomb, ///< "reference-bomb": a sound result with a member of a few hundred bytes whose
                       ///< references stand for about 3 million values
        BadUtf8Sid,    ///< "bad-utf8-sid": the result with a SID holding an invalid UTF-8 byte and a NUL
        Redirect302,   ///< "redirect-302": 302 Found to another path of the gateway
        Redirect307,   ///< "redirect-307": 307 Temporary Redirect to another port
    };

    int port = 0; ///< 0: any free port
    Reply reply = Reply::Result;
    std::string className = "DV.ChargeUI";
    int hresult = 0;
    std::string exception;
    int status = 0;
    int tvStatus = 0;
    std::optional<std::string> sid; ///< nothing: SID is sent as null
    int delayMs = 0;                ///< wait this long before answering
    int httpStatus = 200;           ///< answer with this status (and a text body) instead of a reply
    bool garbage = false;           ///< answer 200 with a body that is no AMF packet
    bool closeConnection = false;   ///< read the request, then close the connection without a word
    Hostile hostile = Hostile::None;
    int maxRequests = 0;        ///< stop after this many requests (0: no limit)
    double lifetimeSeconds = 0; ///< stop after this long (0: no limit)
    bool json = false;          ///< log one JSON object per request instead of text
    bool help = false;

    struct Parsed;
    static Parsed parse(const std::vector<std::string>& args);
    static std::string usage();
};

struct GatewayOptions::Parsed {
    GatewayOptions options;
    std::string error; ///< empty when every argument was understood
};

} // namespace gateway
