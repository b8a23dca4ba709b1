#pragma once

#include "platform/amf/DecodeOptions.h"
#include "platform/amf/Result.h"
#include "platform/amf/Value.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kite::amf {

/// How message bodies are written: plain AMF0, or AMF3 behind the avmplus marker (object encoding 3).
enum class ObjectEncoding : std::uint8_t { Amf0 = 0, Amf3 = 3 };

/// One header of a remoting packet.
struct PacketHeader {
    std::string name;
    bool mustUnderstand = false;
    Value value;

    bool operator==(const PacketHeader&) const = default;
};

/// One message of a remoting packet: a request names the command in `targetUri` and its responder
/// ("/1") in `responseUri`, with the argument list as body; a reply goes to "/1/onResult" or
/// "/1/onStatus" with the result or the status object as body.
struct PacketMessage {
    std::string targetUri;
    std::string responseUri;
    Value body;

    bool operator==(const PacketMessage&) const = default;
};

/// An AMF remoting packet (the AMF 0 specification's packet: version, headers, messages), as posted to
/// a remoting gateway over HTTP and answered by it. Each header value and message body has reference
/// tables of its own.
///
///     Packet request{3, {}, {{"BI.V1Api.Track", "/1", Array{"uid", 1920}}}};
///     Bytes body = request.encode(ObjectEncoding::Amf3);
///     auto reply = Packet::decode(responseBytes);
///     if (reply && reply.value().messages.size() == 1) use(reply.value().messages[0].body);
class Packet {
public:
    std::uint16_t version = 3;
    std::vector<PacketHeader> headers;
    std::vector<PacketMessage> messages;

    /// The packet's bytes, each length field holding the exact length. Header values are written in
    /// AMF0 (switching to AMF3 where needed). With Amf3, a body that is an array with only a dense part
    /// (an argument list) is written as an AMF0 strict array whose every element is an AMF3 value, any
    /// other body as one AMF3 value; with Amf0, bodies are plain AMF0. Limits as in Amf0Encoder.
    Bytes encode(ObjectEncoding encoding = ObjectEncoding::Amf3) const;

    /// Reads a packet by its structure: the header and message length fields are not trusted (servers
    /// write constants there); each value is read where the previous field ends. Bytes after the last
    /// message are ignored.
    static Result<Packet> decode(std::span<const std::uint8_t> bytes, DecodeOptions options = {});

    bool operator==(const Packet&) const = default;
};

} // namespace kite::amf
