#pragma once

#include "platform/amf/Value.h"

#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kite::amf::test {

/// Bytes from hex text; spaces are ignored and "text" in double quotes stands for its ASCII bytes, so
/// vectors read like the published AMF documents: hex("06 0b \"hello\"").
inline Bytes hex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            std::size_t end = text.find('"', i + 1);
            if (end == std::string_view::npos) throw std::invalid_argument("unclosed quote in hex");
            out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       text.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (v < 0 || v > 15) throw std::invalid_argument("bad hex digit");
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("odd number of hex digits");
    return out;
}

/// Lower-case hex with a space between bytes, for readable failure messages.
inline std::string toHex(const Bytes& bytes) {
    static const char* DIGITS = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ' ';
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 15];
    }
    return out;
}

} // namespace kite::amf::test
