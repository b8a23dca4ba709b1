/*
 * Appends big-endian integers, doubles and raw bytes to a buffer it does not own, building wider
 * fields from narrower ones with the high half first. It keeps no state besides the buffer
 * reference, so several short-lived writers on one buffer simply continue each other. The buffer
 * must outlive the writer.
 */
#pragma once

#include "platform/amf/Value.h"

#include <bit>
#include <cstdint>
#include <string_view>

namespace kite::amf {

/// Appends big-endian fields to a byte buffer, as AMF writes them.
class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : _out(out) {}

    void u8(std::uint8_t v) { _out.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    void f64(double v) {
        // Works on the bit pattern, not the number: 1.0 goes out as 3F F0 and six zero bytes.
        auto bits = std::bit_cast<std::uint64_t>(v);
        u32(static_cast<std::uint32_t>(bits >> 32));
        u32(static_cast<std::uint32_t>(bits));
    }
    /// AMF3 variable-length unsigned 29-bit integer; `v` must be below 2^29.
    void u29(std::uint32_t v) {
        // Bytes before the last carry seven bits and a set top bit that announces another byte:
        // 0x80 becomes 81 00.
        if (v < 0x80) {
            u8(static_cast<std::uint8_t>(v));
        } else if (v < 0x4000) {
            u8(static_cast<std::uint8_t>((v >> 7) | 0x80));
            u8(static_cast<std::uint8_t>(v & 0x7F));
        } else if (v < 0x200000) {
            u8(static_cast<std::uint8_t>((v >> 14) | 0x80));
            u8(static_cast<std::uint8_t>(((v >> 7) & 0x7F) | 0x80));
            u8(static_cast<std::uint8_t>(v & 0x7F));
        } else {
            // A fourth byte needs no continuation bit and carries eight bits, hence the shifts 22,
            // 15 and 8: 7 + 7 + 7 + 8 makes 29.
            u8(static_cast<std::uint8_t>(((v >> 22) & 0x7F) | 0x80));
            u8(static_cast<std::uint8_t>(((v >> 15) & 0x7F) | 0x80));
            u8(static_cast<std::uint8_t>(((v >> 8) & 0x7F) | 0x80));
            u8(static_cast<std::uint8_t>(v & 0xFF));
        }
    }
    void bytes(const std::uint8_t* data, std::size_t n) { _out.insert(_out.end(), data, data + n); }
    void text(std::string_view s) { _out.insert(_out.end(), s.begin(), s.end()); }
    /// Overwrites a u32 written earlier at `position`.
    void patchU32(std::size_t position, std::uint32_t v) {
        // The four bytes must already be in the buffer, since indexing does not grow it.
        for (int i = 0; i < 4; ++i)
            _out[position + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
    std::size_t size() const { return _out.size(); }

private:
    Bytes& _out;
};

} // namespace kite::amf
