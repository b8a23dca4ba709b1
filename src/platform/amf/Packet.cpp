/*
 * Turns a remoting packet into bytes and back. Encoding appends everything to one growing buffer
 * that several writers share: a length field is reserved, the value's encoder appends behind it,
 * and the field is then filled in from how far the buffer grew. Decoding walks the same layout
 * with a single cursor in the decode context, so fields must be read in exactly the order they
 * were written.
 */
#include "platform/amf/Packet.h"

#include "platform/amf/Amf0Decoder.h"
#include "platform/amf/Amf0Encoder.h"
#include "platform/amf/Array.h"
#include "platform/amf/ByteWriter.h"

#include <exception>
#include <new>
#include <stdexcept>

namespace kite::amf {

namespace {

void writeShortText(ByteWriter& w, const std::string& text) {
    // The length goes into 16 bits, so a longer text is refused before anything of it is written.
    if (text.size() > 0xFFFF) throw std::length_error("amf: a packet text is longer than 65535 bytes");
    w.u16(static_cast<std::uint16_t>(text.size()));
    w.text(text);
}

/// Writes `write` behind a u32 length field that then holds the exact length.
template <class F> void withLength(Bytes& out, F write) {
    ByteWriter w(out);
    std::size_t at = w.size();
    w.u32(0);
    write();
    // The 4 bytes of the field itself are not counted: with the field at 10 and the buffer grown
    // to 19, the length is 5. A length beyond 32 bits is written as the largest one.
    std::size_t length = out.size() - at - 4;
    w.patchU32(at, length > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(length));
}

void writeBody(Bytes& out, const Value& body, ObjectEncoding encoding) {
    Amf0Encoder encoder(out);
    if (encoding == ObjectEncoding::Amf0) {
        encoder.write(body);
        return;
    }
    // For a body that is no array this is the shared empty array, so the type test below is what
    // keeps such a body from being written as an empty argument list.
    const Array& args = body.asArray();
    if (body.isArray() && args.associative.empty()) {
        encoder.writeArguments(args.dense);
        return;
    }
    encoder.writeAmf3(body);
}

} // namespace

Bytes Packet::encode(ObjectEncoding encoding) const {
    Bytes out;
    ByteWriter w(out);
    w.u16(version);
    // Checked before the casts below, which would turn 65536 entries into a count of 0.
    if (headers.size() > 0xFFFF || messages.size() > 0xFFFF)
        throw std::length_error("amf: a packet holds at most 65535 headers and messages");
    w.u16(static_cast<std::uint16_t>(headers.size()));
    for (const auto& h : headers) {
        writeShortText(w, h.name);
        w.u8(h.mustUnderstand ? 1 : 0);
        withLength(out, [&] { Amf0Encoder(out).write(h.value); });
    }
    w.u16(static_cast<std::uint16_t>(messages.size()));
    for (const auto& m : messages) {
        writeShortText(w, m.targetUri);
        writeShortText(w, m.responseUri);
        withLength(out, [&] { writeBody(out, m.body, encoding); });
    }
    return out;
}

Result<Packet> Packet::decode(std::span<const std::uint8_t> bytes, DecodeOptions options) {
    DecodeContext c(bytes, options);
    return c.guarded<Packet>([&]() -> Packet {
        Packet packet;
        packet.version = c.u16();
        std::uint16_t headerCount = c.u16();
        for (std::uint16_t i = 0; i < headerCount; ++i) {
            PacketHeader h;
            h.name = std::string(c.text(c.u16()));
            h.mustUnderstand = c.u8() != 0;
            c.u32(); // length: not trusted
            // A new decoder for each value, on the same context, so reading goes on where the name
            // and flag ended.
            Amf0Decoder decoder(c);
            h.value = decoder.readValue();
            packet.headers.push_back(std::move(h));
        }
        std::uint16_t messageCount = c.u16();
        for (std::uint16_t i = 0; i < messageCount; ++i) {
            PacketMessage m;
            m.targetUri = std::string(c.text(c.u16()));
            m.responseUri = std::string(c.text(c.u16()));
            c.u32(); // length: not trusted
            Amf0Decoder decoder(c);
            m.body = decoder.readValue();
            packet.messages.push_back(std::move(m));
        }
        return packet;
    });
}

} // namespace kite::amf
